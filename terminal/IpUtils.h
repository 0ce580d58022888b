// Small helpers, the library's base exception and the base classes of its components.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

// 1-based position of the first occurrence of ch in text; 0 when it does not occur.
int32_t CharPosition(char ch, std::string_view text);
inline int32_t MaxOf(int32_t a, int32_t b)
{
    return a > b ? a : b;
}
inline int32_t MinOf(int32_t a, int32_t b)
{
    return a < b ? a : b;
}

// The index of the first of bytes[0 .. count) in which bit is on (set) or off (!set); count when
// there is none. Eight bytes are tested at a time, for scans along whole rows of cells.
int32_t FindByteWithBit(const uint8_t* bytes, int32_t count, uint8_t bit, bool set);
// How many of bytes[0 .. count) come before the first control character (below 0x20); count when
// there is none. Eight bytes are tested at a time, for runs of text from a host.
size_t LengthBeforeControl(const uint8_t* bytes, size_t count);

// The library version as shown by every component's Version property: "v1.15".
std::string IpVersionText();

class EIpBaseException : public std::runtime_error
{
public:
    explicit EIpBaseException(const std::string& message) : std::runtime_error(message) {}
};

// Base of the library's non-visual components (the emulators, the socket component).
class TIpBaseComponent
{
public:
    virtual ~TIpBaseComponent() = default;
    std::string Version() const { return IpVersionText(); }
    void SetVersion(std::string_view) {} // read-only in effect; writes are accepted and ignored
    // Text for one debug-log entry that belongs to this component.
    virtual std::string DescribeLogEntry(int32_t socket, int32_t entryType, const uint8_t* data,
                                         int32_t count);
};

// Base of the library's windowed control (the terminal window, whose widget layer adds the window
// itself): it carries only the Version property.
class TIpBaseWinControl
{
public:
    virtual ~TIpBaseWinControl() = default;
    std::string Version() const { return IpVersionText(); }
    void SetVersion(std::string_view) {} // read-only in effect; writes are accepted and ignored
};
