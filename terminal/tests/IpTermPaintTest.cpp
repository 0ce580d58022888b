/*
 * Checks how the VT100 and TTY emulators paint their cell buffers onto a RecordingCanvas through a
 * PaintSite whose view fields (left column, top row, visible counts, colour) the tests set
 * directly. The Painting fixture attaches the site to the emulator for its whole life. PaintCells
 * turns a rectangle of cells into a pixel clip for a full Paint. LazyPaint draws only the damage
 * and then clears it, so each lazy paint sees only what changed since the previous one. Cells are
 * 10 by 20 pixels in every expected rectangle, and the assertions read the recorded text runs,
 * fills and lines.
 */
#include "terminal/IpTermEmulator.h"
#include "terminal/tests/RecordingCanvas.h"

#include <gtest/gtest.h>

namespace {

class Painting : public ::testing::Test
{
protected:
    Painting() { vt.SetTerminal(&site); }
    // The destructor body runs before any member is destroyed, so the emulator lets go of site
    // while site still exists.
    ~Painting() override { vt.SetTerminal(nullptr); }

    // Paints the cells under a clip rectangle given in cells (columns and rows from 1).
    void PaintCells(int32_t col, int32_t row, int32_t cols, int32_t rows)
    {
        canvas.Clear();
        // With 10 by 20 pixel cells, PaintCells(11, 1, 1, 1) clips to {100, 0, 10, 20}.
        canvas.clip = {(col - 1) * 10, (row - 1) * 20, cols * 10, rows * 20};
        vt.Paint(canvas);
    }
    void LazyPaint()
    {
        canvas.Clear();
        vt.LazyPaint(canvas);
        // Clearing the damage here means the next LazyPaint draws only later changes;
        // FullRepaintAfterScreenReverseCoversTheView relies on this when it expects its third
        // paint to be empty.
        vt.ClearDamage();
    }

    PaintSite site;
    TIpVT100Emulator vt;
    RecordingCanvas canvas;
};

} // namespace

TEST_F(Painting, EqualCellsFormOneRunEach)
{
    // Three attribute changes give three runs: plain, SGR 31, then SGR 0 and 4. Writing stops
    // after column 6, so the rest of the row is 80 - 6 = 74 blanks.
    vt.ProcessBlock("ab\033[31mcd\033[0;4mef");
    PaintCells(1, 1, 80, 1);
    ASSERT_EQ(canvas.texts.size(), 4u); // the blanks after "ef" are the fourth
    EXPECT_EQ(canvas.texts[0].text, "ab");
    EXPECT_EQ(canvas.texts[1].text, "cd");
    EXPECT_EQ(canvas.texts[1].textColor, 0x000080u);
    // "cd" fills columns 3 and 4, so X is 2 * 10 = 20 and the width is 2 * 10 = 20.
    EXPECT_EQ(canvas.texts[1].rect, (TIpPixelRect{20, 0, 20, 20}));
    EXPECT_EQ(canvas.texts[2].text, "ef");
    EXPECT_EQ(canvas.texts[3].text, std::string(74, ' '));
    EXPECT_EQ(canvas.texts[0].advance, 10);
    ASSERT_EQ(canvas.lines.size(), 1u); // the underline under "ef", 2 pixels above the row's bottom
    // The underline spans "ef" in columns 5 and 6, from x 40 to 60, at y 20 - 2.
    EXPECT_EQ(canvas.lines[0].x1, 40);
    EXPECT_EQ(canvas.lines[0].x2, 60);
    EXPECT_EQ(canvas.lines[0].y, 18);
}

TEST_F(Painting, RunsEndExactlyWhereACellDiffers)
{
    // A run of each length, followed by cells that differ in one way only: the run's end is found
    // by comparing stretches of cells, so lengths around the stretch sizes matter.
    const char* const changes[] = {"\033[0;31m", "\033[0;41m", "\033[0;1m", "\033(0"};
    for (int length : {1, 2, 3, 4, 5, 7, 8, 9, 15, 16, 17, 31, 33, 63, 65, 78, 79}) {
        for (const char* change : changes) {
            // change + 1 skips the leading escape byte, which keeps the trace message printable.
            SCOPED_TRACE(testing::Message() << length << " cells, then " << change + 1);
            // Each input first clears the screen, homes the cursor and resets both the character
            // set and the attributes, so nothing from the previous iteration leaks in.
            vt.ProcessBlock("\033[H\033[2J\033(B\033[0m" + std::string(static_cast<size_t>(length), 'a') +
                            change + std::string(static_cast<size_t>(80 - length), 'b'));
            PaintCells(1, 1, 80, 1);
            ASSERT_GE(canvas.texts.size(), 2u);
            EXPECT_EQ(canvas.texts[0].text, std::string(static_cast<size_t>(length), 'a'));
            // The second run starts at the first changed cell, so its X is length * 10; for length
            // 17 that is 170.
            EXPECT_EQ(canvas.texts[1].rect.X, length * 10);
        }
    }
}

