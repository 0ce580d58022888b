#include "terminal/IpUtils.h"

#include <gtest/gtest.h>

#include <vector>

TEST(IpUtils, CharPositionMinMaxAndVersion)
{
    EXPECT_EQ(CharPosition('a', ""), 0);
    EXPECT_EQ(CharPosition('b', "abcb"), 2);
    EXPECT_EQ(CharPosition('z', "abc"), 0);
    EXPECT_EQ(MaxOf(-3, 2), 2);
    EXPECT_EQ(MinOf(-3, 2), -3);
    TIpBaseComponent component;
    component.SetVersion("v9.99");
    EXPECT_EQ(component.Version(), "v1.15");
    EXPECT_EQ(component.DescribeLogEntry(1, 2, nullptr, 0), "!!!! Unhandled log entry\n\r");
    TIpBaseWinControl control;
    control.SetVersion("");
    EXPECT_EQ(control.Version(), "v1.15");
}

TEST(IpUtils, FindByteWithBitFindsTheFirstAtEveryPlaceOfAWord)
{
    // One byte differs from the rest, in every place of rows up to two words and a half long; the
    // other bits never count.
    for (int32_t count = 0; count <= 20; ++count)
        for (int32_t odd = 0; odd <= count; ++odd)
            for (const bool set : {true, false}) {
                std::vector<uint8_t> bytes(static_cast<size_t>(count), set ? 0xBF : 0x40);
                if (odd < count)
                    bytes[static_cast<size_t>(odd)] = set ? 0x40 : 0xBF;
                EXPECT_EQ(FindByteWithBit(bytes.data(), count, 0x40, set), odd)
                    << count << " " << odd << " " << set;
            }
}

TEST(IpUtils, LengthBeforeControlStopsAtTheFirstControlAtEveryPlaceOfAWord)
{
    // Text of every kind of byte from 0x20 up, with one control character in every place of rows up
    // to two words and a half long, and a second one after it.
    for (size_t count = 0; count <= 20; ++count)
        for (size_t control = 0; control <= count; ++control)
            for (const uint8_t ch : {0x00, 0x0A, 0x1B, 0x1F}) {
                std::vector<uint8_t> bytes(count);
                for (size_t i = 0; i < count; ++i)
                    bytes[i] = static_cast<uint8_t>(0x20 + (i * 37) % 0xE0);
                if (control < count)
                    bytes[control] = ch;
                if (control + 2 < count)
                    bytes[control + 2] = 0x00;
                EXPECT_EQ(LengthBeforeControl(bytes.data(), count), control)
                    << count << " " << control << " " << int{ch};
            }
}
