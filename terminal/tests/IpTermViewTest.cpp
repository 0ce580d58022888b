/*
 * Checks TIpTermView over a standalone terminal buffer of 25 screen rows and 1,000 rows in all,
 * with 10 by 20 pixel cells. It covers how a client size divides into cells and margins, vertical
 * and horizontal scrolling through screen and scroll-back rows, and mouse selection. The fixture
 * connects the buffer, the cell size and a repaint callback that records row numbers in repainted,
 * then sizes the client area through Resize, which calls Resized after SetClientSize. Drag turns
 * cell positions into pixel mouse events. SelectedCells counts the selection bit over screen rows
 * only, so marks in scroll-back are read directly.
 */
#include "terminal/IpTermView.h"
#include "terminal/tests/TerminalTestSupport.h"

#include <gtest/gtest.h>

#include <set>

namespace {

// An 80 x 25 screen with 1,000 rows in all, cells 10 x 20 pixels.
class View : public ::testing::Test
{
protected:
    View()
    {
        buffer.tbSetSVRowCount(1000);
        buffer.tbSetRowCount(25);
        view.SetBuffer(&buffer);
        view.SetCellSize(10, 20);
        // Rows asked to repaint more than once collapse into one entry of the set.
        view.SetOnRepaintRow([this](int32_t row) { repainted.insert(row); });
        Resize(800, 500);
    }
    void Resize(int32_t width, int32_t height)
    {
        view.SetClientSize(width, height);
        view.Resized();
    }
    void Write(const std::string& text)
    {
        buffer.WriteChars(reinterpret_cast<const uint8_t*>(text.data()), text.size());
    }
    // Pixel position of the middle of a cell of the view.
    static int32_t X(int32_t col) { return (col - 1) * 10 + 5; }
    static int32_t Y(int32_t row) { return (row - 1) * 20 + 5; }
    void Drag(int32_t fromCol, int32_t fromRow, int32_t toCol, int32_t toRow)
    {
        view.MouseDown(X(fromCol), Y(fromRow));
        view.MouseMove(X(toCol), Y(toRow));
        view.MouseUp();
    }
    int SelectedCells() const
    {
        int count = 0;
        // Only rows 1 to RowCount are counted, with 0-based columns, so scroll-back rows never add
        // to the count.
        for (int32_t row = 1; row <= buffer.RowCount(); ++row)
            for (int32_t col = 0; col < buffer.ColCount(); ++col)
                count += (buffer.GetLineAttrPtr(row)[col] & kIpAttrSelected) != 0;
        return count;
    }

    TIpTerminalBuffer buffer;
    TIpTermView view;
    std::set<int32_t> repainted;
};

} // namespace

TEST_F(View, LayoutCountsCellsAndMargins)
{
    Resize(805, 330); // 80.5 columns, 16.5 rows
    EXPECT_EQ(view.VisibleCols(), 80);
    EXPECT_EQ(view.FullyVisibleCols(), 80);
    // A partly shown row counts as visible but not as fully visible: 330 / 20 = 16.5 gives 17 and
    // 16.
    EXPECT_EQ(view.VisibleRows(), 17);
    EXPECT_EQ(view.FullyVisibleRows(), 16);
    EXPECT_FALSE(view.HorzBarNeeded());
    // Only 16 of the 25 rows fit, so a vertical bar is needed, while 80 columns fit in 805 pixels.
    EXPECT_TRUE(view.VertBarNeeded());
    EXPECT_EQ(view.TextRect(), (TIpPixelRect{0, 0, 800, 330}));
    // The 5 pixels past column 80 form the right margin. The text takes the full height, so the
    // bottom margin is 0 pixels high.
    EXPECT_EQ(view.RightMargin(), (TIpPixelRect{800, 0, 5, 330}));
    EXPECT_EQ(view.BottomMargin(), (TIpPixelRect{0, 330, 805, 0}));

    TIpTermView unmeasured; // no font measured yet: nothing is divided by zero
    unmeasured.SetBuffer(&buffer);
    unmeasured.SetClientSize(100, 100);
    unmeasured.Relayout();
    EXPECT_FALSE(unmeasured.Resized());
    EXPECT_EQ(unmeasured.VisibleCols(), 0);
}

