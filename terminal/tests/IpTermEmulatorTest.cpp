/*
 * Drives TIpVT100Emulator and TIpTTYEmulator with host bytes through ProcessBlock and with keys
 * through KeyDown and KeyPress, then checks the buffer, the modes and what went out. FakeTerminal
 * hands out its host link only while connected and its reply link only while master, and records
 * column changes, invalidated rows and cursor notices. FakeBell and FakeLamp count calls. The
 * VT100 fixture attaches all three before any test runs, while ExpectCursorAfter and several tests
 * use fresh emulators with nothing attached, so each case starts from defaults.
 */
#include "terminal/IpTermEmulator.h"
#include "terminal/tests/TerminalTestSupport.h"

#include <gtest/gtest.h>

namespace {

// Records what the emulator asks of its terminal window.
struct FakeLink : TIpHostLink
{
    // Everything written accumulates here until a test clears it.
    std::string written;
    void Write(std::string_view bytes) override { written += bytes; }
};

struct FakeTerminal : TIpTerminalSite
{
    bool halfDuplex = false;
    bool connected = false;
    bool master = false;
    FakeLink host;
    FakeLink replies;
    std::vector<int32_t> columns;
    std::vector<int32_t> invalidRows;
    int cursorMoves = 0;

    bool HalfDuplex() const override { return halfDuplex; }
    // A null host link stands for no connection, so tests can check that nothing is sent; replies
    // to status requests go to the reply link, which exists only while master is set.
    TIpHostLink* HostLink() override { return connected ? &host : nullptr; }
    TIpHostLink* ReplyLink() override { return master ? &replies : nullptr; }
    // Records each column count the emulator asks for, then hands on to TIpTerminalSite so its own
    // handling still runs.
    void SetColumns(TIpTerminalBuffer& sender, int32_t n) override
    {
        columns.push_back(n);
        TIpTerminalSite::SetColumns(sender, n);
    }
    void InvalidateRow(int32_t row) override { invalidRows.push_back(row); }
    void CursorMoved(TIpTerminalBuffer&, int32_t, int32_t) override { ++cursorMoves; }
    // BlinkRuns tests move firstRow to change which page of the buffer the window shows.
    int32_t FirstDisplayedRow() const override { return firstRow; }
    int32_t firstRow = 1;
};

struct FakeBell : TIpBell
{
    int beeps = 0;
    void Beep() override { ++beeps; }
};

struct FakeLamp : TIpKeyboardLamp
{
    int toggles = 0;
    void ToggleNumLock() override { ++toggles; }
};

class VT100 : public ::testing::Test
{
protected:
    VT100()
    {
        vt.SetTerminal(&terminal);
        vt.SetBell(&bell);
        vt.SetKeyboardLamp(&lamp);
    }
    TIpTerminalBuffer& Buffer() { return vt.Buffer(); }
    std::pair<int32_t, int32_t> Cursor() { return {Buffer().CursorRow(), Buffer().CursorCol()}; }
    // Clears earlier output so the result is only this key's bytes. lastKey is read from code
    // after KeyDown; the tests show it 0 for keys the emulator sent or swallowed and unchanged for
    // a key it left alone.
    std::string Key(uint16_t code, uint8_t shift = 0)
    {
        terminal.host.written.clear();
        vt.KeyDown(code, shift);
        lastKey = code;
        return terminal.host.written;
    }

    FakeTerminal terminal;
    FakeBell bell;
    FakeLamp lamp;
    TIpVT100Emulator vt;
    uint16_t lastKey = 0;
};

struct CursorCase
{
    const char* name;
    std::string bytes;
    int32_t row, col;
};

// Each case's bytes into a fresh emulator, then the cursor where the case says.
void ExpectCursorAfter(const std::vector<CursorCase>& cases)
{
    for (const CursorCase& c : cases) {
        // A new emulator per case with no terminal attached, so no case inherits modes or a saved
        // cursor from another.
        TIpVT100Emulator fresh;
        fresh.ProcessBlock(c.bytes);
        EXPECT_EQ(fresh.Buffer().CursorRow(), c.row) << c.name;
        EXPECT_EQ(fresh.Buffer().CursorCol(), c.col) << c.name;
    }
}

} // namespace

