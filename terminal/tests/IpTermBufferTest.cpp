/*
 * Exercises TIpTerminalBuffer directly: a grid of screen rows 1..RowCount with scroll-back rows
 * numbered zero and below. The tests cover cursor addressing and clamping, deferred wrap,
 * scrolling inside and outside a scroll region, erasing, line and character editing, tab stops,
 * resizing, damage tracking and the cursor and scroll callbacks. Text goes in one byte at a time
 * through the local Write helper, and rows are read back with RowText and ScreenText. The
 * expectations show trailing blanks dropped and ScreenText joining rows with '|'. The ScreenBuffer
 * fixture labels every screen row so a test can see where each row ended up.
 */
#include "terminal/IpTermBuffer.h"
#include "terminal/IpUtils.h"
#include "terminal/tests/TerminalTestSupport.h"

#include <gtest/gtest.h>

namespace {

// Sends each byte separately through WriteChar, so these tests cover the per-character path;
// WriteCharsMatchesWriteChar checks the bulk path against it. The cast keeps bytes above 0x7F from
// going in as negative values.
void Write(TIpTerminalBuffer& buffer, std::string_view text)
{
    for (char c : text)
        buffer.WriteChar(static_cast<uint8_t>(c));
}

// A buffer whose screen rows 1..24 start with "r1", "r2", ...
class ScreenBuffer : public ::testing::Test
{
protected:
    // Labels screen row n with "rn" at column 1, so after a scroll, erase or edit a test can tell
    // which original row sits where; no label is long enough to wrap, so nothing scrolls while
    // labelling.
    void SetUp() override
    {
        for (int32_t row = 1; row <= 24; ++row) {
            buffer.SetCursorPosition(row, 1);
            Write(buffer, "r" + std::to_string(row));
        }
        // Drops the damage left by construction and labelling, so any damage a test sees comes
        // from its own calls.
        buffer.ClearDamage();
    }
    TIpTerminalBuffer buffer;
};

} // namespace

TEST(TerminalBuffer, StartsHomeWithDefaults)
{
    TIpTerminalBuffer buffer;
    EXPECT_EQ(buffer.ColCount(), 80);
    EXPECT_EQ(buffer.RowCount(), 24);
    // SVRowCount counts screen and scroll-back together: 200 rows reach from -175 up to 24 (176
    // scroll-back rows -175..0 plus 24 screen rows), which is why -175 is addressable while -176
    // and 25 give nullptr.
    EXPECT_EQ(buffer.SVRowCount(), 200);
    EXPECT_EQ(buffer.CursorRow(), 1);
    EXPECT_EQ(buffer.CursorCol(), 1);
    TIpDamage damage = buffer.Damage();
    EXPECT_TRUE(damage.CursorMoved);
    ASSERT_TRUE(damage.Cells);
    // A new buffer reports the whole 80x24 screen as damaged; TIpRect reads as Left, Top, Right,
    // Bottom, as ChangedAreaIsOneBoundingRectangle shows.
    EXPECT_EQ(damage.Rect, (TIpRect{1, 1, 80, 24}));
    EXPECT_TRUE(buffer.Damage().CursorMoved) << "reading changes nothing";
    buffer.ClearDamage();
    EXPECT_FALSE(buffer.Damage().Any());
    EXPECT_EQ(buffer.GetLineForeColorPtr(-175)[0], kIpSilver);
    EXPECT_EQ(buffer.GetLineCharPtr(-176), nullptr);
    EXPECT_EQ(buffer.GetLineCharPtr(25), nullptr);
    // Default stops fall every 8 columns from column 1 (1, 9, ..., 73); column 80 is not one,
    // though a tab past the last stop still lands there.
    for (int32_t col : {1, 9, 17, 73})
        EXPECT_TRUE(buffer.IsHorzTab(col));
    EXPECT_FALSE(buffer.IsHorzTab(80));
}

