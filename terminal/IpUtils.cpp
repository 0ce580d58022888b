#include "terminal/IpUtils.h"

#include <bit>
#include <cstdio>
#include <cstring>

int32_t CharPosition(char ch, std::string_view text)
{
    size_t at = text.find(ch);
    return at == std::string_view::npos ? 0 : static_cast<int32_t>(at) + 1;
}

int32_t FindByteWithBit(const uint8_t* bytes, int32_t count, uint8_t bit, bool set)
{
    const uint64_t everyByte = 0x0101010101010101ULL * bit;
    const uint64_t flip = set ? 0 : everyByte;
    int32_t i = 0;
    for (; i + 8 <= count; i += 8) {
        uint64_t word;
        std::memcpy(&word, bytes + i, sizeof word);
        if (const uint64_t hits = (word ^ flip) & everyByte; hits != 0) {
            const int firstBit =
                std::endian::native == std::endian::little ? std::countr_zero(hits) : std::countl_zero(hits);
            return i + firstBit / 8;
        }
    }
    for (; i < count; ++i)
        if (((bytes[i] & bit) != 0) == set)
            return i;
    return count;
}

size_t LengthBeforeControl(const uint8_t* bytes, size_t count)
{
    size_t i = 0;
    if constexpr (std::endian::native == std::endian::little) {
        // A control character is a byte whose top three bits are clear: a zero byte of the word
        // masked to those bits. The lowest zero byte is found exactly by the borrow test (a borrow
        // only marks bytes above it), and the lowest byte comes first in memory.
        constexpr uint64_t kTopBits = 0xE0E0E0E0E0E0E0E0ULL, kOnes = 0x0101010101010101ULL,
                           kHighs = 0x8080808080808080ULL;
        for (; i + 8 <= count; i += 8) {
            uint64_t word;
            std::memcpy(&word, bytes + i, sizeof word);
            const uint64_t top = word & kTopBits;
            if (const uint64_t zeros = (top - kOnes) & ~top & kHighs; zeros != 0)
                return i + static_cast<size_t>(std::countr_zero(zeros) / 8);
        }
    }
    while (i < count && bytes[i] >= 0x20)
        ++i;
    return i;
}

std::string IpVersionText()
{
    char text[16];
    std::snprintf(text, sizeof text, "v%.2f", 1.15);
    return text;
}

std::string TIpBaseComponent::DescribeLogEntry(int32_t, int32_t, const uint8_t*, int32_t)
{
    return "!!!! Unhandled log entry\n\r";
}