TEST_F(View, ScrollbackRangeWhileTheScreenFits)
{
    // With the whole screen in the window the range runs from -975 (25 - 1000) to 24, with a page
    // of 25 at position 0. ScrollToTopRow clamps -2000 to the oldest row, -974, and 50 to row 1.
    EXPECT_EQ(view.VertScrollInfo(), (TIpScrollInfo{-975, 24, 25, 0}));
    EXPECT_TRUE(view.ScrollToTopRow(-2000));
    EXPECT_EQ(view.TopRow(), -974);
    EXPECT_TRUE(view.ScrollToTopRow(50));
    EXPECT_EQ(view.TopRow(), 1);
}

TEST_F(View, ScrollingBackPastTheFirstRowWhenTheWindowIsShorter)
{
    Resize(800, 200); // ten rows
    // Ten rows of 20 pixels: the range covers only the screen, 0 to 24 with a page of 10, and row
    // 1 is already at the top, so PageBack does nothing.
    EXPECT_EQ(view.VertScrollInfo(), (TIpScrollInfo{0, 24, 10, 0}));
    EXPECT_FALSE(view.VertScroll(TIpScrollRequest::PageBack));
    EXPECT_TRUE(view.VertScroll(TIpScrollRequest::LineBack)); // at row 1: scroll-back viewing starts
    EXPECT_TRUE(view.Scrollback());
    EXPECT_EQ(view.TopRow(), 0);
    EXPECT_EQ(view.VertScrollInfo().Min, -975);
    EXPECT_TRUE(view.VertScroll(TIpScrollRequest::Thumb, 4)); // into the screen: viewing ends
    EXPECT_EQ(view.TopRow(), 5);
    EXPECT_TRUE(view.VertScroll(TIpScrollRequest::LineForward));
    EXPECT_FALSE(view.Scrollback());
    EXPECT_TRUE(view.VertScroll(TIpScrollRequest::PageForward));
    // 16 = 25 - 10 + 1 puts row 25 on the window's last line.
    EXPECT_EQ(view.TopRow(), 16); // the last row at the bottom
}

TEST_F(View, GrowingTheWindowBringsTheLastRowsBack)
{
    Resize(800, 200);
    view.ScrollToTopRow(5);
    Resize(800, 500);
    EXPECT_EQ(view.TopRow(), 1);
    Resize(400, 500);
    EXPECT_TRUE(view.HorzScroll(TIpScrollRequest::PageForward));
    // 400 pixels show 40 columns, so one page forward moves LeftCol from 1 to 41, showing the last
    // 40 of the 80 columns.
    EXPECT_EQ(view.LeftCol(), 41);
    EXPECT_EQ(view.HorzScrollInfo(), (TIpScrollInfo{0, 79, 40, 40}));
    Resize(600, 500);
    // At 60 columns LeftCol 41 would leave 20 empty columns, so it moves back to 80 - 60 + 1 = 21.
    EXPECT_EQ(view.LeftCol(), 21);
}

TEST_F(View, DraggingBackwardsSelectsAStreamOfText)
{
    buffer.SetCursorPosition(2, 1);
    Write("row two");
    buffer.SetCursorPosition(3, 1);
    Write("row three");
    // The drag from column 10 of row 3 back to column 5 of row 2 becomes {5, 2, 10, 3}. As a text
    // stream it marks columns 5 to 80 of row 2 (76 cells) and columns 1 to 10 of row 3.
    Drag(10, 3, 5, 2);
    EXPECT_TRUE(view.HasSelection());
    EXPECT_EQ(view.SelectionRect(), (TIpRect{5, 2, 10, 3}));
    EXPECT_EQ(SelectedCells(), 76 + 10);
    EXPECT_EQ(view.SelectedText(), "two\r\nrow three"); // blanks that end a row are not copied
    EXPECT_EQ(repainted, (std::set<int32_t>{2, 3}));

    view.MouseDown(X(7), Y(5)); // a new click clears the old marks
    EXPECT_EQ(SelectedCells(), 0);
    // Releasing over the very cell that was pressed selects nothing.
    view.MouseMove(X(7), Y(5));
    view.MouseUp();
    EXPECT_EQ(view.SelectedText(), "");
}