TEST_F(Painting, ColoursFollowReverseSelectionInvisibleAndScreenReverse)
{
    struct Case
    {
        const char* input;
        uint8_t extraAttr;
        TIpColor text, fill;
    };
    // Each case gives the input, the attribute bits added to the cell afterwards, and the expected
    // text and fill colours. Reverse video swaps the two colours and so does selection, so both
    // together give the plain pair back. Invisible text takes the fill colour, and screen reverse
    // swaps once more on top.
    const Case cases[] = {
        {"\033[0mX", 0, kIpSilver, kIpBlack},
        {"\033[7mX", 0, kIpBlack, kIpSilver},
        {"\033[0mX", kIpAttrSelected, kIpBlack, kIpSilver},
        {"\033[7mX", kIpAttrSelected, kIpSilver, kIpBlack},
        {"\033[0;8mX", 0, kIpBlack, kIpBlack},
        {"\033[?5h\033[0mX", 0, kIpBlack, kIpSilver},
        {"\033[?5h\033[7mX", 0, kIpSilver, kIpBlack},
        {"\033[?5h\033[0;1;34mX", 0, kIpBlack, 0x800000}, // bold is not brightened here
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.input);
        // Screen reverse is switched off and the cursor homed before each case, so every case
        // writes over cell 1 of row 1 in normal screen mode.
        vt.ProcessBlock("\033[?5l\033[H");
        vt.ProcessBlock(c.input);
        if (c.extraAttr != 0)
            vt.Buffer().GetLineAttrPtrForUpdate(1)[0] |= c.extraAttr;
        PaintCells(1, 1, 1, 1);
        ASSERT_EQ(canvas.texts.size(), 1u);
        EXPECT_EQ(canvas.texts[0].textColor, c.text);
        EXPECT_EQ(canvas.texts[0].fillColor, c.fill);
    }
}

TEST_F(Painting, TeletypeBrightensBoldAndFollowsTheWindowColours)
{
    // A second emulator shares the fixture's site and is detached at the end of the test, before
    // it goes out of scope.
    TIpTTYEmulator tty;
    tty.SetTerminal(&site);
    tty.ProcessBlock("x");
    // The bold bit goes straight into the attribute array. The TTY emulator then paints it as
    // 0xFFFFFF, while the bold VT100 case above keeps its plain colour.
    tty.Buffer().GetLineAttrPtrForUpdate(1)[0] |= kIpAttrBold;
    canvas.clip = {0, 0, 10, 20};
    tty.Paint(canvas);
    ASSERT_EQ(canvas.texts.size(), 1u);
    EXPECT_EQ(canvas.texts[0].textColor, 0xFFFFFFu);

    // A new window colour repaints everything in it at the next lazy paint.
    site.view.Color = 0x112233;
    canvas.Clear();
    // A full paint comes first, yet the lazy paint after it still redraws every row because the
    // colour changed.
    tty.Paint(canvas);
    canvas.Clear();
    tty.LazyPaint(canvas);
    tty.ClearDamage();
    EXPECT_EQ(canvas.texts.size(), 25u); // every row, and the bold "x" on its own
    EXPECT_EQ(canvas.texts.back().fillColor, 0x112233u);
    tty.SetTerminal(nullptr);
}

TEST_F(Painting, RowsAndColumnsOutsideTheViewAreNotDrawn)
{
    vt.ProcessBlock("0123456789");
    site.view.LeftCol = 4;
    site.view.VisibleCols = 3; // columns 4 to 6 shown, and 7 partly
    PaintCells(1, 1, 80, 1);
    ASSERT_EQ(canvas.texts.size(), 1u);
    // With LeftCol 4 the run starts at cell 4, the '3' of "0123456789", at X 0. Cells 4 to 7 are
    // drawn, and nothing to the left of the view is.
    EXPECT_EQ(canvas.texts[0].text, "3456");
    EXPECT_EQ(canvas.texts[0].rect.X, 0);

    // Rows 3 and 4 now form the view. The write below also damages row 2, which lies above it, so
    // every recorded text must still have a Y of 0 or more.
    site.view.TopRow = 3;
    site.view.VisibleRows = 2;
    canvas.Clear();
    vt.ProcessBlock("\033[2;1Hrow2\033[3;1Hrow3");
    vt.LazyPaint(canvas);
    vt.ClearDamage();
    ASSERT_FALSE(canvas.texts.empty());
    for (const RecordingCanvas::Text& text : canvas.texts)
        EXPECT_GE(text.rect.Y, 0) << text.text; // row 2 lies above the view
}