TEST_F(VT100, CursorMovesAreClampedAndZeroMeansOne)
{
    // Counts of 0 act as 1, and every move clamps at the screen or region edges. In VT52 direct
    // addressing each byte is 32 plus the value, so '%' (37) and '(' (40) give row 6, column 9,
    // and a carriage return between them runs without ending the sequence. In origin mode 2;3H
    // gives relative row 2, and 20;3H stops at the region's sixth row. A cursor saved at row 24
    // outside origin mode, restored with origin mode back on, lands at the region's bottom,
    // relative row 6.
    const std::vector<CursorCase> cases = {
        {"up at the top", "\x1b[2A", 1, 1},
        {"zero counts as one", "\x1b[5;1H\x1b[0A", 4, 1},
        {"huge down", "\x1b[2147483647B", 24, 1},
        {"huge right", "\x1b[2147483647C", 1, 80},
        {"left stops at the margin", "\x1b[1;5H\x1b[9D", 1, 1},
        {"row and column 0", "\x1b[9;9H\x1b[0;0H", 1, 1},
        {"question mark", "\x1b[9;9H\x1b[?5H", 1, 5},
        {"past the screen", "\x1b[99;999H", 24, 80},
        {"restore without save",
         "\x1b[10;10H\x1b"
         "8",
         1, 1},
        {"save and restore",
         "\x1b[3;7H\x1b"
         "7\x1b[20;20H\x1b"
         "8",
         3, 7},
        {"CSI s and u", "\x1b[3;7H\x1b[s\x1b[H\x1b[u", 3, 7},
        {"next line",
         "\x1b[3;7H\x1b"
         "E",
         4, 1},
        {"tab", "\x1b[1;3H\t", 1, 9},
        {"origin mode", "\x1b[5;10r\x1b[?6h\x1b[2;3H", 2, 3},
        {"origin mode stops at the region's bottom", "\x1b[5;10r\x1b[?6h\x1b[20;3H", 6, 3},
        {"origin mode restores inside the region",
         "\x1b[5;10r\x1b[?6h\x1b[6;1H\x1b[?6l\x1b[24;1H\x1b"
         "7\x1b[?6h\x1b"
         "8",
         6, 1},
        {"VT52 direct address", "\x1b[?2l\x1bY%(", 6, 9},
        {"VT52 control inside ESC Y", "\x1b[?2l\x1bY%\r(", 6, 9},
        {"VT52 home", "\x1b[5;5H\x1b[?2l\x1bH", 1, 1},
        {"VT52 up",
         "\x1b[?2l\x1bY%(\x1b"
         "A",
         5, 9},
    };
    ExpectCursorAfter(cases);
}

TEST_F(VT100, TextEditingAndScrolling)
{
    vt.ProcessBlock("line1\r\nline2\r\nline3\x1b[2;1H\x1b[M");
    EXPECT_EQ(ScreenText(Buffer(), 1, 3), "line1|line3|");
    vt.ProcessBlock("\x1b[L");
    EXPECT_EQ(ScreenText(Buffer(), 1, 3), "line1||line3");
    // Two characters deleted at column 2 turn "line1" into "le1"; two blanks inserted there give
    // "l  e1".
    vt.ProcessBlock("\x1b[1;2H\x1b[2P");
    EXPECT_EQ(RowText(Buffer(), 1), "le1");
    vt.ProcessBlock("\x1b[2@");
    EXPECT_EQ(RowText(Buffer(), 1), "l  e1");
    // In insert mode "ab" pushes the row right; once insert mode ends, 'c' overwrites column 4,
    // one of the inserted blanks.
    vt.ProcessBlock("\x1b[4h"
                    "ab"
                    "\x1b[4l"
                    "c");
    EXPECT_EQ(RowText(Buffer(), 1), "labc e1");
    vt.ProcessBlock("\x1b[1;3H\x1b[K");
    EXPECT_EQ(RowText(Buffer(), 1), "la");
    // Erasing to the line start covers columns 1..4, cursor included, leaving only the '3' of
    // "line3"; the two-character erase then hits cells already blank.
    vt.ProcessBlock("\x1b[3;4H\x1b[1K");
    EXPECT_EQ(RowText(Buffer(), 3), "    3");
    vt.ProcessBlock("\x1b[3;1H\x1b[2X");
    EXPECT_EQ(RowText(Buffer(), 3), "    3");
    // ED 2 pushes the screen into the scroll-back, so row 1 ("la") ends at row -23.
    vt.ProcessBlock("\x1b[2J");
    EXPECT_EQ(ScreenText(Buffer(), 1, 3), "||");
    EXPECT_EQ(RowText(Buffer(), -23), "la") << "the screen went into the scroll-back";
    // 'x' goes to (3, 1), where the cursor was left. Form feed then pushes the whole screen 24
    // rows back, so 'x' reaches row -21 and row 0, the old blank row 24, is empty.
    vt.ProcessBlock("x\x0c");
    EXPECT_EQ(RowText(Buffer(), 0), "") << "form feed erases the screen too";
    EXPECT_EQ(RowText(Buffer(), -21), "x");
}

TEST_F(VT100, ScrollRegionAndReverseIndex)
{
    for (int i = 1; i <= 24; ++i)
        vt.ProcessBlock("\x1b[" + std::to_string(i) + ";1Hr" + std::to_string(i));
    // Setting region 5..10 homes the cursor to its top. Reverse index there scrolls only the
    // region down: row 5 blanks, "r5" and "r6" move to rows 6 and 7, and row 11 is untouched.
    vt.ProcessBlock("\x1b[5;10r");
    EXPECT_EQ(Cursor(), (std::pair<int32_t, int32_t>{5, 1}));
    vt.ProcessBlock("\x1bM");
    EXPECT_EQ(ScreenText(Buffer(), 4, 7), "r4||r5|r6");
    EXPECT_EQ(RowText(Buffer(), 11), "r11");
    // Index at the region's bottom scrolls the region up: rows 5..10 held blank and r5..r9, and
    // now hold r5..r9 and a blank, while row 11 is again untouched.
    vt.ProcessBlock("\x1b[10;1H\x1b"
                    "D");
    EXPECT_EQ(ScreenText(Buffer(), 9, 11), "r9||r11");
    vt.ProcessBlock("\x1b[r");
    EXPECT_FALSE(Buffer().RegionActive());
    vt.ProcessBlock("\x1b[0;99r");
    EXPECT_FALSE(Buffer().RegionActive()) << "clamped to the full screen";
    vt.ProcessBlock("\x1b[9;3r");
    EXPECT_FALSE(Buffer().RegionActive()) << "top below bottom is ignored";
}

