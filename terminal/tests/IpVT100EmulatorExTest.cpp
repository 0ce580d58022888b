/*
 * Checks the extended VT100 emulator's colour tables, which are read and set as text of Name=value
 * entries, the foreground colour it stores for bold, and how KeyDown treats keys in its key table.
 * SendRecorder acts as both terminal site and host link and collects every byte the emulator
 * writes to the host. CellFore reads the stored foreground colour of a row-1 cell by its 1-based
 * column.
 */
#include "terminal/IpVT100EmulatorEx.h"

#include <gtest/gtest.h>

namespace {

// This is the expected text of a table left at its defaults; both the foreground and the
// background tables read back as it.
const std::string kDefaultText = "Black=$0; Red=$80; Green=$8000; Yellow=$8080; Blue=$800000; "
                                 "Magenta=$800080; Cyan=$808000; White=$C0C0C0; ";

struct SendRecorder : TIpTerminalSite, TIpHostLink
{
    std::string sent;
    TIpHostLink* HostLink() override { return this; }
    void Write(std::string_view bytes) override { sent += bytes; }
};

TIpColor CellFore(const TIpVT100EmulatorEx& vt, int32_t col)
{
    return vt.Buffer().GetLineForeColorPtr(1)[col - 1];
}

} // namespace

TEST(ColorTables, TextReadsAndWrites)
{
    TIpVT100EmulatorEx vt;
    EXPECT_EQ(vt.ForeColorsStr(), kDefaultText);
    EXPECT_EQ(vt.BoldColorsStr(), "Black=$808080; Red=$8080FF; Green=$80FF80; Yellow=$80FFFF; Blue=$FF8080; "
                                  "Magenta=$FF80FF; Cyan=$FFFF80; White=$FFFFFF; ");

    struct Case
    {
        const char* text;
        size_t index;
        TIpColor color;
    };
    const Case cases[] = {
        {"White=$FFFFFF", 7, 0xFFFFFF}, // one entry changes one colour
        {"red=128", 1, 128},            // decimal, any case
        {"Red=0x80", 1, 80},            // "x" is dropped, leaving decimal 080
        {"Blue=1\rGreen=2", 2, 2},      // CR separates entries
        {"Cyan=5; Cyan=6", 6, 6},       // the later entry wins
        {"Magenta=$zz; Black=9", 0, 9}, // a bad value is skipped, the rest taken
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // A fresh emulator for each case keeps one case's entries from showing up in the next.
        TIpVT100EmulatorEx fresh;
        fresh.SetBackColorsStr(c.text);
        EXPECT_EQ(fresh.BackColors()[c.index], c.color);
    }
    TIpVT100EmulatorEx twoEntries;
    twoEntries.SetForeColorsStr("Blue=1\rGreen=2");
    // Index 4 is Blue, the fifth name in the table's order as kDefaultText lists it.
    EXPECT_EQ(twoEntries.ForeColors()[4], 1u);

    vt.SetBackColorsStr("White=$FFFFFF");
    // Only the last 15 characters, "White=$C0C0C0; ", change.
    EXPECT_EQ(vt.BackColorsStr(), kDefaultText.substr(0, kDefaultText.size() - 15) + "White=$FFFFFF; ");
    vt.SetBackColorsStr("nothing usable here");
    // A text with no usable entry brings back every default, including the white set just above.
    EXPECT_EQ(vt.BackColorsStr(), kDefaultText);
    vt.SetForeColorsStr("");
    EXPECT_EQ(vt.ForeColorsStr(), kDefaultText);
}

TEST(ColorTables, BoldTakesTheBoldColourOfTheLastForeground)
{
    TIpVT100EmulatorEx vt;
    vt.ProcessBlock("\033[1;31mA\033[31;1mB\033[0mC\033[1mD\033[22mE\033[0;32mF");
    // 0x8080FF is the bold table's Red entry, reached whichever order bold and red come in.
    EXPECT_EQ(CellFore(vt, 1), 0x8080FFu);
    EXPECT_EQ(CellFore(vt, 2), 0x8080FFu);
    EXPECT_EQ(CellFore(vt, 3), kIpSilver);
    EXPECT_EQ(CellFore(vt, 4), 0x8080FFu); // after SGR 0 bold still remembers red
    EXPECT_EQ(CellFore(vt, 5), 0x8080FFu); // SGR 22 leaves the colour
    EXPECT_EQ(CellFore(vt, 6), 0x008000u);
}

TEST(ColorTables, BoldBeforeAnyColourIsTheDefaultForegroundsBoldColour)
{
    TIpVT100EmulatorEx vt;
    vt.ProcessBlock("\033[1mA");
    EXPECT_EQ(CellFore(vt, 1), 0xFFFFFFu); // not black on black
}

TEST(HookedKeys, KeysGoBackToTheCallerWhenHooked)
{
    constexpr uint16_t kUp = 0x26, kLetterA = 0x41;
    SendRecorder site;
    TIpVT100EmulatorEx vt;
    vt.SetTerminal(&site);
    uint16_t key = kUp;
    // KeyDown takes the key by reference and sets it to 0 when it has sent a mapping for it.
    vt.KeyDown(key, 0);
    EXPECT_EQ(key, 0); // mapped: taken
    EXPECT_EQ(site.sent, "\033[A");
    key = kLetterA;
    vt.KeyDown(key, 0);
    EXPECT_EQ(key, kLetterA); // not in the table: back

    vt.SetHandleHookedKeys(true);
    key = kUp;
    vt.KeyDown(key, 0);
    EXPECT_EQ(key, kUp); // sent, and back all the same
    EXPECT_EQ(site.sent, "\033[A\033[A");
    vt.SetTerminal(nullptr);
}