TEST_F(Painting, DoubleWidthRowShowsEachCellTwoColumnsWide)
{
    vt.ProcessBlock("\033#6ABCDEFGHIJ");
    PaintCells(11, 1, 1, 1); // window column 11 shows the left half of cell 6
    ASSERT_EQ(canvas.texts.size(), 1u);
    EXPECT_EQ(canvas.texts[0].text, "F");
    // Window column 11 starts at X 100, and a double-width cell is 20 pixels wide with an advance
    // of 20.
    EXPECT_EQ(canvas.texts[0].rect, (TIpPixelRect{100, 0, 20, 20}));
    EXPECT_EQ(canvas.texts[0].size, TIpGlyphSize::DoubleWidth);
    EXPECT_EQ(canvas.texts[0].advance, 20);

    // Scrolled so that column 2 (the right half of cell 1) is at the left edge.
    site.view.LeftCol = 2;
    PaintCells(1, 1, 2, 1);
    ASSERT_FALSE(canvas.texts.empty());
    EXPECT_EQ(canvas.texts[0].text.substr(0, 2), "AB");
    // With LeftCol 2, cell 1 ('A') covers window columns 0 and 1, so its run starts at X -10, half
    // past the left edge.
    EXPECT_EQ(canvas.texts[0].rect.X, -10);
}

TEST_F(Painting, LazyPaintOfADoubleWidthRowCoversEveryChangedCell)
{
    vt.ProcessBlock("\033#6");
    // The first lazy paint draws the row once it has turned double-width and clears that damage.
    // The next one must draw all ten cells, which span window columns 1 to 20.
    LazyPaint();
    vt.ProcessBlock("ABCDEFGHIJ");
    LazyPaint();
    EXPECT_EQ(canvas.TextsJoined(), "ABCDEFGHIJ");
}

TEST_F(Painting, DoubleHeightHalvesDrawTheUpperRowsText)
{
    vt.ProcessBlock("\033#3BIG\r\n\033#4big");
    PaintCells(1, 2, 80, 1); // the lower row alone
    ASSERT_EQ(canvas.texts.size(), 1u);
    // The bottom half shows row 1's "BIG", not its own "big", at Y 20 with the height of a single
    // row.
    EXPECT_EQ(canvas.texts[0].text.substr(0, 3), "BIG");
    EXPECT_EQ(canvas.texts[0].size, TIpGlyphSize::DoubleHeightBottom);
    EXPECT_EQ(canvas.texts[0].rect.Y, 20);
    EXPECT_EQ(canvas.texts[0].rect.Height, 20);
    PaintCells(1, 1, 80, 1);
    ASSERT_EQ(canvas.texts.size(), 1u);
    EXPECT_EQ(canvas.texts[0].size, TIpGlyphSize::DoubleHeightTop);
}

TEST_F(Painting, LowerHalfOnTheOldestScrollbackRowDrawsItsOwnCells)
{
    TIpTerminalBuffer& buffer = vt.Buffer();
    // This is the oldest row held: with 25 rows and 1,000 in all it would be 25 - 1000 + 1 = -974.
    const int32_t oldest = buffer.RowCount() - buffer.SVRowCount() + 1;
    vt.LineAttrs().SetAttr(oldest, 2);
    site.view.TopRow = oldest;
    // The oldest row is at the top of the view, so the clip over window row 1 paints only that
    // row. With no row above it, the lower half draws its own cells.
    PaintCells(1, 1, 80, 1);
    ASSERT_EQ(canvas.texts.size(), 1u);
    EXPECT_EQ(canvas.texts[0].size, TIpGlyphSize::DoubleHeightBottom);
}