TEST_F(VT100, GraphicRenditionAndColours)
{
    // One character per SGR run. A is bold with fore 0x80 and back 0x800000, and B comes after a
    // full reset. C has underline, blink, reverse and invisible, and D has them cleared by 24, 25,
    // 27 and 28. E takes 37 and 40, while 9, 38 and 2 add no attribute.
    vt.ProcessBlock("\x1b[1;31;44mA\x1b[mB\x1b[4;5;7;8mC\x1b[22;24;25;27;28mD\x1b[37;40;9;38;2mE");
    EXPECT_EQ(Buffer().GetLineAttrPtr(1)[0], kIpAttrBold);
    EXPECT_EQ(Buffer().GetLineForeColorPtr(1)[0], 0x80u);
    EXPECT_EQ(Buffer().GetLineBackColorPtr(1)[0], 0x800000u);
    EXPECT_EQ(Buffer().GetLineAttrPtr(1)[1], 0);
    EXPECT_EQ(Buffer().GetLineForeColorPtr(1)[1], kIpSilver);
    EXPECT_EQ(Buffer().GetLineBackColorPtr(1)[1], kIpBlack);
    EXPECT_EQ(Buffer().GetLineAttrPtr(1)[2],
              kIpAttrUnderline | kIpAttrBlink | kIpAttrReverse | kIpAttrInvisible);
    EXPECT_EQ(Buffer().GetLineAttrPtr(1)[3], 0);
    EXPECT_EQ(Buffer().GetLineForeColorPtr(1)[4], 0xC0C0C0u);
    EXPECT_EQ(Buffer().GetLineAttrPtr(1)[4], 0);
    // The foreground stays at what 37 set for E, 0xC0C0C0, after being asked for code 38.
    vt.SelectForeColor(38);
    vt.SelectBackColor(36);
    EXPECT_EQ(Buffer().ForeColor(), 0xC0C0C0u);
    EXPECT_EQ(Buffer().BackColor(), 0u);

    // Restoring before any save gives the default rendition, not black on black.
    vt.ProcessBlock("\x1b[1;31;44m\x1b"
                    "8F");
    // 'F' lands at (1,1) because the restore also homed the cursor, overwriting 'A' in the default
    // rendition.
    EXPECT_EQ(Buffer().GetLineAttrPtr(1)[0], 0);
    EXPECT_EQ(Buffer().GetLineForeColorPtr(1)[0], kIpSilver);
    EXPECT_EQ(Buffer().GetLineBackColorPtr(1)[0], kIpBlack);
    EXPECT_EQ(RowText(Buffer(), 1), "FBCDE");
}

TEST_F(VT100, CharacterSets)
{
    // G1 is designated line drawing. SO and SI switch which set stamps the next cells, and
    // designating G0 as A and then B changes the set of the following character, giving set values
    // 0, 2, 2, 0, 1, 0 across "aqxqqq".
    vt.ProcessBlock("\x1b)0a\x0eqx\x0fq\x1b(Aq\x1b(Bq");
    const uint8_t* sets = Buffer().GetLineCharSetPtr(1);
    EXPECT_EQ(RowText(Buffer(), 1), "aqxqqq");
    EXPECT_EQ(std::vector<uint8_t>(sets, sets + 6), (std::vector<uint8_t>{0, 2, 2, 0, 1, 0}));
    EXPECT_EQ(vt.G1Set(), kIpCharSetLineDraw);

    // Designating G1 while shifted out takes effect at once: the 'q' after SO is stored in ROM2,
    // and after ESC ) B the buffer's current set is already US ASCII.
    vt.ProcessBlock("\x1b)1\x1b)2\x0eq\x1b)B\x1b(0");
    EXPECT_EQ(Buffer().GetLineCharSetPtr(1)[6], kIpCharSetROM2);
    EXPECT_EQ(Buffer().CharSet(), kIpCharSetUSASCII) << "G1 changed while active";
    EXPECT_EQ(vt.G0Set(), kIpCharSetLineDraw);

    TIpVT100Emulator vt52;
    // In VT52 mode ESC F stamps line drawing even though G1 holds A, and ESC G goes back to US
    // ASCII.
    vt52.ProcessBlock("\x1b)A\x1b[?2l\x1b"
                      "Fq\x1bGq");
    EXPECT_FALSE(vt52.AnsiMode());
    EXPECT_EQ(vt52.Buffer().GetLineCharSetPtr(1)[0], kIpCharSetLineDraw) << "line drawing whatever G1 holds";
    EXPECT_EQ(vt52.Buffer().GetLineCharSetPtr(1)[1], kIpCharSetUSASCII);
}

TEST_F(VT100, HighBytes)
{
    // By default these high bytes are stored as line-drawing cells while the buffer's current set
    // stays US ASCII; with DisplayUpperASCII a byte is stored as it is, in US ASCII.
    vt.ProcessBlock("\xC4\xE9\xB3");
    EXPECT_EQ(RowText(Buffer(), 1), "qx");
    EXPECT_EQ(Buffer().GetLineCharSetPtr(1)[0], kIpCharSetLineDraw);
    EXPECT_EQ(Buffer().CharSet(), kIpCharSetUSASCII);
    vt.SetDisplayUpperASCII(true);
    vt.ProcessBlock("\xC4");
    EXPECT_EQ(Buffer().GetLineCharPtr(1)[2], 0xC4);
    EXPECT_EQ(Buffer().GetLineCharSetPtr(1)[2], kIpCharSetUSASCII);
}

