#include "CaptureFile.h"

#include <cerrno>
#include <cstring>
#include <stdexcept>

TCaptureFile::~TCaptureFile()
{
    Close();
}

void TCaptureFile::Open(const std::string& path, Mode mode)
{
    std::lock_guard lock(mutex_);
    if (file_)
        std::fclose(file_);
    file_ = std::fopen(path.c_str(), mode == Mode::Overwrite ? "wb" : "ab");
    if (!file_)
        throw std::runtime_error(std::string(std::strerror(errno)) + ": " + path);
}

void TCaptureFile::Close()
{
    std::lock_guard lock(mutex_);
    if (file_)
        std::fclose(file_);
    file_ = nullptr;
}

bool TCaptureFile::IsOpen() const
{
    std::lock_guard lock(mutex_);
    return file_ != nullptr;
}

void TCaptureFile::Write(std::string_view bytes)
{
    std::lock_guard lock(mutex_);
    if (!file_ || bytes.empty())
        return;
    std::fwrite(bytes.data(), 1, bytes.size(), file_);
    std::fflush(file_);
}