// GetLineCells returns the five per-cell planes of one row in a single call; each pointer must
// equal the single-plane getter's for that row, and out-of-range rows must fail exactly where
// GetLineCharPtr gives nullptr.
TEST(TerminalBuffer, LineCellsAreEachPlanesRow)
{
    TIpTerminalBuffer buffer;
    buffer.SetForeColor(0x80);
    Write(buffer, "cells");
    for (int32_t row : {-176, -175, 1, 2, 24, 25}) {
        TIpLineCells cells;
        const bool found = buffer.GetLineCells(row, cells);
        EXPECT_EQ(found, buffer.GetLineCharPtr(row) != nullptr) << row;
        if (!found)
            continue;
        EXPECT_EQ(cells.Chars, buffer.GetLineCharPtr(row)) << row;
        EXPECT_EQ(cells.CharSets, buffer.GetLineCharSetPtr(row)) << row;
        EXPECT_EQ(cells.Attrs, buffer.GetLineAttrPtr(row)) << row;
        EXPECT_EQ(cells.ForeColors, buffer.GetLineForeColorPtr(row)) << row;
        EXPECT_EQ(cells.BackColors, buffer.GetLineBackColorPtr(row)) << row;
    }
    TIpLineCells first;
    ASSERT_TRUE(buffer.GetLineCells(1, first));
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(first.Chars), 5), "cells");
    // Only the five written cells take the colour set before writing: index 4 is the final 's',
    // and index 5 is an untouched cell still in kIpSilver.
    EXPECT_EQ(first.ForeColors[4], 0x80u);
    EXPECT_EQ(first.ForeColors[5], kIpSilver);
}

// Writing into column 80 leaves the cursor there with a wrap pending; the wrap happens only when
// the next character arrives, so the 81st character lands at row 2, column 1.
TEST(TerminalBuffer, DeferredWrap)
{
    TIpTerminalBuffer buffer;
    Write(buffer, std::string(80, 'a'));
    EXPECT_EQ(buffer.CursorCol(), 80);
    EXPECT_TRUE(buffer.WrapPending());
    Write(buffer, "b");
    EXPECT_EQ(RowText(buffer, 2), "b");

    buffer.SetCursorPosition(5, 1);
    Write(buffer, std::string(80, 'c'));
    buffer.CarriageReturn(); // clears the pending wrap
    Write(buffer, "d");
    // The carriage return dropped the pending wrap, so 'd' overwrote column 1 of the same row
    // instead of starting row 6.
    EXPECT_EQ(RowText(buffer, 5), "d" + std::string(79, 'c'));
    EXPECT_EQ(buffer.CursorRow(), 5);

    // With auto wrap off, every character after the 80th overwrites column 80: 80 'e' then 'f'
    // leave 79 'e' followed by 'f', and row 8 stays empty.
    buffer.SetAutoWrap(false);
    buffer.SetCursorPosition(7, 1);
    Write(buffer, std::string(80, 'e') + "f");
    EXPECT_EQ(RowText(buffer, 7), std::string(79, 'e') + "f");
    EXPECT_EQ(RowText(buffer, 8), "");
}

// 'x' fills column 80 of row 24 and sets the pending wrap. 'y' then wraps and scrolls the whole
// screen up, so "r1" goes into the scroll-back at row 0 and the old row 24 becomes row 23: "r24",
// 76 blanks for columns 4..79, then 'x'.
TEST_F(ScreenBuffer, WritingAtTheBottomRightScrollsIntoTheScrollBack)
{
    buffer.SetCursorPosition(24, 80);
    Write(buffer, "xy");
    EXPECT_EQ(RowText(buffer, 0), "r1");
    EXPECT_EQ(RowText(buffer, 23), "r24" + std::string(76, ' ') + "x");
    EXPECT_EQ(RowText(buffer, 24), "y");
    EXPECT_EQ(buffer.CursorRow(), 24);
    EXPECT_EQ(buffer.CursorCol(), 2);
}