TEST_F(VT100, AlignmentAndLineAttributes)
{
    Buffer().SetBlankChar('.');
    // The alignment pattern fills the screen with 'E' without changing the buffer's blank
    // character.
    vt.ProcessBlock("\x1b#8");
    EXPECT_EQ(RowText(Buffer(), 24), std::string(80, 'E'));
    EXPECT_EQ(Buffer().BlankChar(), '.');

    // In origin mode with region 5..10, rows 2, 3 and 4 are screen rows 6, 7 and 8; #6, #3 and #4
    // store 3, 1 and 2 there and invalidate each row once.
    vt.ProcessBlock("\x1b[5;10r\x1b[?6h\x1b[2;1H\x1b#6\x1b[3;1H\x1b#3\x1b[4;1H\x1b#4");
    EXPECT_EQ(vt.LineAttrs().GetAttr(6), 3) << "the absolute row in origin mode";
    EXPECT_EQ(vt.LineAttrs().GetAttr(7), 1);
    EXPECT_EQ(vt.LineAttrs().GetAttr(8), 2);
    EXPECT_EQ(terminal.invalidRows, (std::vector<int32_t>{6, 7, 8}));
    // #5 returns the row to single size, value 0.
    vt.ProcessBlock("\x1b[4;1H\x1b#5");
    EXPECT_EQ(vt.LineAttrs().GetAttr(8), 0);
    vt.ProcessBlock("\x1b[2;1H\x1b[M"); // line attributes move with the text
    // Deleting screen row 6 pulls row 7's value 1 up to 6 and row 8's 0 up to 7.
    EXPECT_EQ(vt.LineAttrs().GetAttr(6), 1);
    EXPECT_EQ(vt.LineAttrs().GetAttr(7), 0);
    vt.ClearAll(); // a blank screen has no double-size rows left over
    EXPECT_EQ(vt.LineAttrs().GetAttr(6), 0);
}

TEST_F(VT100, OnlyTheKeypadSequencesSwitchTheKeypad)
{
    vt.ProcessBlock("\x1b[?999h"); // no such DEC mode
    EXPECT_FALSE(vt.KeypadApp());
    vt.ProcessBlock("\x1b=");
    EXPECT_TRUE(vt.KeypadApp());
    vt.ProcessBlock("\x1b[?999l");
    EXPECT_TRUE(vt.KeypadApp());
    vt.ProcessBlock("\x1b>");
    EXPECT_FALSE(vt.KeypadApp());
}

TEST_F(VT100, ResetRestoresModesAndRepaintsEverything)
{
    // The switch to 132 columns asks the terminal for 132, the first entry in terminal.columns.
    vt.ProcessBlock("\x1b[?3h");
    EXPECT_EQ(Buffer().ColCount(), 132);
    // Sets application cursor keys and keypad, reverse screen, origin mode, no auto wrap, new-line
    // and insert modes, G1 line drawing shifted out, a double-width row 1, and LEDs 1 and 3, which
    // read back as 5.
    vt.ProcessBlock("\x1b[?1h\x1b=\x1b[?5h\x1b[?6h\x1b[?7l\x1b[20h\x1b[4h\x1b)0\x0e\x1b#6\x1b[1;3q");
    EXPECT_TRUE(vt.CursorKeysApp());
    EXPECT_TRUE(vt.KeypadApp());
    EXPECT_TRUE(vt.ScreenReverse());
    EXPECT_TRUE(vt.FullRepaint());
    EXPECT_FALSE(Buffer().AbsoluteAddressing());
    EXPECT_FALSE(Buffer().AutoWrap());
    EXPECT_TRUE(Buffer().NewLineMode());
    EXPECT_TRUE(Buffer().InsertMode());
    EXPECT_EQ(vt.LEDs(), 5);
    vt.ClearDamage();
    // ESC c undoes all of that except the LEDs, asks the terminal for 80 columns again and damages
    // the whole screen; Right is only required to reach at least 80.
    vt.ProcessBlock("\x1b"
                    "c");
    EXPECT_EQ(terminal.columns, (std::vector<int32_t>{132, 80}));
    EXPECT_EQ(Buffer().ColCount(), 80);
    EXPECT_FALSE(vt.CursorKeysApp() || vt.KeypadApp() || vt.ScreenReverse() || vt.ShiftOut() ||
                 vt.OriginMode());
    EXPECT_TRUE(vt.FullRepaint());
    EXPECT_TRUE(Buffer().AbsoluteAddressing() && Buffer().AutoWrap());
    EXPECT_FALSE(Buffer().NewLineMode() || Buffer().InsertMode());
    EXPECT_EQ(vt.G1Set(), 0);
    EXPECT_EQ(vt.LEDs(), 5) << "the lamps stay";
    EXPECT_EQ(vt.LineAttrs().GetAttr(1), 0) << "double-size lines are cleared";
    ASSERT_TRUE(vt.Damage().Cells);
    const TIpRect& rect = vt.Damage().Rect;
    EXPECT_EQ(rect.Left, 1);
    EXPECT_EQ(rect.Top, 1);
    EXPECT_GE(rect.Right, 80);
    EXPECT_EQ(rect.Bottom, 24);
    // CSI 0q turns every LED off.
    vt.ProcessBlock("\x1b[0q");
    EXPECT_EQ(vt.LEDs(), 0);
    // With 80 columns already in force, neither CSI 61 " p nor ?3l asks the terminal for a new
    // width.
    vt.ProcessBlock("\x1b[61\"p\x1b[?3l");
    EXPECT_EQ(terminal.columns.size(), 2u) << "80 columns already";
}

