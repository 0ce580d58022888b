#include "protocol/Quorl.h"

#include <gtest/gtest.h>

TEST(QuorlV1Answer, DigitSumOverThree)
{
    struct Case
    {
        const char* challenge;
        int answer;
    };
    const Case cases[] = {
        {"12:34:56", 7},                     // 21 / 3
        {"23:59:59", 11},                    // 33 / 3
        {"12:34:58", 7},                     // 23 / 3, rounded down
        {"00:00:02", 0},                     // 2 / 3
        {"00:00:00", 0},   {" 1:02:03", -1}, // the blank is dropped, leaving five digits
        {"12:34", -1},                       // one ":" only
        {"1:2:3", -1},                       // five characters or fewer after stripping
        {"12:3a:56", -1},                    // not a digit
        {"12:34:56:", -1}, {"", -1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(QuorlV1Answer(c.challenge), c.answer) << c.challenge;
}

TEST(QuorlV2Answer, Md5OfChallengeAndPhraseInUpperHex)
{
    EXPECT_EQ(QuorlV2Answer("12:34:56", "secret"), "3B4C764816118B81579C0D3E9E289FC7");
    EXPECT_EQ(QuorlV2Answer("12:34:56", ""), "95456BFE9E360F986A04F249505F8756");
}

TEST(QuorlV2Answer, ShortChallengeGivesEmptyAnswer)
{
    EXPECT_EQ(QuorlV2Answer("12:34:5", "secret"), "");
    EXPECT_EQ(QuorlV2Answer("1 2_3:4:5", "secret"), ""); // 7 once blanks and "_" are gone
    EXPECT_EQ(QuorlV2Answer("12345678", "x").size(), 32u);
}