// With no region, LineFeed at row 24 scrolls the whole screen into the scroll-back and keeps
// column 5, since it does not return the carriage; afterwards screen row n holds "r(n+1)" and row
// 24 is blank.
TEST_F(ScreenBuffer, LineFeedScrollsTheScreenOrOnlyTheRegion)
{
    buffer.SetCursorPosition(24, 5);
    buffer.LineFeed();
    EXPECT_EQ(RowText(buffer, 0), "r1");
    EXPECT_EQ(RowText(buffer, 1), "r2");
    EXPECT_EQ(RowText(buffer, 24), "");
    EXPECT_EQ(buffer.CursorCol(), 5);

    // Setting a region homes the cursor to its top row, column 1.
    buffer.SetScrollRegion(5, 10);
    EXPECT_EQ(buffer.CursorRow(), 5);
    buffer.SetCursorRow(10);
    buffer.LineFeed();
    EXPECT_EQ(RowText(buffer, 0), "r1") << "the scroll-back is unchanged";
    EXPECT_EQ(RowText(buffer, 4), "r5");
    // Only rows 5..10 move: row 5 held "r6" and now holds "r7", row 10 is the new blank row, and
    // rows 4 and 11 keep what they had.
    EXPECT_EQ(RowText(buffer, 5), "r7");
    EXPECT_EQ(RowText(buffer, 9), "r11");
    EXPECT_EQ(RowText(buffer, 10), "");
    EXPECT_EQ(RowText(buffer, 11), "r12");
    // Damage has built up since the fixture cleared it, and the full-screen scroll above already
    // made it the whole screen.
    ASSERT_TRUE(buffer.Damage().Cells);
    EXPECT_EQ(buffer.Damage().Rect, (TIpRect{1, 1, 80, 24}));

    buffer.SetCursorRow(5);
    buffer.MoveCursorUp(true); // at the region's top: the region scrolls down
    // Reverse scroll of rows 5..10: the blank comes in at row 5, "r7" moves to row 6 and "r11"
    // from row 9 to row 10, while "r12" below the region stays.
    EXPECT_EQ(RowText(buffer, 5), "");
    EXPECT_EQ(RowText(buffer, 6), "r7");
    EXPECT_EQ(RowText(buffer, 10), "r11");
    EXPECT_EQ(RowText(buffer, 11), "r12");
}

TEST_F(ScreenBuffer, EraseScreenKeepsTheOldScreenInTheScrollBack)
{
    buffer.SetCursorPosition(3, 7);
    buffer.EraseScreen();
    // EraseScreen pushes all 24 screen rows into the scroll-back before blanking, so "r1" ends at
    // row -23 and "r24" at row 0; 24 blank rows joined by '|' give 23 separators, and the cursor
    // does not move.
    EXPECT_EQ(ScreenText(buffer), std::string(23, '|'));
    EXPECT_EQ(RowText(buffer, -23), "r1");
    EXPECT_EQ(RowText(buffer, 0), "r24");
    EXPECT_EQ(buffer.CursorRow(), 3);
    EXPECT_EQ(buffer.CursorCol(), 7);
}

TEST_F(ScreenBuffer, ErasingInDisplayAndLine)
{
    buffer.SetCursorPosition(12, 2);
    // Erasing to the end of the screen starts at the cursor cell, so "r12" keeps only its 'r' and
    // every row below is blank.
    buffer.EraseToEOW();
    EXPECT_EQ(RowText(buffer, 11), "r11");
    EXPECT_EQ(RowText(buffer, 12), "r");
    EXPECT_EQ(RowText(buffer, 13), "");
    EXPECT_EQ(RowText(buffer, 24), "");
    buffer.SetCursorPosition(5, 2);
    // Erasing from the start of the screen runs through the cursor cell, so both characters of
    // "r5" go, as do all rows above it.
    buffer.EraseFromBOW();
    EXPECT_EQ(RowText(buffer, 4), "");
    EXPECT_EQ(RowText(buffer, 5), "");
    EXPECT_EQ(RowText(buffer, 0), "") << "rows above the screen are not touched";
    buffer.SetCursorPosition(6, 2);
    // Erasing from the line start includes the cursor cell, so at column 2 the whole of "r6" goes.
    buffer.EraseFromBOL();
    EXPECT_EQ(RowText(buffer, 6), "");
    buffer.SetCursorPosition(7, 2);
    buffer.EraseToEOL();
    EXPECT_EQ(RowText(buffer, 7), "r");
    buffer.EraseLine();
    EXPECT_EQ(RowText(buffer, 7), "");
}

TEST(TerminalBuffer, ErasedCellsTakeTheCurrentColoursAndDefaultsFollow)
{
    TIpTerminalBuffer buffer;
    buffer.SetForeColor(0x80);
    buffer.SetCursorPosition(1, 70);
    buffer.EraseToEOL();
    // Erased cells take the current foreground colour: columns 70..80 are indices 69..79, while
    // index 68 (column 69) keeps kIpSilver.
    EXPECT_EQ(buffer.GetLineForeColorPtr(1)[69], 0x80u);
    EXPECT_EQ(buffer.GetLineForeColorPtr(1)[79], 0x80u);
    EXPECT_EQ(buffer.GetLineForeColorPtr(1)[68], kIpSilver);

    // After SetDefBackColor, cells written with the old default read back in the new one on the
    // screen and as far back as row -175, while BackColor() stays kIpBlack.
    buffer.SetDefBackColor(0x800000);
    EXPECT_EQ(buffer.GetLineBackColorPtr(1)[0], 0x800000u);
    EXPECT_EQ(buffer.GetLineBackColorPtr(-175)[79], 0x800000u);
    EXPECT_EQ(buffer.BackColor(), kIpBlack) << "the current colour stays";
}