TEST_F(VT100, ModesAndTabs)
{
    // New-line mode makes LF also return to column 1, so B lands under A.
    vt.ProcessBlock("\x1b[20hA\nB");
    EXPECT_EQ(ScreenText(Buffer(), 1, 2), "A|B");
    // ESC H sets a stop at column 5, which catches the tab from column 1.
    vt.ProcessBlock("\x1b[20l\x1b[1;5H\x1bH\x1b[1;1H\t");
    EXPECT_EQ(Buffer().CursorCol(), 5);
    // CSI g clears the stop under the cursor, at 5 after that tab, so the next tab reaches the
    // default 9; CSI 3g clears every stop and the tab runs to column 80.
    vt.ProcessBlock("\x1b[g\x1b[1;1H\t");
    EXPECT_EQ(Buffer().CursorCol(), 9);
    vt.ProcessBlock("\x1b[3g\x1b[1;1H\t");
    EXPECT_EQ(Buffer().CursorCol(), 80);
    vt.ProcessBlock("\x1b[?4h\x1b[?9h\x1b[?8l\x1b[7h");
    EXPECT_TRUE(vt.SmoothScroll());
    EXPECT_TRUE(vt.Interlace());
    EXPECT_FALSE(vt.AutoRepeat());
}

TEST_F(VT100, TabStopsCoverTheWholeLineIn132Columns)
{
    // In 132 columns the default stops continue past 80, so a tab from 80 stops at 81. A stop set
    // at column 100 survives a switch to 80 columns and back, while CSI 3g given at 80 columns
    // also clears the stops beyond 80. ESC c restores them all, so a tab from 120 reaches 121.
    const std::vector<CursorCase> cases = {
        {"every 8 columns past column 80", "\x1b[?3h\x1b[1;80H\t", 1, 81},
        {"stops set at 132 columns come back with them",
         "\x1b[?3h\x1b[3g\x1b[1;100H\x1bH\x1b[?3l\x1b[?3h\x1b[1;1H\t", 1, 100},
        {"clearing all stops clears the hidden ones too", "\x1b[3g\x1b[?3h\x1b[1;1H\t", 1, 132},
        {"a reset brings every stop back",
         "\x1b[3g\x1b"
         "c\x1b[?3h\x1b[1;120H\t",
         1, 121},
    };
    ExpectCursorAfter(cases);
    // A 200-column window keeps the pattern of stops at 1 + 8k, so from 140 the next stop is 145.
    Buffer().tbSetColCount(200); // a window wider than any VT100 line
    vt.ProcessBlock("\x1b[1;140H\t");
    EXPECT_EQ(Buffer().CursorCol(), 145);
}

TEST_F(VT100, SetAndResetModeTakeSeveralParameters)
{
    // Each parameter of one SM or RM is applied in turn: ?6;5;3 sets origin mode, reverse screen
    // and 132 columns, and 4;20 sets insert and new-line modes, in both the emulator and the
    // buffer.
    vt.ProcessBlock("\x1b[?6;5;3h\x1b[4;20h");
    EXPECT_TRUE(vt.OriginMode() && vt.ScreenReverse() && vt.Columns132());
    EXPECT_FALSE(Buffer().AbsoluteAddressing());
    EXPECT_EQ(Buffer().ColCount(), 132);
    EXPECT_TRUE(vt.InsertMode() && vt.NewLineMode());
    EXPECT_TRUE(Buffer().InsertMode() && Buffer().NewLineMode());

    vt.ProcessBlock("\x1b[?6;5;3l\x1b[4;20l");
    EXPECT_FALSE(vt.OriginMode() || vt.ScreenReverse() || vt.Columns132());
    EXPECT_TRUE(Buffer().AbsoluteAddressing());
    EXPECT_EQ(Buffer().ColCount(), 80);
    EXPECT_FALSE(Buffer().InsertMode() || Buffer().NewLineMode());

    vt.ProcessBlock("\x1b[?;7;99l\x1b[;4h"); // empty and unknown parameters are passed over
    EXPECT_FALSE(Buffer().AutoWrap());
    EXPECT_TRUE(Buffer().InsertMode());

    vt.ProcessBlock("\x1b[5;5H\x1b[?7;2l\x1b"
                    "A"); // VT52 among others: ESC A is cursor up there
    EXPECT_FALSE(vt.AnsiMode());
    EXPECT_EQ(Cursor(), std::make_pair(4, 5));
}

