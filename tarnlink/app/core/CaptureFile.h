// The file that "Capture Text" writes the received session text to. The window opens and closes
// it; the data handler appends to it, possibly from another thread, so every use takes one lock.
#pragma once

#include <cstdio>
#include <mutex>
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

    // Closes any open file first; throws std::runtime_error with the system's reason when the
    // file cannot be created or opened, and is closed then.
    void Open(const std::string& path, Mode mode);
    // Closing errors are of no use to anyone and are ignored.
    void Close();
    bool IsOpen() const;
    // Appends and flushes; a failing write is ignored (capture stays on).
    void Write(std::string_view bytes);

private:
    mutable std::mutex mutex_;
    std::FILE* file_ = nullptr;
};
