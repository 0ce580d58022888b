#include "SafeFile.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <random>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace {

std::string Quoted(const std::string& path)
{
    return "\"" + path + "\"";
}

[[noreturn]] void Fail(const std::string& what, const std::string& path, int error)
{
    throw SafeFileError(what + " " + Quoted(path) + ": " + std::strerror(error) + ".", error);
}

// Owns one file descriptor.
class Fd
{
public:
    explicit Fd(int fd = -1) : fd_(fd) {}
    ~Fd()
    {
        if (fd_ >= 0)
            ::close(fd_);
    }
    Fd(Fd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
    Fd& operator=(Fd&& other) noexcept
    {
        Fd old(std::exchange(fd_, std::exchange(other.fd_, -1)));
        return *this;
    }
    int get() const { return fd_; }
    // Closes now and reports the result (close can be where a write error shows up).
    int Close()
    {
        const int result = ::close(fd_);
        fd_ = -1;
        return result;
    }

private:
    int fd_;
};

struct SplitPath
{
    std::string directory;
    std::string name;
};

SplitPath Split(const std::string& path)
{
    const std::size_t slash = path.find_last_of('/');
    SplitPath parts;
    if (slash == std::string::npos) {
        parts = {".", path};
    } else {
        parts = {slash == 0 ? "/" : path.substr(0, slash), path.substr(slash + 1)};
    }
    if (parts.name.empty() || parts.name == "." || parts.name == "..")
        Fail("Cannot write file", path, EISDIR);
    return parts;
}

// The directory a file is created in. O_PATH: a directory we may write to but not list still works.
Fd OpenDirectory(const std::string& directory, const std::string& path)
{
    Fd fd(::open(directory.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (fd.get() < 0)
        Fail("Cannot create file", path, errno);
    return fd;
}

void WriteAll(int fd, std::string_view bytes, const std::string& path)
{
    while (!bytes.empty()) {
        const ssize_t written = ::write(fd, bytes.data(), bytes.size());
        if (written < 0) {
            if (errno == EINTR)
                continue;
            Fail("Cannot write file", path, errno);
        }
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
}

// Writes, syncs and closes a freshly created file; on failure unlinks it and throws.
void FillNewFile(Fd& fd, int directory, const std::string& name, std::string_view bytes, bool sync,
                 const std::string& path)
{
    try {
        WriteAll(fd.get(), bytes, path);
        if (sync && ::fsync(fd.get()) != 0)
            Fail("Cannot write file", path, errno);
        if (fd.Close() != 0)
            Fail("Cannot write file", path, errno);
    } catch (...) {
        ::unlinkat(directory, name.c_str(), 0);
        throw;
    }
}

constexpr int kCreateFlags = O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC;

std::string RandomSuffix(std::random_device& random)
{
    static constexpr char kLetters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    std::string suffix(6, 'x');
    for (char& c : suffix)
        c = kLetters[random() % (sizeof kLetters - 1)];
    return suffix;
}

// Creates the temporary exclusively; returns its descriptor and sets name.
Fd CreateTemporary(int directory, const std::string& target, const SafeWriteOptions& options,
                   std::string& name, const std::string& path)
{
    if (!options.temporaryName.empty()) {
        name = options.temporaryName;
        Fd fd(::openat(directory, name.c_str(), kCreateFlags, options.mode));
        if (fd.get() < 0 && errno == EEXIST) {
            // A stale temporary or a planted link: unlinking removes the entry, never what it names.
            ::unlinkat(directory, name.c_str(), 0);
            fd = Fd(::openat(directory, name.c_str(), kCreateFlags, options.mode));
        }
        if (fd.get() < 0)
            Fail("Cannot create file", path, errno);
        return fd;
    }
    std::random_device random;
    for (int attempt = 0; attempt < 100; ++attempt) {
        name = "." + target + "." + RandomSuffix(random);
        Fd fd(::openat(directory, name.c_str(), kCreateFlags, options.mode));
        if (fd.get() >= 0)
            return fd;
        if (errno != EEXIST)
            Fail("Cannot create file", path, errno);
    }
    Fail("Cannot create file", path, EEXIST);
}

bool RenameAt(int fromDirectory, const std::string& from, int toDirectory, const std::string& to,
              bool replace)
{
    if (replace)
        return ::renameat(fromDirectory, from.c_str(), toDirectory, to.c_str()) == 0;
    if (::renameat2(fromDirectory, from.c_str(), toDirectory, to.c_str(), RENAME_NOREPLACE) == 0)
        return true;
    if (errno != EINVAL && errno != ENOSYS)
        return false;
    // A file system without the flag: a hard link also fails when the name exists.
    if (::linkat(fromDirectory, from.c_str(), toDirectory, to.c_str(), 0) != 0)
        return false;
    ::unlinkat(fromDirectory, from.c_str(), 0);
    return true;
}

} // namespace

void WriteFileSafely(const std::string& path, std::string_view bytes, const SafeWriteOptions& options)
{
    const SplitPath parts = Split(path);
    const Fd directory = OpenDirectory(parts.directory, path);
    std::string temporary;
    Fd fd = CreateTemporary(directory.get(), parts.name, options, temporary, path);

    // A replaced file keeps its permission bits.
    struct stat existing
    {
    };
    if (options.replace &&
        ::fstatat(directory.get(), parts.name.c_str(), &existing, AT_SYMLINK_NOFOLLOW) == 0 &&
        S_ISREG(existing.st_mode))
        ::fchmod(fd.get(), existing.st_mode & 07777);

    FillNewFile(fd, directory.get(), temporary, bytes, options.sync, path);
    if (!RenameAt(directory.get(), temporary, directory.get(), parts.name, options.replace)) {
        const int error = errno;
        if (!(error == EEXIST && options.keepTemporaryIfTargetExists))
            ::unlinkat(directory.get(), temporary.c_str(), 0);
        Fail("Cannot write file", path, error);
    }
}

void CreateFileExclusively(const std::string& path, std::string_view bytes, bool sync, mode_t mode)
{
    const SplitPath parts = Split(path);
    const Fd directory = OpenDirectory(parts.directory, path);
    Fd fd(::openat(directory.get(), parts.name.c_str(), kCreateFlags, mode));
    if (fd.get() < 0)
        Fail("Cannot create file", path, errno);
    FillNewFile(fd, directory.get(), parts.name, bytes, sync, path);
}

bool RenameNoReplace(const std::string& from, const std::string& to)
{
    if (RenameAt(AT_FDCWD, from, AT_FDCWD, to, false))
        return true;
    if (errno == EEXIST)
        return false;
    Fail("Cannot move file " + Quoted(from) + " to", to, errno);
}

std::string ReadRegularFile(const std::string& path, const SafeReadOptions& options)
{
    const auto notRegular = [&path] {
        return SafeFileError("Cannot open file " + Quoted(path) + ": it is not a regular file.", 0);
    };
    const auto tooLarge = [&path, &options] {
        return SafeFileError("Cannot read file " + Quoted(path) + ": it is larger than " +
                                 std::to_string(options.maxBytes) + " bytes.",
                             0);
    };
    // Looked at before opening, since merely opening some devices has effects.
    struct stat status
    {
    };
    const int statResult =
        options.followLinks ? ::stat(path.c_str(), &status) : ::lstat(path.c_str(), &status);
    if (statResult == 0 && S_ISLNK(status.st_mode))
        throw SafeFileError("Cannot open file " + Quoted(path) + ": it is a symbolic link.", ELOOP);
    if (statResult == 0 && !S_ISREG(status.st_mode))
        throw notRegular();

    const int flags = O_RDONLY | O_NONBLOCK | O_CLOEXEC | (options.followLinks ? 0 : O_NOFOLLOW);
    const Fd fd(::open(path.c_str(), flags));
    if (fd.get() < 0) {
        if (errno == ELOOP && !options.followLinks)
            throw SafeFileError("Cannot open file " + Quoted(path) + ": it is a symbolic link.", ELOOP);
        Fail("Cannot open file", path, errno);
    }
    // Checked again on what was opened: the name may have been swapped meanwhile.
    if (::fstat(fd.get(), &status) != 0)
        Fail("Cannot read file", path, errno);
    if (!S_ISREG(status.st_mode))
        throw notRegular();
    if (static_cast<std::uintmax_t>(status.st_size) > options.maxBytes)
        throw tooLarge();

    std::string content;
    content.reserve(static_cast<std::size_t>(status.st_size));
    char buffer[1 << 16];
    for (;;) {
        const ssize_t got = ::read(fd.get(), buffer, sizeof buffer);
        if (got < 0) {
            if (errno == EINTR)
                continue;
            Fail("Cannot read file", path, errno);
        }
        if (got == 0)
            return content;
        // The file may grow while it is read.
        if (content.size() + static_cast<std::size_t>(got) > options.maxBytes)
            throw tooLarge();
        content.append(buffer, static_cast<std::size_t>(got));
    }
}