// Double-width and double-height rows show their characters twice as wide, so they hold half the
// columns: the cursor, tabs, addressing and wrapping stop at the middle of the screen.
TEST_F(VT100, DoubleSizeRowsHoldHalfTheColumns)
{
    struct Case
    {
        const char* name;
        std::string bytes;
        int32_t row;
        std::string rowText;
        int32_t cursorRow, cursorCol;
    };
    const std::string abc = "abcdefghijklmnopqrstuvwxyz0123456789ABCD"; // 40 characters
    // A double-width row holds 40 columns. 45 characters fill it, wrap and leave 5 on row 2 with
    // the cursor at 6. 40 characters fill it exactly and leave the cursor at 40 with the wrap
    // pending. Addressing, cursor right, tabs and moves onto such a row stop at 40, or 66 in 132
    // columns. Deleting 5 at column 1 shifts columns 6..40 left and blanks 36..40, while hidden
    // columns 41..80 keep their 'x'. Inserting 2 drops the last two of the 40 visible characters.
    const std::vector<Case> cases = {
        {"text wraps at the middle", "\x1b#6" + std::string(45, 'w'), 2, "wwwww", 2, 6},
        {"the last column waits for a wrap", "\x1b#3" + std::string(40, 'w'), 1, std::string(40, 'w'), 1, 40},
        {"addressing", "\x1b#4\x1b[1;60H", 1, "", 1, 40},
        {"cursor right", "\x1b#6\x1b[99C", 1, "", 1, 40},
        {"tab past the last stop", "\x1b#6\x1b[1;33H\tx", 1, std::string(39, ' ') + "x", 1, 40},
        {"the cursor comes into a row made double width", "\x1b[1;60H\x1b#6", 1, "", 1, 40},
        {"moving down onto a double-width row", "\x1b[2;1H\x1b#6\x1b[1;60H\x1b[B", 2, "", 2, 40},
        {"132 columns give 66", "\x1b[?3h\x1b#6\x1b[1;99H", 1, "", 1, 66},
        {"restoring keeps the saved column on a normal row",
         "\x1b[1;60H\x1b"
         "7\x1b[2;1H\x1b#6\x1b"
         "8",
         1, "", 1, 60},
        {"the right half comes back when the row is single width again",
         std::string(80, 'x') + "\x1b[1;1H\x1b#6\x1b#5", 1, std::string(80, 'x'), 1, 1},
        {"deleting brings in blanks, not the hidden half",
         std::string(80, 'x') + "\x1b[1;1H\x1b#6" + abc + "\x1b[1;1H\x1b[5P\x1b#5", 1,
         abc.substr(5) + "     " + std::string(40, 'x'), 1, 1},
        {"inserting pushes cells out for good and leaves the hidden half",
         std::string(80, 'x') + "\x1b[1;1H\x1b#6" + abc + "\x1b[1;1H\x1b[2@\x1b#5", 1,
         "  " + abc.substr(0, 38) + std::string(40, 'x'), 1, 1},
        {"insert mode likewise",
         std::string(80, 'x') + "\x1b[1;1H\x1b#6" + abc + "\x1b[1;1H\x1b[4h--\x1b[4l\x1b#5", 1,
         "--" + abc.substr(0, 38) + std::string(40, 'x'), 1, 3},
        {"deleting a line brings a double-width row under the cursor", "\x1b[6;1H\x1b#6\x1b[5;70H\x1b[M", 5,
         "", 5, 40},
    };
    for (const Case& c : cases) {
        TIpVT100Emulator fresh;
        fresh.ProcessBlock(c.bytes);
        EXPECT_EQ(RowText(fresh.Buffer(), c.row), c.rowText) << c.name;
        EXPECT_EQ(fresh.Buffer().CursorScreenRow(), c.cursorRow) << c.name;
        EXPECT_EQ(fresh.Buffer().CursorCol(), c.cursorCol) << c.name;
    }
}

// A buffer cut below the screen's height drops the cursor's row; the first row left, where the
// cursor goes, may be double width.
TEST_F(VT100, ACutBufferBringsTheCursorIntoTheColumnsOfItsNewRow)
{
    // Row 2 is made double width and the cursor put at (1, 70). Cutting the buffer to 23 rows,
    // fewer than the screen, drops row 1, so the double-width row becomes screen row 1 and the
    // cursor clamps to its 40 columns.
    vt.ProcessBlock("\x1b[2;1H\x1b#6\x1b[1;70H");
    Buffer().tbSetSVRowCount(23);
    EXPECT_EQ(Buffer().CursorScreenRow(), 1);
    EXPECT_EQ(Buffer().LineColCount(1), 40);
    EXPECT_EQ(Buffer().CursorCol(), 40);
}

TEST_F(VT100, ColumnSwitchMakesEveryRowSingleWidth)
{
    // ?3h makes row 3 single width again, so after the switch it holds 100 characters of the
    // 132-column line.
    vt.ProcessBlock("\x1b[3;1H\x1b#6\x1b[?3h\x1b[3;1H" + std::string(100, 'w'));
    EXPECT_EQ(vt.LineAttrs().GetAttr(3), 0);
    EXPECT_EQ(Buffer().LineColCount(3), 132);
    EXPECT_EQ(RowText(Buffer(), 3), std::string(100, 'w')) << "the row holds its 132-column text";
    // Going back to 80 columns also clears the #3 just set, and the row keeps its first 80
    // characters.
    vt.ProcessBlock("\x1b[3;1H\x1b#3\x1b[?3l");
    EXPECT_EQ(vt.LineAttrs().GetAttr(3), 0);
    EXPECT_EQ(RowText(Buffer(), 3), std::string(80, 'w')) << "the text stays";
}

