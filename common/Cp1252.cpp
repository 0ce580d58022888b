/*
 * Converts between Windows-1252 bytes and UTF-16 code units, and from the bytes to UTF-8. Only
 * bytes 0x80..0x9F go through the table; every other byte is its own code point, so conversion is
 * a lookup or a cast. ToUtf8 passes each byte through ToUnicode and encodes the result with
 * AppendUtf8.
 */
#include "common/Cp1252.h"

#include <array>
#include <cstddef>

namespace cp1252 {

namespace {

// Bytes 0x80..0x9F; the rest of the code page equals Latin-1.
constexpr std::array<char16_t, 32> kHighControls = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

// The result is appended to out, so ToUtf8 can build its whole string in one buffer.
void AppendUtf8(std::string& out, char16_t ch)
{
    // Every character of the code page lies in the Basic Multilingual Plane: three bytes at most.
    if (ch < 0x80) {
        out += static_cast<char>(ch);
    } else if (ch < 0x800) {
        out += static_cast<char>(0xC0 | (ch >> 6));
        out += static_cast<char>(0x80 | (ch & 0x3F));
    } else {
        // Three bytes hold 16 bits as 4 + 6 + 6; values from 0x80 to 0x7FF take the two-byte
        // branch, e.g. 0xE9 gives 0xC0|0x03 = C3, then 0x80|0x29 = A9.
        out += static_cast<char>(0xE0 | (ch >> 12));
        out += static_cast<char>(0x80 | ((ch >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (ch & 0x3F));
    }
}

} // namespace

char16_t ToUnicode(unsigned char byte)
{
    return (byte >= 0x80 && byte <= 0x9F) ? kHighControls[byte - 0x80] : char16_t(byte);
}

std::optional<unsigned char> FromUnicode(char16_t ch)
{
    if (ch < 0x80 || (ch >= 0xA0 && ch <= 0xFF))
        return static_cast<unsigned char>(ch);
    // A linear search over the 32 entries; the index found gives the byte, e.g. index 5 gives
    // 0x85.
    for (std::size_t i = 0; i < kHighControls.size(); ++i)
        if (kHighControls[i] == ch)
            return static_cast<unsigned char>(0x80 + i);
    return std::nullopt;
}

std::string ToUtf8(std::string_view bytes)
{
    std::string out;
    // Each input byte yields one to three output bytes, so its length is a lower bound.
    out.reserve(bytes.size());
    for (char c : bytes)
        AppendUtf8(out, ToUnicode(static_cast<unsigned char>(c)));
    return out;
}

} // namespace cp1252