TEST_F(ScreenBuffer, ScrollRegionAndOriginMode)
{
    buffer.SetCursorPosition(3, 3);
    // With no region active, a full-screen region changes nothing; 5..10 then makes a region and
    // homes the cursor to (5, 1).
    buffer.SetScrollRegion(1, 24); // full screen with no region: the cursor stays
    EXPECT_EQ(buffer.CursorRow(), 3);
    EXPECT_EQ(buffer.CursorCol(), 3);
    buffer.SetScrollRegion(5, 10);
    EXPECT_EQ(buffer.CursorRow(), 5);
    EXPECT_EQ(buffer.CursorCol(), 1);
    // With absolute addressing off, rows count from the region's top: row 1 is screen row 5, and
    // CursorRow gives the relative row while CursorScreenRow gives the screen row.
    buffer.SetAbsoluteAddressing(false);
    buffer.SetCursorPosition(1, 1);
    EXPECT_EQ(buffer.CursorScreenRow(), 5);
    EXPECT_EQ(buffer.CursorRow(), 1);
    buffer.SetScrollRegion(1, 24); // switches the region off and homes
    EXPECT_FALSE(buffer.RegionActive());
    EXPECT_EQ(buffer.CursorScreenRow(), 1);
}

TEST_F(ScreenBuffer, HostRowsNeverLeaveTheScreen)
{
    struct Case
    {
        int32_t top, bottom;
        bool active;
        int32_t regionTop, regionBottom;
    };
    // Each case gives a fresh buffer one region. 0..30 clamps to the full screen and so is not
    // active, and -5..10 clamps to an active 1..10. A one-row region (10,10), an inverted one
    // (12,3) and one with top INT32_MAX are all ignored.
    for (const Case& c : {Case{0, 30, false, 1, 24}, Case{-5, 10, true, 1, 10}, Case{10, 10, false, 1, 24},
                          Case{12, 3, false, 1, 24}, Case{2147483647, 4, false, 1, 24}}) {
        TIpTerminalBuffer fresh;
        fresh.SetScrollRegion(c.top, c.bottom);
        EXPECT_EQ(fresh.RegionActive(), c.active) << c.top << "," << c.bottom;
        EXPECT_EQ(fresh.RegionTopRow(), c.regionTop);
        EXPECT_EQ(fresh.RegionBottomRow(), c.regionBottom);
    }
    buffer.SetCursorPosition(0, 0);
    EXPECT_EQ(buffer.CursorScreenRow(), 1);
    // The most negative row clamps to 1 and the largest column to 80, with no overflow in either.
    buffer.SetCursorPosition(-2147483647 - 1, 2147483647);
    EXPECT_EQ(buffer.CursorScreenRow(), 1);
    EXPECT_EQ(buffer.CursorCol(), 80);
    buffer.SetCursorPosition(2147483647, -5);
    EXPECT_EQ(buffer.CursorRow(), 24);
    EXPECT_EQ(buffer.CursorCol(), 1);
    // Moves by INT32_MAX stop at the screen edges instead of wrapping around.
    buffer.MoveCursorUp(false, 2147483647);
    EXPECT_EQ(buffer.CursorRow(), 1);
    buffer.MoveCursorDown(false, 2147483647);
    EXPECT_EQ(buffer.CursorRow(), 24);
    buffer.MoveCursorRight(false, false, 2147483647);
    EXPECT_EQ(buffer.CursorCol(), 80);
    buffer.EraseChars(2147483647); // to the end of the screen and no further
    // The cursor is at (24, 80), so only column 80 is erased and "r24" in columns 1..3 survives.
    EXPECT_EQ(RowText(buffer, 24), "r24");
    buffer.SetCursorPosition(3, 1);
    // From row 3, deleting and then inserting INT32_MAX lines each clamp to rows 3..24, leaving
    // them blank and row 2 untouched.
    buffer.DeleteLines(2147483647);
    buffer.InsertLines(2147483647);
    EXPECT_EQ(RowText(buffer, 2), "r2");
    EXPECT_EQ(RowText(buffer, 3), "");
    EXPECT_EQ(RowText(buffer, 24), "");
}