TEST_F(VT100, RepliesGoOnlyToTheMasterTerminal)
{
    // Without master status, requests for status, identity, answerback and parameters send
    // nothing, but CSI 3;4H still moves the cursor, which the later report gives as 3;4.
    vt.ProcessBlock("\x1b[3;4H\x1b[6n\x1b[5n\x1b[c\x05\x1b[x\x1b[1x");
    EXPECT_EQ(terminal.replies.written, "");
    terminal.master = true;
    vt.SetAnswerback("Tarnlink");
    // With master status each request is answered in order: the cursor report, status 0, the
    // identity for CSI c and ESC Z, the answerback for ENQ, parameter reports 2 and 3 for CSI x
    // and CSI 1x, nothing for CSI 2;2x, and the identity again for CSI 0c.
    vt.ProcessBlock("\x1b[6n\x1b[5n\x1b[c\x1bZ\x05\x1b[x\x1b[1x\x1b[2;2x\x1b[0c");
    EXPECT_EQ(terminal.replies.written, "\x1b[3;4R\x1b[0n\x1b[?1;0c\x1b[?1;0c"
                                        "Tarnlink\x1b[2;1;1;120;120;1;0x\x1b[3;1;1;120;120;1;0x"
                                        "\x1b[?1;0c");
    terminal.replies.written.clear();
    // In VT52 mode ESC Z gets the VT52 identify reply instead.
    vt.ProcessBlock("\x1b[?2l\x1bZ");
    EXPECT_EQ(terminal.replies.written, "\x1b/Z");
}

TEST_F(VT100, BellAndCursorNotification)
{
    // Each BEL beeps once; writing 'x' moves the cursor, which the terminal is told of, and
    // damages the screen.
    vt.ProcessBlock("\x07x\x07");
    EXPECT_EQ(bell.beeps, 2);
    EXPECT_GT(terminal.cursorMoves, 0);
    EXPECT_TRUE(vt.Damage().Any());
}

TEST_F(VT100, KeysFollowTheModes)
{
    terminal.connected = true;
    const uint16_t left = 0x25, numpad5 = 0x65, f1 = 0x70, enterKeypad = 0x2B, back = 0x08;
    // In the default modes the cursor keys send CSI forms and the keypad sends digits. F1 sends
    // ESC O P, and Backspace sends DEL while Shift with it sends BS. Code 0x0D with Shift sends LF
    // and keypad Enter sends CR. A key with no DEC meaning sends nothing and keeps its code, and
    // Alt with left sends nothing.
    EXPECT_EQ(Key(left), "\x1b[D");
    EXPECT_EQ(lastKey, 0);
    EXPECT_EQ(Key(numpad5), "5");
    EXPECT_EQ(Key(f1), "\x1bOP");
    EXPECT_EQ(Key(back), "\x7f");
    EXPECT_EQ(Key(back, kIpShift), "\x08");
    EXPECT_EQ(Key(0x0D, kIpShift), "\x0a");
    EXPECT_EQ(Key(0x6E, kIpCtrl), ",");
    EXPECT_EQ(Key(0x20, kIpCtrl), std::string(1, '\0'));
    EXPECT_EQ(Key(enterKeypad), "\x0d");
    EXPECT_EQ(Key('A'), "") << "no DEC key: left to the terminal";
    EXPECT_EQ(lastKey, 'A');
    EXPECT_EQ(Key(0x25, kIpAlt), "");
    // Application cursor keys and keypad switch to SS3 forms: ESC O D for left, ESC O u for keypad
    // 5, ESC O M for keypad Enter.
    vt.ProcessBlock("\x1b[?1h\x1b=");
    EXPECT_EQ(Key(left), "\x1bOD");
    EXPECT_EQ(Key(numpad5), "\x1bOu");
    EXPECT_EQ(Key(enterKeypad), "\x1bOM");
    // In VT52 mode left becomes ESC D and application keypad 5 becomes ESC ? u.
    vt.ProcessBlock("\x1b[?2l");
    EXPECT_EQ(Key(left), "\x1b"
                         "D");
    EXPECT_EQ(Key(numpad5), "\x1b?u");
    // ESC > returns the keypad to digits; after ESC < restores ANSI mode, new-line mode makes
    // keypad Enter send CR LF.
    vt.ProcessBlock("\x1b>");
    EXPECT_EQ(Key(numpad5), "5");
    vt.ProcessBlock("\x1b<\x1b[20h");
    EXPECT_EQ(Key(enterKeypad), "\x0d\x0a");
}

