/*
 * Logging for the socket terminal, in two kinds. The debug log keeps binary entries (a fixed
 * header plus optional data bytes) in a ring buffer that drops its oldest entries to make room,
 * and turns them into text only when WriteToFile drains the ring into a file. The event log
 * instead appends one date-stamped line to its file on each AddLine call. Each log guards its
 * state with mutex_, and locked methods call other locked methods (Store calls FreeSpace,
 * SetBufferSize calls Clear), so mutex_ must allow the same thread to lock it again. The ring is
 * allocated on the first SetEnabled(true); until then entries are dropped.
 */
#include "terminal/sock/IpSockLogs.h"

#include "terminal/sock/IpSock.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/utsname.h>
#include <unistd.h>

namespace {

constexpr const char* kCrLf = "\r\n";

// Formats into a 128-byte stack buffer. Longer output is cut to 127 characters, and a negative
// snprintf result gives an empty string.
std::string Printf(const char* format, auto... args)
{
    char text[128];
    int length = std::snprintf(text, sizeof text, format, args...);
    return std::string(text, static_cast<size_t>(std::clamp(length, 0, static_cast<int>(sizeof text) - 1)));
}

// Reads errno when called, so it must come straight after the failing call, before anything else
// can change errno.
EIpBaseException FileError(const std::string& what, const std::string& fileName)
{
    return EIpBaseException("Cannot " + what + " '" + fileName + "': " + std::strerror(errno));
}

// Loops because write may take only part of the text. An EINTR is retried, and any other error or
// a zero-byte write gives false with errno left by write.
bool WriteAll(int fd, std::string_view text)
{
    while (!text.empty()) {
        ssize_t written = ::write(fd, text.data(), text.size());
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return false;
        text.remove_prefix(static_cast<size_t>(written));
    }
    return true;
}

// A log appended to is never rewritten: one write at its end leaves what is there untouched.
void AppendToFile(const std::string& fileName, std::string_view text)
{
    // O_APPEND places each write at the current end of the file.
    int fd = ::open(fileName.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0)
        throw FileError("open", fileName);
    bool written = WriteAll(fd, text);
    // close may overwrite errno, so the write's errno is kept and put back when the write was what
    // failed.
    int savedErrno = errno;
    bool closed = ::close(fd) == 0;
    if (!written || !closed) {
        errno = written ? errno : savedErrno;
        throw FileError("write", fileName);
    }
}

// A file written anew goes under a temporary name first, so a failed write keeps the old file.
void ReplaceFile(const std::string& fileName, std::string_view text)
{
    // mkstemp replaces the six X's in place with a unique suffix, which is why the string's own
    // buffer is passed.
    std::string temporary = fileName + ".XXXXXX";
    int fd = ::mkstemp(temporary.data());
    if (fd < 0)
        throw FileError("create a temporary file for", fileName);
    ::fchmod(fd, 0644);
    // fsync comes before the rename so that the new name never points to data not yet on disk.
    bool written = WriteAll(fd, text) && ::fsync(fd) == 0;
    int savedErrno = errno;
    bool closed = ::close(fd) == 0;
    if (!written || !closed || ::rename(temporary.c_str(), fileName.c_str()) != 0) {
        if (!written)
            errno = savedErrno;
        // The error text is built before unlink, since unlink can change errno.
        EIpBaseException error = FileError("write", fileName);
        ::unlink(temporary.c_str());
        throw error;
    }
}

// -1 when the file does not exist.
long long FileSize(const std::string& fileName)
{
    // Any stat failure, not only a missing file, yields -1.
    struct stat info
    {
    };
    return ::stat(fileName.c_str(), &info) == 0 ? static_cast<long long>(info.st_size) : -1;
}

// Indexed by Telnet option code; TelnetEntryText prints codes past the end as numbers.
constexpr const char* kTelnetOptions[] = {
    "transmit binary",
    "echo",
    "reconnect",
    "suppress go-ahead",
    "approx msg size",
    "status",
    "timing mark",
    "remote trans & echo",
    "output line width",
    "output page size",
    "output C/R disp",
    "output horz tabs",
    "output horz tab disp",
    "output FF disp",
    "output vert tabs",
    "output vert tab disp",
    "output linefeed disp",
    "extended ASCII",
    "logout",
    "byte macro",
    "data entry terminal subcommands",
    "SUPDUP",
    "SUPDUP output",
    "send location",
    "terminal type",
    "end of record",
    "TACACS user ID",
    "output marking",
    "terminal loc num",
    "Telnet3270 Regime",
    "X.3-Pad operations",
    "negotiate about window size",
    "terminal speed",
    "toggle flow control",
    "line mode",
    "X display location",
    "environment variables",
    "authentication",
    "encryption option",
    "new environment variables",
    "TN3270E",
    "XAUTH",
    "character set",
    "telnet remote serial port (RSP)",
    "com port control option",
    "telnet suppress local echo",
    "telnet start TLS",
    "KERMIT",
    "SEND-URL",
    "FORWARD_X",
};

} // namespace

