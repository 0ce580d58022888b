/*
 * Builds a text listing of one directory. The mask is split into a directory and a wildcard
 * pattern. Each entry whose name matches without regard to case is described by statx without
 * following links, given attribute bits and filtered by attr. The survivors are sorted by name and
 * written as a count followed by the chosen fields. Times use the locale's short date format with
 * the year widened to four digits, shifted by the zone offset in force now.
 */
#include "common/OmbryFileManip.h"

#include "common/OmbryStringManip.h"

#include <algorithm>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <fnmatch.h>
#include <langinfo.h>
#include <sys/stat.h>
#include <vector>

namespace {

struct Entry
{
    std::string name;
    int attributes = 0;
    long long size = 0;
    timespec written{}, created{}, accessed{};
};

// Only st_mode is read. A symbolic link, device, pipe or socket gets faSysFile, and only the
// owner's write bit decides faReadOnly. "." is one byte long and ".." is excluded, so neither is
// hidden.
int AttributesOf(const std::string& name, const struct stat& st)
{
    int attr = 0;
    if (S_ISDIR(st.st_mode))
        attr |= faDirectory;
    else if (S_ISREG(st.st_mode))
        attr |= faArchive;
    else
        attr |= faSysFile;
    if (!(st.st_mode & S_IWUSR))
        attr |= faReadOnly;
    if (name.size() > 1 && name[0] == '.' && name != "..")
        attr |= faHidden;
    return attr;
}

// The short date format with a four-digit year, followed by " hh:nn".
std::string DateTimeFormat()
{
    // The locale's format may use %D; it is expanded first so that the %y inside it can be
    // widened. For example, "%m/%d/%y" becomes "%m/%d/%Y %H:%M".
    std::string format = nl_langinfo(D_FMT);
    for (size_t pos; (pos = format.find("%D")) != std::string::npos;)
        format.replace(pos, 2, "%m/%d/%y");
    if (format.find("%Y") == std::string::npos) {
        size_t pos = format.find("%y");
        if (pos != std::string::npos)
            format.replace(pos, 2, "%Y");
    }
    return format + " %H:%M";
}

// File times are shown in local time with the zone offset that is in force now, for every entry alike.
std::string FormatTime(const timespec& when, const std::string& format, long offsetNow)
{
    // gmtime of the shifted seconds applies the present offset to every time, so a file written
    // under a different daylight-saving period shows an hour away from its own local time.
    time_t shifted = when.tv_sec + offsetNow;
    tm parts{};
    gmtime_r(&shifted, &parts);
    char text[64];
    size_t n = strftime(text, sizeof text, format.c_str(), &parts);
    return std::string(text, n);
}

// attr 0 keeps entries that are neither directories nor volume labels. Otherwise every requested
// bit must be present, e.g. faDirectory|faHidden keeps only hidden directories.
bool Selected(int entryAttr, int attr)
{
    if (attr == 0)
        return (entryAttr & (faDirectory | faVolumeId)) == 0;
    return attr == faAnyFile || (entryAttr & attr) == attr;
}

} // namespace

std::string ListDirectory(const std::string& mask, int attr, int options)
{
    size_t slash = mask.rfind('/');
    std::string directory = slash == std::string::npos ? "." : mask.substr(0, slash + 1);
    std::string pattern = slash == std::string::npos ? mask : mask.substr(slash + 1);

    std::vector<Entry> entries;
    if (DIR* dir = opendir(directory.c_str())) {
        while (dirent* d = readdir(dir)) {
            std::string name = d->d_name;
            // "." and ".." come from readdir too and are listed when the pattern matches them.
            if (HasControlBytes(name) || fnmatch(pattern.c_str(), name.c_str(), FNM_CASEFOLD) != 0)
                continue;
            // Only metadata is read: special files are never opened, so nothing can block.
            struct statx sx
            {
            };
            // An entry that vanished after readdir, or cannot be described, is silently skipped.
            if (statx(dirfd(dir), name.c_str(), AT_SYMLINK_NOFOLLOW, STATX_BASIC_STATS | STATX_BTIME, &sx) !=
                0)
                continue;
            // Only the mode is copied, because it is the only field AttributesOf reads.
            struct stat st
            {
            };
            st.st_mode = sx.stx_mode;
            Entry e;
            e.name = name;
            e.attributes = AttributesOf(name, st);
            e.size = static_cast<long long>(sx.stx_size);
            e.written = {sx.stx_mtime.tv_sec, sx.stx_mtime.tv_nsec};
            e.accessed = {sx.stx_atime.tv_sec, sx.stx_atime.tv_nsec};
            // The birth time is used where the file system reports one; otherwise the
            // status-change time stands in for it.
            e.created = (sx.stx_mask & STATX_BTIME) ? timespec{sx.stx_btime.tv_sec, sx.stx_btime.tv_nsec}
                                                    : timespec{sx.stx_ctime.tv_sec, sx.stx_ctime.tv_nsec};
            if (Selected(e.attributes, attr))
                entries.push_back(std::move(e));
        }
        closedir(dir);
    }
    // No matches, or a directory that cannot be opened, both give "0\r" with nothing after it.
    if (entries.empty())
        return "0\r";
    // The comparison is by byte, so upper-case names sort before lower-case ones even though
    // matching ignores case.
    std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) { return a.name < b.name; });

    const std::string format = DateTimeFormat();
    time_t now = time(nullptr);
    tm local{};
    localtime_r(&now, &local);
    const long offsetNow = local.tm_gmtoff;

    // For example, entries "a" (10 bytes) and "b" (3 bytes) with loName|loSize give "2\r",
    // "a\n10\r", "b\n3\r".
    std::string result = std::to_string(entries.size()) + "\r";
    for (const Entry& e : entries) {
        // Fields are written in bit order whatever order the caller set them in.
        if (options & loShortName)
            result += "\n"; // this platform has no 8.3 short names
        if (options & loName)
            result += e.name + "\n";
        if (options & loWriteTime)
            result += FormatTime(e.written, format, offsetNow) + "\n";
        if (options & loCreationTime)
            result += FormatTime(e.created, format, offsetNow) + "\n";
        if (options & loAccessTime)
            result += FormatTime(e.accessed, format, offsetNow) + "\n";
        if (options & loSize)
            result += std::to_string(e.size) + "\n";
        if (options & loAttributes)
            result += std::to_string(e.attributes) + "\n";
        result += "\r";
    }
    return result;
}