TEST_F(View, AClickAloneSelectsNothing)
{
    view.MouseDown(X(3), Y(3));
    view.MouseUp();
    EXPECT_FALSE(view.HasSelection());
    EXPECT_EQ(view.SelectedText(), "");
    EXPECT_EQ(SelectedCells(), 0);
}

TEST_F(View, ClearingWhileDraggingEndsTheDrag)
{
    view.MouseDown(X(3), Y(3));
    view.MouseMove(X(6), Y(3));
    view.ClearSelection(); // the application copied and cleared with the button still held
    // The drag ended with the clear, so this move does not start a new selection.
    view.MouseMove(X(9), Y(4));
    EXPECT_FALSE(view.HasSelection());
    EXPECT_EQ(view.SelectedText(), "");
    EXPECT_EQ(SelectedCells(), 0);
}

TEST_F(View, SelectionIntoTheScrollbackIsClearedByTheNextClick)
{
    // Thirty lines on a 25-row screen push the first of them into scroll-back, so rows -3 and -2
    // hold text.
    for (int i = 0; i < 30; ++i) {
        Write("line");
        buffer.CarriageReturn();
        buffer.LineFeed();
    }
    view.ScrollToTopRow(-3);
    Drag(1, 1, 4, 2); // rows -3 and -2
    ASSERT_TRUE(view.HasSelection());
    view.MouseDown(X(1), Y(10));
    EXPECT_FALSE(view.HasSelection());
    // SelectedCells looks only at screen rows, so the scroll-back row's bit is read here directly.
    EXPECT_EQ(buffer.GetLineAttrPtr(-3)[0] & kIpAttrSelected, 0);
}

TEST_F(View, NarrowerScreenLeavesNoMarksBeyondItsEdge)
{
    buffer.tbSetColCount(132);
    Resize(1320, 500);
    Drag(100, 2, 130, 2);
    buffer.tbSetColCount(80); // the host went back to 80 columns
    // The marks in columns 100 to 130 must go even though the buffer is now 80 wide; widening it
    // again below makes them readable for the check.
    view.ClearSelection();
    EXPECT_FALSE(view.HasSelection());
    buffer.tbSetColCount(132);
    for (int32_t col = 0; col < 132; ++col)
        EXPECT_EQ(buffer.GetLineAttrPtr(2)[col] & kIpAttrSelected, 0) << col;
}

TEST_F(View, AutoScrollBelowTheWindowExtendsTheSelection)
{
    Resize(800, 200);
    view.MouseDown(X(1), Y(1));
    EXPECT_FALSE(view.AutoScroll(X(5), 190)); // inside: only the selection follows
    // Y 250 lies below the 200-pixel client area, so each call scrolls one row, moving the top row
    // from 1 to 2 and then to 3.
    EXPECT_TRUE(view.AutoScroll(X(5), 250));
    EXPECT_TRUE(view.AutoScroll(X(5), 250));
    EXPECT_EQ(view.TopRow(), 3);
    // The selection ends at column 5 of row 12, the last row shown once row 3 is at the top (3 +
    // 10 - 1).
    EXPECT_EQ(view.SelectionRect(), (TIpRect{1, 1, 5, 12}));
    view.MouseUp();
    EXPECT_FALSE(view.AutoScroll(X(5), 250)); // not selecting: nothing
}

TEST_F(View, SmartClickFindsTheDigitRunUnderTheClick)
{
    buffer.SetCursorPosition(1, 1);
    // "1234" fills columns 4 to 7, blanks sit at 3, 8 and 11, and "9" is at 12; a click on a blank
    // or on a letter gives empty text.
    Write("ab 1234 cd 9");
    struct Case
    {
        int32_t col;
        const char* text;
    };
    for (Case c : {Case{4, "1234"}, Case{7, "1234"}, Case{8, ""}, Case{12, "9"}, Case{1, ""}}) {
        view.MouseDown(X(c.col), Y(1));
        view.MouseUp();
        EXPECT_EQ(view.SmartClickText(), c.text) << c.col;
    }
}