TEST_F(VT100, AutoRepeatNumLockAndEcho)
{
    terminal.connected = true;
    // A key flagged as repeated is sent while auto repeat is on; after ?8l it is dropped and its
    // code cleared.
    EXPECT_EQ(Key(0x25 | kIpKeyRepeated), "\x1b[D");
    vt.ProcessBlock("\x1b[?8l");
    EXPECT_EQ(Key(0x25 | kIpKeyRepeated), "");
    EXPECT_EQ(lastKey, 0) << "swallowed";
    // Num Lock sends ESC O P and toggles the keyboard lamp once.
    EXPECT_EQ(Key(kIpVkNumLock), "\x1bOP");
    EXPECT_EQ(lamp.toggles, 1);

    // In half duplex, typed characters are also written to the screen, so 'h' and 'i' appear on
    // row 1.
    terminal.halfDuplex = true;
    uint8_t ch = 'h';
    vt.KeyPress(ch);
    ch = 'i';
    vt.KeyPress(ch);
    Key(0x26); // the ESC of a cursor key is not echoed, and so neither is the rest
    EXPECT_EQ(RowText(Buffer(), 1), "hi");
    EXPECT_EQ(terminal.host.written, "\x1b[A");
    ch = '\r';
    terminal.host.written.clear();
    // With new-line mode on, Return sends CR LF, and the echo moves the cursor to the start of row
    // 2.
    vt.ProcessBlock("\x1b[20h");
    vt.KeyPress(ch);
    EXPECT_EQ(terminal.host.written, "\r\n");
    EXPECT_EQ(Cursor(), (std::pair<int32_t, int32_t>{2, 1}));

    terminal.connected = false;
    terminal.host.written.clear();
    vt.KeyPress(ch);
    EXPECT_EQ(terminal.host.written, "") << "no connection: nothing goes out";
    TIpVT100Emulator detached;
    detached.KeyPress(ch); // no terminal: nothing at all
    EXPECT_EQ(detached.Buffer().CursorRow(), 1);
}

TEST(TTYEmulator, PlainTeletype)
{
    TIpTTYEmulator tty;
    FakeBell bell;
    tty.SetBell(&bell);
    EXPECT_EQ(tty.TelnetTermType(), "dumb");
    // Backspace moves left so 'c' overwrites 'b', and the tab reaches column 9 past six blanks.
    // ESC and 0x01 are dropped, which leaves "[2J" as plain text, BEL beeps, and the high byte is
    // stored as it is.
    tty.ProcessBlock("ab\bc\tX\r\nY\x1b[2J\x07\x01\xE9");
    EXPECT_EQ(RowText(tty.Buffer(), 1), "ac      X");
    EXPECT_EQ(RowText(tty.Buffer(), 2), std::string("Y[2J\xE9"));
    EXPECT_EQ(bell.beeps, 1);
    FakeTerminal terminal;
    terminal.connected = true;
    tty.SetTerminal(&terminal);
    uint8_t ch = 0x08;
    // The TTY sends DEL for a backspace byte.
    tty.KeyPress(ch);
    EXPECT_EQ(terminal.host.written, "\x7f");
    tty.ClearAll();
    EXPECT_EQ(RowText(tty.Buffer(), 1), "");
    EXPECT_TRUE(tty.Damage().Any());
    EXPECT_EQ(TIpVT100Emulator().TelnetTermType(), "vt100");
}

TEST_F(VT100, BlinkRunsFollowTheBlinkingCells)
{
    // A run gives a row and its first and last blinking columns: ten blinking 'X' after "ab" fill
    // columns 3..12 of row 1.
    vt.ProcessBlock("ab\x1b[5m" + std::string(10, 'X') + "\x1b[25mcd");
    ASSERT_TRUE(vt.HasBlinking());
    EXPECT_EQ(vt.BlinkRuns(), (std::vector<TIpBlinkRun>{{1, 3, 12}}));
    // Blinking "XYZ" from (3,79) wraps after 'Y', so it forms two runs: 79..80 on row 3 and column
    // 1 of row 4.
    vt.ProcessBlock("\x1b[3;79H\x1b[5mXYZ\x1b[m");
    EXPECT_EQ(vt.BlinkRuns(), (std::vector<TIpBlinkRun>{{1, 3, 12}, {3, 79, 80}, {4, 1, 1}}));
    Buffer().tbSetColCount(40); // no run may name a column that is gone
    EXPECT_EQ(vt.BlinkRuns(), (std::vector<TIpBlinkRun>{{1, 3, 12}, {4, 1, 1}}));
    terminal.firstRow = 2; // the window shows another page
    // Only rows from the first displayed row on are reported, so row 1's run drops out.
    EXPECT_EQ(vt.BlinkRuns(), (std::vector<TIpBlinkRun>{{4, 1, 1}}));
    // ED 2 leaves no blinking on the screen, but the runs moved 24 rows back with the old screen:
    // row 4 becomes row -20, reported once the window starts at -22.
    vt.ProcessBlock("\x1b[2J");
    EXPECT_FALSE(vt.HasBlinking());
    terminal.firstRow = -22; // the erased screen, now in the scroll-back, still blinks there
    EXPECT_EQ(vt.BlinkRuns(), (std::vector<TIpBlinkRun>{{-20, 1, 1}}));
    terminal.firstRow = 1;
    vt.ProcessBlock("\x1b[5m\x1b[24;37H\x1b[K\x1b[m"); // erased cells take the blinking attribute
    // In 40 columns the erase from column 37 covers columns 37..40, all taking the blink
    // attribute.
    EXPECT_EQ(vt.BlinkRuns(), (std::vector<TIpBlinkRun>{{24, 37, 40}}));
}

TEST_F(VT100, NewScrollRegionDropsAPendingWrap)
{
    // 80 'a' leave a wrap pending at (1, 80); setting the region homes the cursor and drops the
    // wrap, so 'x' lands at (5, 1) instead of starting row 6.
    vt.ProcessBlock(std::string(80, 'a') + "\x1b[5;10rx");
    EXPECT_EQ(RowText(Buffer(), 5), "x");
    EXPECT_EQ(RowText(Buffer(), 6), "");
}
