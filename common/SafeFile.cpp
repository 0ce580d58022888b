#include "common/SafeFile.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <random>
#include <sys/stat.h>
#include <sys/xattr.h>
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
                 const std::function<int(int)>& syncFile, const std::string& path)
{
    try {
        WriteAll(fd.get(), bytes, path);
        if (sync && (syncFile ? syncFile(fd.get()) : ::fsync(fd.get())) != 0)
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

// Creates a file named prefix + a random suffix exclusively; returns its descriptor and sets name.
Fd CreateUniquelyNamed(int directory, const std::string& prefix, mode_t mode, std::string& name,
                       const std::string& path)
{
    std::random_device random;
    for (int attempt = 0; attempt < 100; ++attempt) {
        name = prefix + RandomSuffix(random);
        Fd fd(::openat(directory, name.c_str(), kCreateFlags, mode));
        if (fd.get() >= 0)
            return fd;
        if (errno != EEXIST)
            Fail("Cannot create file", path, errno);
    }
    Fail("Cannot create file", path, EEXIST);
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
    return CreateUniquelyNamed(directory, "." + target + ".", options.mode, name, path);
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

namespace {

enum class ReplaceResult
{
    Done,
    OwnerNotKept, // the new file could not be given the old one's owner and group; nothing changed
};

// Copies the extended attributes (access lists, labels, user notes) of the file from onto to.
bool CopyAttributes(const std::string& from, int to)
{
    const ssize_t size = ::listxattr(from.c_str(), nullptr, 0);
    if (size <= 0)
        return size == 0 || errno == ENOTSUP;
    std::string names(static_cast<std::size_t>(size), '\0');
    const ssize_t listed = ::listxattr(from.c_str(), names.data(), names.size());
    if (listed < 0)
        return false;
    names.resize(static_cast<std::size_t>(listed));
    for (std::size_t at = 0; at < names.size();) {
        const char* name = names.c_str() + at;
        at += std::strlen(name) + 1;
        const ssize_t valueSize = ::getxattr(from.c_str(), name, nullptr, 0);
        if (valueSize < 0)
            return false;
        std::string value(static_cast<std::size_t>(valueSize), '\0');
        const ssize_t read = ::getxattr(from.c_str(), name, value.data(), value.size());
        if (read < 0 || ::fsetxattr(to, name, value.data(), static_cast<std::size_t>(read), 0) != 0)
            return false;
    }
    return true;
}

// The temporary-and-rename way. With keep, the new file takes keep's mode, owner and group.
ReplaceResult ReplaceThroughTemporary(const std::string& path, std::string_view bytes,
                                      const SafeWriteOptions& options, const struct stat* keep)
{
    const SplitPath parts = Split(path);
    const Fd directory = OpenDirectory(parts.directory, path);
    std::string temporary;
    Fd fd = CreateTemporary(directory.get(), parts.name, options, temporary, path);

    struct stat existing
    {
    };
    if (keep == nullptr) {
        // A replaced file keeps its permission bits.
        if (options.replace &&
            ::fstatat(directory.get(), parts.name.c_str(), &existing, AT_SYMLINK_NOFOLLOW) == 0 &&
            S_ISREG(existing.st_mode))
            ::fchmod(fd.get(), existing.st_mode & 07777);
    } else {
        struct stat made
        {
        };
        if (::fchown(fd.get(), keep->st_uid, keep->st_gid) != 0 ||
            ::fchmod(fd.get(), keep->st_mode & 07777) != 0 || ::fstat(fd.get(), &made) != 0 ||
            made.st_uid != keep->st_uid || made.st_gid != keep->st_gid ||
            (made.st_mode & 07777) != (keep->st_mode & 07777) || !CopyAttributes(path, fd.get())) {
            fd = Fd();
            ::unlinkat(directory.get(), temporary.c_str(), 0);
            return ReplaceResult::OwnerNotKept;
        }
    }

    FillNewFile(fd, directory.get(), temporary, bytes, options.sync, options.syncFile, path);
    if (!RenameAt(directory.get(), temporary, directory.get(), parts.name, options.replace)) {
        const int error = errno;
        if (!(error == EEXIST && options.keepTemporaryIfTargetExists))
            ::unlinkat(directory.get(), temporary.c_str(), 0);
        Fail("Cannot write file", path, error);
    }
    return ReplaceResult::Done;
}

// Follows symbolic links to the file they finally name, which need not exist.
std::string ResolveLinks(std::string path)
{
    for (int hops = 0; hops < 40; ++hops) {
        char target[4096];
        const ssize_t length = ::readlink(path.c_str(), target, sizeof target);
        if (length < 0)
            return path; // not a link, or nothing there
        std::string next(target, static_cast<std::size_t>(length));
        if (next.front() != '/') {
            const std::size_t slash = path.find_last_of('/');
            if (slash != std::string::npos)
                next = path.substr(0, slash + 1) + next;
        }
        path = next;
    }
    Fail("Cannot save file", path, ELOOP);
}

bool WriteAllAt(int fd, std::string_view bytes)
{
    off_t offset = 0;
    while (!bytes.empty()) {
        const ssize_t written = ::pwrite(fd, bytes.data(), bytes.size(), offset);
        if (written < 0 && errno == EINTR)
            continue;
        if (written < 0)
            return false;
        bytes.remove_prefix(static_cast<std::size_t>(written));
        offset += written;
    }
    return true;
}

// A copy of a file's old content beside it ("name.old-XXXXXX", readable by the owner only) for as
// long as the file is rewritten in place, so that a save cut short (the program killed, the
// machine down) leaves the old text recoverable. Removed when the object goes, unless kept.
class OldContentCopy
{
public:
    // No copy is made where no file can be created in the directory (the reason the file is
    // rewritten in place at all); any other failure throws before the file is touched.
    OldContentCopy(const std::string& target, const std::string& path, std::string_view old)
    {
        const SplitPath parts = Split(target);
        Fd fd;
        try {
            directory_ = OpenDirectory(parts.directory, path);
            fd = CreateUniquelyNamed(directory_.get(), parts.name + ".old-", 0600, name_, path);
        } catch (const SafeFileError& error) {
            if (error.error() == EACCES || error.error() == EPERM || error.error() == EROFS) {
                name_.clear();
                return;
            }
            throw;
        }
        FillNewFile(fd, directory_.get(), name_, old, true, {}, path);
        shownPath_ = (parts.directory == "/" ? "" : parts.directory) + "/" + name_;
    }
    ~OldContentCopy()
    {
        if (!name_.empty() && !kept_)
            ::unlinkat(directory_.get(), name_.c_str(), 0);
    }
    OldContentCopy(const OldContentCopy&) = delete;
    OldContentCopy& operator=(const OldContentCopy&) = delete;

    // Leaves the copy in place; returns its path, empty when there is none.
    const std::string& Keep()
    {
        kept_ = true;
        return shownPath_;
    }

private:
    Fd directory_;
    std::string name_;
    std::string shownPath_;
    bool kept_ = false;
};

// Rewrites the file's content through its own descriptor, so its inode, owner, mode and links stay.
void RewriteInPlace(const std::string& target, const std::string& path, std::string_view bytes,
                    const struct stat& before)
{
    const Fd fd(::open(target.c_str(), O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (fd.get() < 0)
        Fail("Cannot write file", path, errno);
    struct stat opened
    {
    };
    if (::fstat(fd.get(), &opened) != 0)
        Fail("Cannot write file", path, errno);
    if (!S_ISREG(opened.st_mode) || opened.st_dev != before.st_dev || opened.st_ino != before.st_ino)
        throw SafeFileError("Cannot write file " + Quoted(path) + ": it was replaced while being saved.", 0);

    // The whole old content first: it is what a failed write is undone with.
    std::string old;
    old.reserve(static_cast<std::size_t>(opened.st_size));
    char buffer[1 << 16];
    for (off_t offset = 0;;) {
        const ssize_t got = ::pread(fd.get(), buffer, sizeof buffer, offset);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            Fail("Cannot read file", path, errno);
        if (got == 0)
            break;
        old.append(buffer, static_cast<std::size_t>(got));
        offset += got;
    }
    OldContentCopy copy(target, path, old);

    if (WriteAllAt(fd.get(), bytes) && ::ftruncate(fd.get(), static_cast<off_t>(bytes.size())) == 0 &&
        ::fsync(fd.get()) == 0)
        return;
    const int error = errno;
    const bool restored = WriteAllAt(fd.get(), old) &&
                          ::ftruncate(fd.get(), static_cast<off_t>(old.size())) == 0 &&
                          ::fsync(fd.get()) == 0;
    std::string outcome = "Its previous content has been written back.";
    if (!restored) {
        const std::string& kept = copy.Keep();
        outcome = kept.empty()
                      ? "Its previous content could not be written back."
                      : "Its previous content could not be written back; it is kept in " + Quoted(kept) + ".";
    }
    throw SafeFileError("Cannot write file " + Quoted(path) + ": " + std::strerror(error) + ". " + outcome,
                        error);
}

} // namespace

void WriteFileSafely(const std::string& path, std::string_view bytes, const SafeWriteOptions& options)
{
    ReplaceThroughTemporary(path, bytes, options, nullptr);
}

void SaveUserFile(const std::string& path, std::string_view bytes)
{
    const std::string target = ResolveLinks(path);
    struct stat existing
    {
    };
    if (::lstat(target.c_str(), &existing) != 0) {
        if (errno != ENOENT)
            Fail("Cannot write file", path, errno);
        WriteFileSafely(target, bytes);
        return;
    }
    if (!S_ISREG(existing.st_mode))
        throw SafeFileError("Cannot write file " + Quoted(path) + ": it is not a regular file.", 0);
    // No write bit at all is a read-only file, also for a user whom permissions do not stop.
    if ((existing.st_mode & 0222) == 0 || ::access(target.c_str(), W_OK) != 0)
        throw SafeFileError("Cannot write file " + Quoted(path) + ": the file is read-only.", EACCES);

    // Another name for the same file would keep the old content under a rename.
    if (existing.st_nlink == 1) {
        try {
            if (ReplaceThroughTemporary(target, bytes, {}, &existing) == ReplaceResult::Done)
                return;
        } catch (const SafeFileError& error) {
            // No file can be made in the directory: the file itself may still be writable.
            if (error.error() != EACCES && error.error() != EPERM && error.error() != EROFS)
                throw;
        }
    }
    RewriteInPlace(target, path, bytes, existing);
}

void CreateFileExclusively(const std::string& path, std::string_view bytes, bool sync, mode_t mode)
{
    const SplitPath parts = Split(path);
    const Fd directory = OpenDirectory(parts.directory, path);
    Fd fd(::openat(directory.get(), parts.name.c_str(), kCreateFlags, mode));
    if (fd.get() < 0)
        Fail("Cannot create file", path, errno);
    FillNewFile(fd, directory.get(), parts.name, bytes, sync, {}, path);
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
    if (static_cast<std::uintmax_t>(status.st_size) > options.maxBytes && !options.headOnly)
        throw tooLarge();

    std::string content;
    content.reserve(std::min(static_cast<std::size_t>(status.st_size), options.maxBytes));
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
        if (content.size() + static_cast<std::size_t>(got) > options.maxBytes) {
            if (!options.headOnly)
                throw tooLarge();
            content.append(buffer, options.maxBytes - content.size());
            return content;
        }
        content.append(buffer, static_cast<std::size_t>(got));
    }
}
