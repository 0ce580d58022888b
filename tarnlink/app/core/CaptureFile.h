// The file that "Capture Text" writes the received session text to. The window opens and closes
// it; the data handler appends to it, possibly from another thread, so every use takes one lock.
// Only a regular file (or a new one) is taken, opened without blocking, so a pipe or a device
// chosen in the dialog can neither stall the window nor swallow the text.
#pragma once

#include <mutex>
#include <optional>
#include <string>
#include <string_view>

class TCaptureFile
{
public:
    enum class Mode
    {
        Overwrite,
        Append
    };

    TCaptureFile() = default;
    ~TCaptureFile();
    TCaptureFile(const TCaptureFile&) = delete;
    TCaptureFile& operator=(const TCaptureFile&) = delete;

    // Closes any open file first; throws std::runtime_error with the reason when the file cannot
    // be created or opened or is not a regular file, and is closed then.
    void Open(const std::string& path, Mode mode);
    // Closing errors are of no use to anyone and are ignored.
    void Close();
    bool IsOpen() const;
    // Appends the bytes whole. On failure (a full disk, say) the file is closed and the reason
    // returned, so the caller can tell the user once and switch capture off.
    std::optional<std::string> Write(std::string_view bytes);

private:
    void CloseLocked();

    mutable std::mutex mutex_;
    int fd_ = -1;
    std::string path_;
};
