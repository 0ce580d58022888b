// The socket control's two logs: a debug log that keeps binary entries in a ring buffer and writes
// them out as text when asked (at the latest when the control goes), and an event log that appends
// one dated line per event to its file. Both are plain C++; the clock and the date are injectable.
#pragma once

#include "terminal/IpUtils.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

// Milliseconds from an arbitrary start, wrapping at 2^32 like the platform's tick count.
using TIpTickSource = std::function<uint32_t()>;
uint32_t SystemTickCount();

// Debug log entry types. Types with the top bit set store `count` bytes of data after the header.
constexpr int32_t kIpLogEnabled = 1;
constexpr int32_t kIpLogDisabled = 2;
constexpr int32_t kIpLogTelnet = 3; // count: command << 8 | option; value: 1 received, 2 sent
constexpr int32_t kIpLogText = INT32_MIN;
constexpr int32_t kIpLogSocketRead = INT32_MIN + 1;
constexpr int32_t kIpLogSocketWrite = INT32_MIN + 2;
constexpr int32_t kIpLogRecvCall = INT32_MIN + 3;
constexpr int32_t kIpLogSendCall = INT32_MIN + 4;
constexpr bool IpLogTypeHasData(int32_t type)
{
    return type < 0;
}

// Base of the two logs: Enabled and FileName, read and written under the log's lock.
class TIpBaseLog
{
public:
    TIpBaseLog() = default;
    virtual ~TIpBaseLog() = default;
    TIpBaseLog(const TIpBaseLog&) = delete;
    TIpBaseLog& operator=(const TIpBaseLog&) = delete;

    bool Enabled() const;
    virtual void SetEnabled(bool enabled);
    std::string FileName() const;
    virtual void SetFileName(std::string fileName);

    void Lock() const { mutex_.lock(); }
    void Unlock() const { mutex_.unlock(); }

protected:
    using Guard = std::lock_guard<std::recursive_mutex>;
    mutable std::recursive_mutex mutex_;
    bool enabled_ = false;
    std::string fileName_;
};

enum class TIpWriteMode
{
    wmOverwrite,
    wmAppend
};

// One entry as ReadEntry hands it out. `data` points at the stored bytes (for types with data) and
// stays valid until the log is next changed; `value` is the plain value of types without data.
struct TIpLogEntry
{
    TIpBaseComponent* owner = nullptr;
    uint32_t tick = 0;
    int32_t socket = 0;
    int32_t type = 0;
    uint32_t value = 0;
    const uint8_t* data = nullptr;
    uint32_t count = 0;
};

// Product details at the head of a new debug log file.
struct TIpPlatformVersion
{
    int32_t platformId = -1; // 0 Win32s, 1 Win32 on Windows, 2 Windows NT, else unknown
    uint32_t major = 0;
    uint32_t minor = 0;
    std::string servicePack;
};
TIpPlatformVersion CurrentPlatformVersion();
std::string PlatformText(const TIpPlatformVersion& version);

class TIpDebugLog : public TIpBaseLog
{
public:
    static constexpr uint32_t kHeaderSize = 24;

    explicit TIpDebugLog(TIpTickSource ticks = SystemTickCount);

    uint32_t BufferSize() const;
    // A new size reallocates the buffer (when there is one) and empties the log.
    void SetBufferSize(uint32_t size);
    void SetWriteMode(TIpWriteMode mode);
    // Enabling logs "Logging Enabled", disabling logs "Logging Disabled" before it stops.
    void SetEnabled(bool enabled) override;

    // An entry with data (type with the top bit set): the bytes are stored after the header.
    void AddEntry(TIpBaseComponent* owner, int32_t socket, std::string_view data, int32_t type);
    // An entry without data: count and value are stored as plain values. A type with the top bit
    // set is stored with no bytes and a count of 0.
    void AddEntry(TIpBaseComponent* owner, int32_t socket, uint32_t count, uint32_t value, int32_t type);
    // Takes the oldest entry out; false when the log is empty.
    bool ReadEntry(TIpLogEntry& entry);
    void Clear();
    bool IsEmpty() const;
    uint32_t FreeSpace() const;

    // Writes every entry, oldest first, to FileName and empties the log. A new or overwritten file
    // starts with the banner. Throws EIpBaseException when the file cannot be written.
    void WriteToFile();
    void SetPlatformVersion(TIpPlatformVersion version) { platform_ = std::move(version); }

private:
    struct Header;
    void Store(TIpBaseComponent* owner, int32_t socket, uint32_t count, uint32_t value, int32_t type,
               const uint8_t* data);
    void CopyIn(const uint8_t* from, uint32_t size);
    void CopyOut(uint8_t* to, uint32_t size);
    uint32_t OwnerId(TIpBaseComponent* owner);
    std::string Banner() const;
    std::string EntryText(const TIpLogEntry& entry) const;

    TIpTickSource ticks_;
    uint32_t createdTick_;
    uint32_t bufferSize_ = 65536;
    TIpWriteMode writeMode_ = TIpWriteMode::wmOverwrite;
    bool allocated_ = false; // the buffer exists from the first time the log is enabled
    std::vector<uint8_t> buffer_;
    std::vector<uint8_t> scratch_;
    uint32_t readPos_ = 0;
    uint32_t writePos_ = 0;
    // Entry headers are 24 bytes wide, too narrow for an address: owners are stored as 1-based
    // indexes into this list (0 for none). An owner must outlive its entries.
    std::vector<TIpBaseComponent*> owners_;
    TIpPlatformVersion platform_;
};

// Texts of the debug log file.
std::string LogTimePrefix(uint32_t milliseconds);
std::string TelnetEntryText(int32_t socket, uint32_t count, uint32_t direction);
std::string HexDump(const uint8_t* data, size_t count);

// Local date and time, for the event log's lines.
struct TIpDateTime
{
    int32_t year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0, millisecond = 0;
};
using TIpDateTimeSource = std::function<TIpDateTime()>;
TIpDateTime LocalDateTimeNow();
// The date and time by a pattern of y, m, d, h, n, s and z runs ("yyyy.mm.dd hh:nn:ss"); "m" and
// "mm" right after an hour are minutes; text in quotes is copied as it is.
std::string FormatDateTime(std::string_view format, const TIpDateTime& when);

class TIpEventLog : public TIpBaseLog
{
public:
    explicit TIpEventLog(TIpDateTimeSource now = LocalDateTimeNow);

    std::string DateTimeFormat() const;
    void SetDateTimeFormat(std::string format);
    // Only while enabled: appends the date and time, a blank, the text and CR LF to the file.
    // Throws EIpBaseException when the file cannot be written.
    void AddLine(std::string_view text);

private:
    TIpDateTimeSource now_;
    std::string dateTimeFormat_;
};