TEST_F(ScreenBuffer, LinesAndCharacters)
{
    buffer.SetCursorPosition(2, 1);
    // Deleting two lines at row 2 removes "r2" and "r3" and pulls the rest up two rows, so rows 23
    // and 24 come in blank.
    buffer.DeleteLines(2);
    EXPECT_EQ(ScreenText(buffer, 1, 3), "r1|r4|r5");
    EXPECT_EQ(RowText(buffer, 23), "");
    // Inserting one blank at row 2 pushes "r4" down to row 3.
    buffer.InsertLines(1);
    EXPECT_EQ(ScreenText(buffer, 1, 3), "r1||r4");
    buffer.DeleteLines(-1); // a negative count inserts
    EXPECT_EQ(ScreenText(buffer, 1, 3), "r1||");

    buffer.SetCursorPosition(10, 1);
    Write(buffer, std::string(80, 'x'));
    buffer.SetCursorPosition(10, 75);
    // The count is cut to the six cells from column 75 to the end, leaving 74 'x'.
    buffer.DeleteChars(1000);
    EXPECT_EQ(RowText(buffer, 10), std::string(74, 'x'));
    buffer.SetCursorPosition(10, 1);
    // Three blanks inserted at column 1 shift the row right, and the three cells pushed past
    // column 80 are lost: 3 blanks and 74 'x'.
    buffer.InsertChars(3);
    EXPECT_EQ(RowText(buffer, 10), "   " + std::string(74, 'x'));
    buffer.SetCursorPosition(10, 80);
    Write(buffer, "y");
    // 'y' filled column 80 with a wrap pending; inserting one cell at column 80 shifts 'y' off the
    // row, so the text is as before.
    buffer.SetCursorCol(80);
    buffer.InsertChars(1);
    EXPECT_EQ(RowText(buffer, 10), "   " + std::string(74, 'x'));
    buffer.SetCursorPosition(10, 79);
    buffer.EraseChars(4); // goes on at the next row's left margin
    // From column 79 the four erased cells are columns 79 and 80 of row 10 and columns 1 and 2 of
    // row 11, leaving only the '1' of "r11".
    EXPECT_EQ(RowText(buffer, 11), "  1");

    buffer.SetInsertMode(true);
    buffer.SetCursorPosition(12, 1);
    // Insert mode pushes "r12" right instead of overwriting it.
    Write(buffer, "ab");
    EXPECT_EQ(RowText(buffer, 12), "abr12");
}

TEST_F(ScreenBuffer, TabsAndBackspace)
{
    buffer.SetCursorPosition(1, 74);
    // From column 74 no stop is left, so the tab goes to column 80; from 3 it reaches the default
    // stop at 9, and a stop added at 5 catches a tab from column 1.
    buffer.HorzTab();
    EXPECT_EQ(buffer.CursorCol(), 80);
    buffer.SetCursorCol(3);
    buffer.HorzTab();
    EXPECT_EQ(buffer.CursorCol(), 9);
    buffer.SetCursorCol(5);
    buffer.SetHorzTab();
    buffer.SetCursorCol(1);
    buffer.HorzTab();
    EXPECT_EQ(buffer.CursorCol(), 5);
    buffer.ClearAllHorzTabs();
    // With every stop cleared, a tab goes straight to the last column.
    buffer.HorzTab();
    EXPECT_EQ(buffer.CursorCol(), 80);
    buffer.SetCursorCol(1);
    // Backspace at column 1 stays put instead of moving to the previous row.
    buffer.Backspace();
    EXPECT_EQ(buffer.CursorCol(), 1);
    EXPECT_EQ(buffer.CursorRow(), 1);
    // With no vertical stops set here, VertTab from row 1 reaches the bottom row.
    buffer.VertTab();
    EXPECT_EQ(buffer.CursorRow(), 24);
}

