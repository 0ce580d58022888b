// Writing and reading files in directories that other programs (or other users) may also write to:
// the command directory, its transfer and response files, and the user's own files. Nothing here
// follows a planted link, blocks on a pipe or reads without bound; every failure leaves no
// temporary file behind and throws SafeFileError with a message that names the file and the cause.
#pragma once

#include <cstddef>
#include <functional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <sys/types.h>

// A file could not be written or read. what() is a whole sentence for the user; error() is the
// errno value behind it (0 when the refusal is our own, e.g. not a regular file or too large).
class SafeFileError : public std::runtime_error
{
public:
    SafeFileError(const std::string& message, int error) : std::runtime_error(message), error_(error) {}
    int error() const { return error_; }

private:
    int error_;
};

struct SafeWriteOptions
{
    // Name of the temporary file, in the same directory as the target. Empty: a fresh unique name
    // ("." + target name + ".XXXXXX"). A given name that already exists (a stale temporary, or a
    // planted link) is unlinked once and created again; the link's target is never touched.
    std::string temporaryName{};
    // False: the rename fails with EEXIST when the target exists (no replace, atomically).
    bool replace = true;
    // With replace false: when the target exists, the written temporary stays (for a reader that
    // looks for it there) instead of being removed; the call still fails with EEXIST.
    bool keepTemporaryIfTargetExists = false;
    // fsync the file before the rename, so a crash cannot leave an empty file under the target name.
    bool sync = true;
    // What syncs the file: ::fsync when empty. Tests count the calls here.
    std::function<int(int)> syncFile{};
    // Permission bits of the new file, reduced by the umask.
    mode_t mode = 0666;
};

// Writes bytes to path: creates the temporary exclusively and without following links
// (O_CREAT|O_EXCL|O_NOFOLLOW) in path's directory, writes it whole, syncs it and renames it onto
// path. The directory itself may be reached through links; the final component is replaced, never
// followed. Throws SafeFileError; on every failure the temporary is removed and path is unchanged.
void WriteFileSafely(const std::string& path, std::string_view bytes, const SafeWriteOptions& options = {});

// Creates path as a new file holding bytes, exclusively and without following links; fails with
// EEXIST when anything (a file, a link, a pipe) already has that name. A partly written file is
// removed. Throws SafeFileError.
void CreateFileExclusively(const std::string& path, std::string_view bytes, bool sync = false,
                           mode_t mode = 0666);

// Renames from onto to (both full paths) without replacing an existing to. Returns false when to
// exists (from is left as it was); throws SafeFileError on any other failure.
bool RenameNoReplace(const std::string& from, const std::string& to);

// Saves bytes to a file the user named, as careful editors do. A symbolic link is followed to the
// file it names (also when that file does not exist yet). A read-only file is refused. Where
// writing a new file and renaming it over the old one would change the file's owner, group, mode,
// hard links or extended attributes (which are copied where allowed), or no file can be created
// in its directory, the file is rewritten in
// place instead, after a complete copy of its old content has been taken, in memory and (where the
// directory allows) in a file "name.old-XXXXXX" beside it that is removed once the save is done:
// a save cut short leaves the old text there. If the write fails, the old content is written back
// and the copy removed; if even that fails, the copy stays and the message names it.
// Throws SafeFileError.
void SaveUserFile(const std::string& path, std::string_view bytes);

struct SafeReadOptions
{
    // Larger files are refused (the size is checked before and while reading).
    std::size_t maxBytes = 32u << 20;
    // False: a symbolic link as the final component is refused (ELOOP). True for files the user
    // names, where a link is an ordinary way to reach the file.
    bool followLinks = false;
    // True: the first maxBytes of a larger file are read instead of refusing it.
    bool headOnly = false;
};

// The whole content of a regular file. Opens non-blocking, so a FIFO or a device never blocks or
// floods the reader, and refuses anything that fstat does not call a regular file. Throws
// SafeFileError ("Cannot open file ...", "... is not a regular file", "... is larger than N bytes").
std::string ReadRegularFile(const std::string& path, const SafeReadOptions& options = {});