// Milliseconds truncated to 32 bits, so it wraps after about 49.7 days. Differences taken in
// unsigned arithmetic, as in WriteToFile, stay right across one wrap.
uint32_t SystemTickCount()
{
    using namespace std::chrono;
    return static_cast<uint32_t>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

// --- TIpBaseLog ---

bool TIpBaseLog::Enabled() const
{
    Guard guard(mutex_);
    return enabled_;
}

void TIpBaseLog::SetEnabled(bool enabled)
{
    Guard guard(mutex_);
    enabled_ = enabled;
}

std::string TIpBaseLog::FileName() const
{
    Guard guard(mutex_);
    return fileName_;
}

void TIpBaseLog::SetFileName(std::string fileName)
{
    Guard guard(mutex_);
    fileName_ = std::move(fileName);
}

// --- TIpDebugLog ---

struct TIpDebugLog::Header
{
    // Stored as raw bytes in the ring, exactly kHeaderSize bytes per entry; count is the length of
    // the data that follows, for types that carry data.
    uint32_t owner;
    uint32_t tick;
    int32_t socket;
    int32_t type;
    uint32_t value;
    uint32_t count;
};
static_assert(sizeof(uint32_t) * 6 == TIpDebugLog::kHeaderSize);

// createdTick_ is the zero point for the times written by WriteToFile. The ring itself is not
// allocated until logging is first enabled.
TIpDebugLog::TIpDebugLog(TIpTickSource ticks)
    : ticks_(std::move(ticks)), createdTick_(ticks_()), platform_(CurrentPlatformVersion())
{
    fileName_ = "debug.log";
}

uint32_t TIpDebugLog::BufferSize() const
{
    Guard guard(mutex_);
    return bufferSize_;
}

void TIpDebugLog::SetBufferSize(uint32_t size)
{
    Guard guard(mutex_);
    if (size == bufferSize_)
        return;
    bufferSize_ = size;
    // Before the first enable only the size is recorded. Afterwards the ring is rebuilt, its
    // entries are lost, and Clear resets read and write positions that could lie past the new end.
    if (allocated_) {
        buffer_.assign(size, 0);
        buffer_.shrink_to_fit();
    }
    Clear();
}

void TIpDebugLog::SetWriteMode(TIpWriteMode mode)
{
    Guard guard(mutex_);
    writeMode_ = mode;
}

void TIpDebugLog::SetEnabled(bool enabled)
{
    Guard guard(mutex_);
    if (enabled == enabled_)
        return;
    if (enabled) {
        if (!allocated_)
            buffer_.assign(bufferSize_, 0);
        allocated_ = true;
        // scratch_ holds data that wraps around the ring's end for ReadEntry; it grows there when
        // needed.
        if (scratch_.empty())
            scratch_.assign(1024, 0);
        // enabled_ goes true before the marker is added, and false only after it, because Store
        // drops entries while disabled; both markers thus reach the ring.
        enabled_ = true;
        AddEntry(nullptr, 0, 0, 0, kIpLogEnabled);
    } else {
        AddEntry(nullptr, 0, 0, 0, kIpLogDisabled);
        enabled_ = false;
    }
}

void TIpDebugLog::AddEntry(TIpBaseComponent* owner, int32_t socket, std::string_view data, int32_t type)
{
    // Types without data, and data so long that header plus count would pass 32 bits, are stored
    // as a header with count 0.
    if (!IpLogTypeHasData(type) || data.size() > UINT32_MAX - kHeaderSize) {
        AddEntry(owner, socket, 0, 0, type);
        return;
    }
    Store(owner, socket, static_cast<uint32_t>(data.size()), 0, type,
          reinterpret_cast<const uint8_t*>(data.data()));
}

void TIpDebugLog::AddEntry(TIpBaseComponent* owner, int32_t socket, uint32_t count, uint32_t value,
                           int32_t type)
{
    // For data types no bytes come with this overload, so count is forced to 0. Other types keep
    // count and value as plain numbers; Telnet entries, for example, pack command and option into
    // count.
    if (IpLogTypeHasData(type))
        count = 0;
    Store(owner, socket, count, value, type, nullptr);
}

void TIpDebugLog::Store(TIpBaseComponent* owner, int32_t socket, uint32_t count, uint32_t value, int32_t type,
                        const uint8_t* data)
{
    Guard guard(mutex_);
    if (!enabled_)
        return;
    // Computed in 64 bits so that kHeaderSize plus a count near UINT32_MAX cannot overflow.
    uint64_t size = kHeaderSize + (IpLogTypeHasData(type) ? uint64_t{count} : 0);
    // At most one byte short of the buffer is ever free, so a larger entry could never go in.
    if (size >= buffer_.size())
        return;
    // Drops the oldest entries by reading past their header and data. Example: ring of 64, read 0,
    // write 48 (two 24-byte entries), so free is 64+0-48-1 = 15; one drop moves read to 24, free
    // becomes 39, and a 24-byte entry fits.
    while (FreeSpace() < size && !IsEmpty()) {
        Header oldest;
        CopyOut(reinterpret_cast<uint8_t*>(&oldest), kHeaderSize);
        if (IpLogTypeHasData(oldest.type))
            readPos_ = static_cast<uint32_t>((uint64_t{readPos_} + oldest.count) % buffer_.size());
    }
    // The header goes in first and its data right behind it; ReadEntry relies on that order.
    Header header{OwnerId(owner), ticks_(), socket, type, value, count};
    CopyIn(reinterpret_cast<const uint8_t*>(&header), kHeaderSize);
    if (IpLogTypeHasData(type) && count > 0)
        CopyIn(data, count);
}

// Copies into the ring at the write position, in two pieces when it passes the end.
void TIpDebugLog::CopyIn(const uint8_t* from, uint32_t size)
{
    // Example: 30 bytes into a ring of 64 with writePos_ 50 puts 14 bytes at 50..63 and 16 at
    // 0..15, leaving writePos_ at 16. Free space is not checked here; Store makes room first.
    uint32_t first = std::min<uint32_t>(size, static_cast<uint32_t>(buffer_.size()) - writePos_);
    std::memcpy(buffer_.data() + writePos_, from, first);
    writePos_ += first;
    if (writePos_ == buffer_.size())
        writePos_ = 0;
    if (first < size) {
        std::memcpy(buffer_.data(), from + first, size - first);
        writePos_ = size - first;
    }
}

// Mirrors CopyIn for the read position.
void TIpDebugLog::CopyOut(uint8_t* to, uint32_t size)
{
    uint32_t first = std::min<uint32_t>(size, static_cast<uint32_t>(buffer_.size()) - readPos_);
    std::memcpy(to, buffer_.data() + readPos_, first);
    readPos_ += first;
    if (readPos_ == buffer_.size())
        readPos_ = 0;
    if (first < size) {
        std::memcpy(to + first, buffer_.data(), size - first);
        readPos_ = size - first;
    }
}

// Ids are index+1 in owners_, with 0 meaning no owner. owners_ only grows, so an id in any stored
// entry keeps naming the same owner.
uint32_t TIpDebugLog::OwnerId(TIpBaseComponent* owner)
{
    if (owner == nullptr)
        return 0;
    auto found = std::find(owners_.begin(), owners_.end(), owner);
    if (found == owners_.end())
        found = owners_.insert(owners_.end(), owner);
    return static_cast<uint32_t>(found - owners_.begin()) + 1;
}

bool TIpDebugLog::ReadEntry(TIpLogEntry& entry)
{
    Guard guard(mutex_);
    if (IsEmpty())
        return false;
    Header header;
    CopyOut(reinterpret_cast<uint8_t*>(&header), kHeaderSize);
    entry = TIpLogEntry{};
    // entry.data, set below, points into buffer_ or scratch_ and stays valid only until the log is
    // next changed.
    entry.owner = header.owner == 0 ? nullptr : owners_[header.owner - 1];
    entry.tick = header.tick;
    entry.socket = header.socket;
    entry.type = header.type;
    entry.value = header.value;
    entry.count = header.count;
    if (!IpLogTypeHasData(header.type))
        return true;
    // Data lying in one piece is handed out in place; data that wraps is first joined in scratch_.
    if (uint64_t{readPos_} + header.count <= buffer_.size()) {
        entry.data = buffer_.data() + readPos_;
        readPos_ += header.count;
        if (readPos_ == buffer_.size())
            readPos_ = 0;
    } else {
        if (scratch_.size() < header.count)
            scratch_.resize(header.count);
        CopyOut(scratch_.data(), header.count);
        entry.data = scratch_.data();
    }
    return true;
}

void TIpDebugLog::Clear()
{
    Guard guard(mutex_);
    // Drops all entries; owners_ is kept.
    readPos_ = 0;
    writePos_ = 0;
}

bool TIpDebugLog::IsEmpty() const
{
    Guard guard(mutex_);
    // Equal positions mean empty, which is why FreeSpace always keeps one byte back: a full ring
    // would otherwise look empty.
    return readPos_ == writePos_;
}

uint32_t TIpDebugLog::FreeSpace() const
{
    Guard guard(mutex_);
    if (buffer_.empty())
        return 0;
    // Example: ring of 64, write 10, read 30 gives 30-10-1 = 19 free bytes.
    if (writePos_ < readPos_)
        return readPos_ - writePos_ - 1;
    return static_cast<uint32_t>(buffer_.size()) + readPos_ - writePos_ - 1;
}

void TIpDebugLog::WriteToFile()
{
    Guard guard(mutex_);
    // Appends only in append mode and when the file exists; otherwise the file is written anew.
    bool append = writeMode_ == TIpWriteMode::wmAppend && FileSize(fileName_) >= 0;
    std::string text;
    // The banner heads every new file and any existing file that is empty.
    if (!append || FileSize(fileName_) == 0)
        text = Banner();
    // Entries are taken out as they are written; a failed write puts them back.
    uint32_t startPos = readPos_;
    TIpLogEntry entry;
    // Times are milliseconds since the log was created; see LogTimePrefix.
    while (ReadEntry(entry))
        text += LogTimePrefix(entry.tick - createdTick_) + EntryText(entry) + kCrLf;
    try {
        if (append)
            AppendToFile(fileName_, text);
        else
            ReplaceFile(fileName_, text);
    } catch (...) {
        // On failure the entries are made readable again, so a later WriteToFile can still write
        // them.
        readPos_ = startPos;
        throw;
    }
}

std::string TIpDebugLog::Banner() const
{
    std::string text = "IpTerminal " + IpVersionText() + " compiled with Unknown Compiler" + kCrLf;
    text += "Operating System : " + PlatformText(platform_) + kCrLf;
    text += "Description : " + SocketLibraryDescription() + kCrLf;
    // Shows the socket library version as four hex digits after a dollar sign.
    text += Printf("Negotiated Version : $%4.4x", unsigned{SocketLibraryVersion()}) + kCrLf;
    text += "System Status : " + SocketLibraryStatus() + kCrLf;
    text += std::string(77, '=') + kCrLf + kCrLf;
    return text;
}

std::string TIpDebugLog::EntryText(const TIpLogEntry& entry) const
{
    // An owner turns its own entries into text; only entries without an owner use the cases below.
    if (entry.owner != nullptr)
        return entry.owner->DescribeLogEntry(entry.socket, entry.type, entry.data,
                                             static_cast<int32_t>(entry.count));
    switch (entry.type) {
    case kIpLogText:
        return std::string(reinterpret_cast<const char*>(entry.data), entry.count);
    case kIpLogEnabled:
        return "**** Logging Enabled\r\n";
    case kIpLogDisabled:
        return "**** Logging Disabled\r\n";
    case kIpLogTelnet:
        return TelnetEntryText(entry.socket, entry.count, entry.value);
    default:
        return Printf("!!!! Unknown log entry : [%d][%8.8x][%8.8x][%8.8x]\r\n", entry.socket,
                      static_cast<uint32_t>(entry.type), entry.value, entry.count);
    }
}

TIpPlatformVersion CurrentPlatformVersion()
{
    TIpPlatformVersion version;
    struct utsname name
    {
    };
    if (::uname(&name) == 0) {
        // Reads a leading "major.minor" from the kernel release; fields that do not parse keep
        // their defaults, as does everything when uname fails.
        std::sscanf(name.release, "%u.%u", &version.major, &version.minor);
        // platformId is not set here, so PlatformText picks its family only from a value set
        // elsewhere.
        version.servicePack = name.sysname;
    }
    return version;
}

std::string PlatformText(const TIpPlatformVersion& version)
{
    const char* family = "Unknown";
    switch (version.platformId) {
    case 0:
        family = "Win32s on Windows ";
        break;
    case 1:
        family = "Win32 on Windows ";
        break;
    case 2:
        family = "Windows NT ";
        break;
    }
    return family + std::to_string(version.major) + "." + std::to_string(version.minor) + " " +
           version.servicePack;
}

// Seconds and milliseconds: the point goes before the last three digits however long the log has run.
std::string LogTimePrefix(uint32_t milliseconds)
{
    // Example: 83456 ms gives "0083.456 : "; the seconds widen past four digits as needed.
    return Printf("%04u.%03u : ", milliseconds / 1000, milliseconds % 1000);
}

std::string TelnetEntryText(int32_t socket, uint32_t count, uint32_t direction)
{
    // Example: count 0xFB18 with direction 1 on socket 3 gives "[3] Telnet WILL terminal type
    // received."
    uint32_t command = (count >> 8) & 0xFF;
    uint32_t option = count & 0xFF;
    std::string commandText;
    switch (command) {
    case 251:
        commandText = "WILL";
        break;
    case 252:
        commandText = "WON'T";
        break;
    case 253:
        commandText = "DO";
        break;
    case 254:
        commandText = "DON'T";
        break;
    default:
        commandText = Printf("[%u]", command);
    }
    std::string optionText =
        option < std::size(kTelnetOptions) ? kTelnetOptions[option] : Printf("[%u]", option);
    std::string directionText = direction == 1   ? "received."
                                : direction == 2 ? "sent."
                                                 : Printf("[%8.8x]", direction);
    return "[" + std::to_string(socket) + "] Telnet " + commandText + " " + optionText + " " + directionText;
}

std::string HexDump(const uint8_t* data, size_t count)
{
    std::string text;
    // Sixteen bytes per line, an extra space after the eighth, and bytes outside printable ASCII
    // shown as dots. Example: 20 bytes give two lines; the second holds 4 bytes and blanks in
    // place of the other 12, so its character column stays aligned.
    for (size_t line = 0; line < count; line += 16) {
        std::string hex;
        std::string chars;
        for (size_t i = 0; i < 16; ++i) {
            if (i == 8)
                hex += ' ';
            if (line + i < count) {
                uint8_t byte = data[line + i];
                hex += Printf("%2.2X ", unsigned{byte});
                chars += byte >= 32 && byte <= 126 ? static_cast<char>(byte) : '.';
            } else {
                hex += "   ";
                chars += ' ';
            }
        }
        text += Printf("  %6.6zx: ", line) + hex + ": " + chars + kCrLf;
    }
    return text;
}

// --- TIpEventLog ---

TIpDateTime LocalDateTimeNow()
{
    using namespace std::chrono;
    system_clock::time_point now = system_clock::now();
    std::time_t seconds = system_clock::to_time_t(now);
    std::tm local{};
    // localtime_r fills a caller-owned struct and can be used from several threads.
    localtime_r(&seconds, &local);
    TIpDateTime when;
    when.year = local.tm_year + 1900;
    when.month = local.tm_mon + 1;
    when.day = local.tm_mday;
    when.hour = local.tm_hour;
    when.minute = local.tm_min;
    when.second = local.tm_sec;
    // Milliseconds come from the same time point as the seconds, so the two always match.
    when.millisecond =
        static_cast<int32_t>(duration_cast<milliseconds>(now.time_since_epoch()).count() % 1000);
    return when;
}

std::string FormatDateTime(std::string_view format, const TIpDateTime& when)
{
    std::string text;
    bool afterHour = false;
    size_t at = 0;
    while (at < format.size()) {
        char ch = format[at];
        // Quoted text is copied literally; an unclosed quote runs to the end of the format.
        if (ch == '"' || ch == '\'') {
            size_t end = format.find(ch, at + 1);
            if (end == std::string_view::npos)
                end = format.size();
            text += format.substr(at + 1, end - at - 1);
            at = end + 1;
            continue;
        }
        char field = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
        // Letters repeated in a run, in either case, form one field. A single letter prints
        // without padding ("d" gives 5), and a longer run pads to the field's width ("dd" gives
        // 05).
        size_t run = 1;
        while (at + run < format.size() &&
               std::tolower(static_cast<unsigned char>(format[at + run])) == field)
            ++run;
        auto number = [&](int32_t value, int width) { text += Printf("%0*d", run == 1 ? 1 : width, value); };
        switch (field) {
        case 'y':
            text += run <= 2 ? Printf("%02d", when.year % 100) : Printf("%04d", when.year);
            break;
        case 'm':
            // m right after an hour field means minutes, as in "hh:mm". Literal text and quotes in
            // between do not clear afterHour because they skip the assignment below, while in
            // "yyyy-mm" the m means the month.
            number(afterHour && run <= 2 ? when.minute : when.month, 2);
            break;
        case 'd':
            number(when.day, 2);
            break;
        case 'h':
            number(when.hour, 2);
            break;
        case 'n':
            number(when.minute, 2);
            break;
        case 's':
            number(when.second, 2);
            break;
        case 'z':
            number(when.millisecond, 3);
            break;
        default:
            // Unknown characters, with their whole run, are copied as they are.
            text.append(run, ch);
            at += run;
            continue;
        }
        afterHour = field == 'h';
        at += run;
    }
    return text;
}

TIpEventLog::TIpEventLog(TIpDateTimeSource now) : now_(std::move(now)) {}

std::string TIpEventLog::DateTimeFormat() const
{
    Guard guard(mutex_);
    return dateTimeFormat_;
}

void TIpEventLog::SetDateTimeFormat(std::string format)
{
    Guard guard(mutex_);
    dateTimeFormat_ = std::move(format);
}

void TIpEventLog::AddLine(std::string_view text)
{
    Guard guard(mutex_);
    if (!enabled_)
        return;
    std::string line = FormatDateTime(dateTimeFormat_, now_());
    line += ' ';
    line += text;
    line += kCrLf;
    // Each line is opened, appended and closed at once, under the lock. A failure throws, and that
    // line is not written.
    AppendToFile(fileName_, line);
}