TEST(TerminalBuffer, SizeSetters)
{
    TIpTerminalBuffer buffer;
    for (auto [setter, name] : {std::pair{&TIpTerminalBuffer::tbSetColCount, "tbSetColCount"},
                                std::pair{&TIpTerminalBuffer::tbSetRowCount, "tbSetRowCount"},
                                std::pair{&TIpTerminalBuffer::tbSetSVRowCount, "tbSetSVRowCount"}}) {
        // Each setter given a count of 1 must throw EIpBaseException whose message names the class
        // and the setter.
        try {
            (buffer.*setter)(1);
            FAIL() << name;
        } catch (const EIpBaseException& e) {
            EXPECT_EQ(std::string(e.what()),
                      std::string("TIpTerminalBuffer.") + name + ": new count too small");
        }
    }
    // A 300-row screen against the 200-row buffer leaves the row count at 24.
    buffer.tbSetRowCount(300);
    EXPECT_EQ(buffer.RowCount(), 24);

    Write(buffer, "top");
    buffer.SetCursorPosition(20, 4);
    // Growing the scroll-back keeps the cursor and the screen text where they were.
    buffer.tbSetSVRowCount(1000);
    EXPECT_EQ(buffer.CursorRow(), 20);
    EXPECT_EQ(RowText(buffer, 1), "top");
    // The screen gains a row above its old top, so "top" now sits at row 2.
    buffer.tbSetRowCount(25);
    EXPECT_EQ(RowText(buffer, 2), "top");
    // Changing the column count homes the cursor and keeps the rows' text; the cursor then clamps
    // at the new last column, 132, and the default stops continue every 8 columns, so 73 is
    // followed by 81.
    buffer.tbSetColCount(132);
    EXPECT_EQ(buffer.CursorRow(), 1);
    EXPECT_EQ(buffer.CursorCol(), 1);
    EXPECT_EQ(RowText(buffer, 2), "top");
    buffer.SetCursorCol(200);
    EXPECT_EQ(buffer.CursorCol(), 132);
    EXPECT_TRUE(buffer.IsHorzTab(73));
    EXPECT_TRUE(buffer.IsHorzTab(81)) << "a stop every 8 columns across the wider line";

    // Narrower and back: the cells cut off come back blank, in the colours in force then.
    buffer.SetCursorPosition(2, 100);
    Write(buffer, "gone");
    // Narrowing to 80 drops "gone" at columns 100..103. Widening again after the background change
    // refills columns 81..132 with blanks in 0x800000, so index 99 (column 100) has that colour
    // while column 1 keeps black.
    buffer.tbSetColCount(80);
    buffer.SetBackColor(0x800000);
    buffer.tbSetColCount(132);
    EXPECT_EQ(RowText(buffer, 2), "top");
    EXPECT_EQ(buffer.GetLineBackColorPtr(2)[99], 0x800000u);
    EXPECT_EQ(buffer.GetLineBackColorPtr(2)[0], kIpBlack);
}

TEST(TerminalBuffer, ChangedAreaIsOneBoundingRectangle)
{
    TIpTerminalBuffer buffer;
    buffer.ClearDamage();
    EXPECT_FALSE(buffer.Damage().Cells);
    buffer.SetCursorPosition(3, 4);
    Write(buffer, "ab");
    buffer.SetCursorPosition(7, 2);
    Write(buffer, "c");
    ASSERT_TRUE(buffer.Damage().Cells);
    // Cells (3,4), (3,5) and (7,2) give one rectangle: Left 2, Top 3, Right 5, Bottom 7.
    EXPECT_EQ(buffer.Damage().Rect, (TIpRect{2, 3, 5, 7}));
    buffer.ClearDamage();
    EXPECT_FALSE(buffer.Damage().Cells);
}

TEST(TerminalBuffer, ResetAndClearAll)
{
    TIpTerminalBuffer buffer;
    buffer.SetAttr(kIpAttrBold);
    buffer.SetForeColor(0x80);
    buffer.SetScrollRegion(3, 6);
    buffer.SetInsertMode(true);
    buffer.ClearAllHorzTabs();
    Write(buffer, "x");
    // Reset brings attribute, colours, region, insert mode, tab stops and cursor back to their
    // defaults, blanks the screen and marks all of it damaged.
    buffer.Reset();
    EXPECT_EQ(buffer.Attr(), 0);
    EXPECT_EQ(buffer.ForeColor(), kIpSilver);
    EXPECT_FALSE(buffer.RegionActive());
    EXPECT_FALSE(buffer.InsertMode());
    EXPECT_TRUE(buffer.IsHorzTab(9));
    EXPECT_EQ(buffer.CursorRow(), 1);
    EXPECT_EQ(RowText(buffer, 3), "");
    ASSERT_TRUE(buffer.Damage().Cells);
    EXPECT_EQ(buffer.Damage().Rect, (TIpRect{1, 1, 80, 24}));

    Write(buffer, "y");
    buffer.LineFeed();
    // ClearAll blanks the row written before the line feed and returns the cursor to column 1.
    buffer.ClearAll();
    EXPECT_EQ(RowText(buffer, 1), "");
    EXPECT_EQ(buffer.CursorCol(), 1);
}

