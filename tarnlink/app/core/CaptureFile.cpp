/*
 * Keeps the capture file as a raw descriptor guarded by one mutex. Open checks that the path names
 * a regular file or nothing yet, opens it for appending without blocking and truncates it for
 * Overwrite. Write appends until every byte is taken and closes the file on the first failure, so
 * IsOpen turns false and later writes do nothing. Close and the destructor release the descriptor.
 */
#include "tarnlink/app/core/CaptureFile.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>

namespace {

std::runtime_error OpenError(const std::string& reason, const std::string& path)
{
    return std::runtime_error(reason + ": " + path);
}

} // namespace

TCaptureFile::~TCaptureFile()
{
    Close();
}

void TCaptureFile::Open(const std::string& path, Mode mode)
{
    std::lock_guard lock(mutex_);
    // Any open file goes first, so an Open that throws leaves none open.
    CloseLocked();
    // Looked at before opening, since merely opening a device can have effects; a FIFO opened
    // for writing would wait for a reader.
    struct stat status
    {
    };
    // A path that does not exist fails stat and is let through; O_CREAT makes the file below.
    if (::stat(path.c_str(), &status) == 0 && !S_ISREG(status.st_mode))
        throw OpenError("Not a regular file", path);
    // O_APPEND puts every write at the end, whatever the mode; the 0666 permissions are reduced by
    // the process umask.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_NONBLOCK | O_CLOEXEC, 0666);
    if (fd < 0)
        throw OpenError(std::strerror(errno), path);
    // Checked again on what was opened: the name may have been swapped meanwhile.
    if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
        ::close(fd);
        throw OpenError("Not a regular file", path);
    }
    // Truncated only after the fstat check, so nothing but a regular file is ever truncated.
    if (mode == Mode::Overwrite && ::ftruncate(fd, 0) != 0) {
        // errno is kept before close, which may change it.
        const int error = errno;
        ::close(fd);
        throw OpenError(std::strerror(error), path);
    }
    fd_ = fd;
    path_ = path;
}

void TCaptureFile::Close()
{
    std::lock_guard lock(mutex_);
    CloseLocked();
}

void TCaptureFile::CloseLocked()
{
    if (fd_ >= 0)
        ::close(fd_);
    fd_ = -1;
}

bool TCaptureFile::IsOpen() const
{
    std::lock_guard lock(mutex_);
    return fd_ >= 0;
}

std::optional<std::string> TCaptureFile::Write(std::string_view bytes)
{
    std::lock_guard lock(mutex_);
    // write may take only part of the bytes, so it repeats on the rest; with no file open (fd_ -1)
    // the loop does nothing and no error is returned.
    while (fd_ >= 0 && !bytes.empty()) {
        const ssize_t written = ::write(fd_, bytes.data(), bytes.size());
        // An interrupted call is retried with the same bytes.
        if (written < 0 && errno == EINTR)
            continue;
        // A write of zero bytes counts as a failure as well, as the loop would make no progress on
        // it.
        if (written <= 0) {
            const std::string reason = written < 0 ? std::strerror(errno) : "nothing written";
            CloseLocked();
            return reason + ": " + path_;
        }
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
    return std::nullopt;
}
