#include "common/Cp1252.h"

#include <gtest/gtest.h>

namespace {

TEST(Cp1252, ServerTextBecomesUtf8)
{
    struct Case
    {
        std::string bytes;
        std::string utf8;
    };
    const Case cases[] = {
        {"", ""},
        {"[241] Successful compile!\r\n", "[241] Successful compile!\r\n"}, // plain ASCII as it is
        {"\x80", "\xE2\x82\xAC"},                                           // euro sign
        {"\x85", "\xE2\x80\xA6"},                                           // ellipsis
        {"\x8A\x9A", "\xC5\xA0\xC5\xA1"},                                   // S and s with caron
        {"\x93quoted\x94", "\xE2\x80\x9Cquoted\xE2\x80\x9D"},
        {"\x99", "\xE2\x84\xA2"}, // trade mark
        {"\x9F", "\xC5\xB8"},     // Y with diaeresis
        {"\xA0", "\xC2\xA0"},     // from 0xA0 on as Latin-1
        {"B\xFCro", "B\xC3\xBCro"},
        {"\xFF", "\xC3\xBF"},
        // The five bytes the code page leaves undefined stay their C1 controls, so nothing is lost.
        {"\x81\x8D\x8F\x90\x9D", "\xC2\x81\xC2\x8D\xC2\x8F\xC2\x90\xC2\x9D"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(cp1252::ToUtf8(c.bytes), c.utf8) << testing::PrintToString(c.bytes);
}

TEST(Cp1252, EveryByteHasOneCharacterAndBack)
{
    for (int byte = 0; byte < 256; ++byte) {
        const char16_t ch = cp1252::ToUnicode(static_cast<unsigned char>(byte));
        ASSERT_EQ(cp1252::FromUnicode(ch), static_cast<unsigned char>(byte)) << byte;
    }
    EXPECT_EQ(cp1252::FromUnicode(u'\u0080'), std::nullopt) << "the euro sign's byte is no C1 control";
    EXPECT_EQ(cp1252::FromUnicode(u'\u2192'), std::nullopt);
}

} // namespace