TEST_F(Painting, LineDrawingUsesTheTablesFontUnlessIgnored)
{
    // ESC ( 0 switches G0 to line drawing for the 'q', and ESC ( B switches it back; the plain 'a'
    // keeps the empty default font name.
    vt.ProcessBlock("a\033(0q\033(B");
    PaintCells(1, 1, 2, 1);
    ASSERT_EQ(canvas.texts.size(), 2u);
    EXPECT_EQ(canvas.texts[0].font, "");
    EXPECT_EQ(canvas.texts[1].font, "Terminal");
    EXPECT_EQ(canvas.texts[1].text, "\xC4");
    // Once the graphics font is ignored, the line-drawing cell is painted in the default font as
    // well.
    vt.SetIgnoreGraphicsFont(true);
    PaintCells(1, 1, 2, 1);
    ASSERT_EQ(canvas.texts.size(), 2u);
    EXPECT_EQ(canvas.texts[1].font, "");
}

TEST_F(Painting, BlinkRunsAndTheirHiddenPhase)
{
    vt.ProcessBlock("ab\033[5mXXXXXXXXXX\033[0mcd");
    ASSERT_EQ(vt.BlinkRuns().size(), 1u);
    // "ab" takes columns 1 and 2, so the ten blinking X's give the run row 1, columns 3 to 12.
    EXPECT_EQ(vt.BlinkRuns()[0], (TIpBlinkRun{1, 3, 12}));
    canvas.Clear();
    // In the hidden phase no text is drawn, only a fill over the run: X = (3 - 1) * 10 = 20 and
    // width 10 * 10 = 100.
    vt.PaintBlinking(canvas, false);
    EXPECT_TRUE(canvas.texts.empty());
    ASSERT_EQ(canvas.fills.size(), 1u);
    EXPECT_EQ(canvas.fills[0].rect, (TIpPixelRect{20, 0, 100, 20}));
    canvas.Clear();
    vt.PaintBlinking(canvas, true);
    EXPECT_EQ(canvas.TextsJoined(), "XXXXXXXXXX");

    // "abcd" written from row 3, column 79 wraps. 'a' and 'b' fill columns 79 and 80, and 'c' and
    // 'd' go to columns 1 and 2 of row 4, giving one run on each row.
    vt.ProcessBlock("\033[3;79H\033[5mabcd");
    EXPECT_EQ(vt.BlinkRuns().back(), (TIpBlinkRun{4, 1, 2}));
    EXPECT_EQ(vt.BlinkRuns()[vt.BlinkRuns().size() - 2], (TIpBlinkRun{3, 79, 80}));
}

TEST_F(Painting, BlinkScanOfAWindowScrolledBelowTheScreenStaysInside)
{
    // The view (rows 20 to 29) reaches below the 24-row screen; the blink scan still finds exactly
    // the one run, on row 24.
    site.view.TopRow = 20;
    site.view.VisibleRows = 10;
    vt.ProcessBlock("\033[24;1H\033[5mX");
    ASSERT_EQ(vt.BlinkRuns().size(), 1u);
    EXPECT_EQ(vt.BlinkRuns()[0].Row, 24);
}

TEST_F(Painting, WideScreensAreDrawnWhole)
{
    // The column count and the view width are both raised to 300, and the whole row still comes
    // out as one 300-character run.
    vt.Buffer().tbSetColCount(300);
    site.view.VisibleCols = 300;
    vt.ProcessBlock(std::string(300, 'w'));
    PaintCells(1, 1, 300, 1);
    ASSERT_EQ(canvas.texts.size(), 1u);
    EXPECT_EQ(canvas.texts[0].text, std::string(300, 'w'));
}

TEST_F(Painting, FullRepaintAfterScreenReverseCoversTheView)
{
    // The first lazy paint drains the damage left from setup, so the next one counts only the
    // effect of screen reverse, which is all 24 rows. The third finds no damage at all.
    LazyPaint();
    vt.ProcessBlock("\033[?5h");
    LazyPaint();
    EXPECT_EQ(canvas.texts.size(), 24u);
    LazyPaint();
    EXPECT_TRUE(canvas.texts.empty());
}

TEST_F(Painting, ChangingTheUpperHalfRepaintsTheLowerHalf)
{
    vt.ProcessBlock("\033#3BIG\r\n\033#4BIG");
    LazyPaint();
    vt.ProcessBlock("\033[1;1Hb");
    // Writing 'b' damages only row 1, yet the lazy paint also redraws row 2's lower half, which
    // shows row 1's cells. That makes the second text "b" drawn as a bottom half.
    LazyPaint();
    ASSERT_EQ(canvas.texts.size(), 2u);
    EXPECT_EQ(canvas.texts[1].size, TIpGlyphSize::DoubleHeightBottom);
    EXPECT_EQ(canvas.texts[1].text, "b");
}