TEST(TerminalBuffer, Notifications)
{
    TIpTerminalBuffer buffer;
    std::vector<std::pair<int32_t, int32_t>> moves;
    std::vector<std::array<int32_t, 3>> scrolls;
    buffer.ClearDamage();
    buffer.SetOnCursorMoved([&](TIpTerminalBuffer&, int32_t row, int32_t col) {
        moves.push_back({row, col});
    });
    buffer.SetOnScrollRows([&](TIpTerminalBuffer&, int32_t count, int32_t top, int32_t bottom) {
        scrolls.push_back({count, top, bottom});
    });
    buffer.SetCursorPosition(24, 3);
    buffer.LineFeed();
    ASSERT_FALSE(moves.empty());
    EXPECT_EQ(moves.back(), (std::pair<int32_t, int32_t>{24, 3}));
    ASSERT_EQ(scrolls.size(), 1u);
    // LineFeed at row 24 scrolls once by one row, reported with top -175 and bottom 24: the scroll
    // spans the whole buffer because the top screen row moves into the scroll-back. The cursor
    // callback reports the unchanged (24, 3).
    EXPECT_EQ(scrolls[0], (std::array<int32_t, 3>{1, -175, 24}));
}

// Whole runs of text must land exactly as one character at a time would.
TEST(TerminalBuffer, WriteCharsMatchesWriteChar)
{
    // 700 printable characters from '!' cycling through 90 values, enough at 37 columns to wrap
    // and scroll many times.
    std::string text;
    for (int i = 0; i < 700; ++i)
        text.push_back(static_cast<char>('!' + (i * 7) % 90));
    // Bit 0 of mode turns auto wrap on, bit 1 insert mode, and bit 2 writes all 700 characters
    // instead of the first 40; every combination must agree.
    for (int mode = 0; mode < 8; ++mode) {
        TIpTerminalBuffer bulk, single;
        for (TIpTerminalBuffer* b : {&bulk, &single}) {
            // Both buffers get identical state: a 37-column width, row text offset by row % 5 and
            // varied by row % 3, and a region 3..9 with the cursor above it at (2, 30), eight
            // columns from the margin, so the run wraps down into the region.
            b->tbSetColCount(37);
            for (int32_t row = 1; row <= 24; ++row) { // text for insert mode to push along
                b->SetCursorPosition(row, 1 + row % 5);
                for (char ch : std::string("old text of the row"))
                    b->WriteChar(static_cast<uint8_t>(ch + row % 3));
            }
            b->SetAutoWrap(mode & 1);
            b->SetInsertMode(mode & 2);
            b->SetScrollRegion(3, 9);
            b->SetCursorPosition(2, 30);
            b->SetAttr(kIpAttrBlink);
            b->SetForeColor(0x1234);
        }
        bulk.WriteChars(reinterpret_cast<const uint8_t*>(text.data()), mode & 4 ? text.size() : 40);
        for (size_t i = 0; i < (mode & 4 ? text.size() : 40); ++i)
            single.WriteChar(static_cast<uint8_t>(text[i]));
        EXPECT_EQ(ScreenText(bulk), ScreenText(single)) << mode;
        // The scroll-back is compared too, so bulk writing must not push rows there that single
        // writes would not.
        EXPECT_EQ(ScreenText(bulk, -20, 0), ScreenText(single, -20, 0)) << mode;
        EXPECT_EQ(bulk.CursorRow(), single.CursorRow()) << mode;
        EXPECT_EQ(bulk.CursorCol(), single.CursorCol()) << mode;
        EXPECT_EQ(bulk.WrapPending(), single.WrapPending()) << mode;
        EXPECT_EQ(bulk.GetLineForeColorPtr(5)[36], single.GetLineForeColorPtr(5)[36]) << mode;
        EXPECT_EQ(bulk.GetLineAttrPtr(5)[0], single.GetLineAttrPtr(5)[0]) << mode;
        ASSERT_TRUE(bulk.Damage().Cells);
        ASSERT_TRUE(single.Damage().Cells);
        EXPECT_EQ(bulk.Damage().Rect, single.Damage().Rect) << mode;
    }
}
