/*
 * Keeps the terminal's screen model on one TIpTerminalArray of five planes (character, character
 * set, attribute, fore and back colour), whose rows are the scroll-back followed by the screen,
 * each row numbered from 0 internally. Host operations (writing, cursor motion, editing, erasing,
 * tab stops, attributes) change cells_ through internal rows, then widen one invalid rectangle in
 * 1-based screen coordinates and report a cursor that moved through onCursorMoved_. The current
 * character set, attribute and colours are also the planes' fill values, so every erase, scroll or
 * insert fills in the current rendition. Sizes and region are kept in step: svRowCount_ rows in
 * all, rowCount_ of them on screen, and regionTop_/regionHeight_ either the whole screen or the
 * scroll region.
 */
#include "terminal/IpTermBuffer.h"

#include "terminal/IpUtils.h"

#include <algorithm>
#include <cstring>

namespace {

// Used by the count setters, which refuse fewer than 2 rows or columns; the message names the
// setter.
[[noreturn]] void ThrowTooSmall(const char* setter)
{
    throw EIpBaseException(std::string(setter) + ": new count too small");
}

// A VT100 keeps tab stops for its 132-column lines whichever width it shows.
constexpr int32_t kWidestVT100Line = 132;

// For positions computed in 64 bits from host values, so that a row near INT32_MAX plus an offset
// is clamped instead of wrapping to a negative row.
int32_t ClampWide(int64_t value, int32_t low, int32_t high)
{
    return value < low ? low : (value > high ? high : static_cast<int32_t>(value));
}

} // namespace

TIpTerminalBuffer::TIpTerminalBuffer()
{
    StartPlanes();
}

// The old buffer's cell storage moves here and is emptied to no rows and columns but keeps its
// memory; every other member takes its initial value and StartPlanes sizes the planes from those
// values.
TIpTerminalBuffer::TIpTerminalBuffer(TIpTerminalBuffer& old, TKeepStorage) : cells_(std::move(old.cells_))
{
    cells_.Reset();
    StartPlanes();
}

// The temporary first takes cells_ out of *this, then is move-assigned back, so every member
// returns to its initial value while the array's memory is reused.
void TIpTerminalBuffer::ResetToNew()
{
    *this = TIpTerminalBuffer(*this, TKeepStorage{});
}

// Fill values are set before Clear so that every cell, scroll-back included, takes the current
// blank character and rendition.
void TIpTerminalBuffer::StartPlanes()
{
    cells_.SetColCount(colCount_);
    cells_.SetRowCount(svRowCount_);
    cells_.SetFillValue(blankChar_, kCharPlane);
    cells_.SetFillValue(charSet_, kCharSetPlane);
    cells_.SetFillValue(attr_, kAttrPlane);
    cells_.SetFillValue(foreColor_, kForeColorPlane);
    cells_.SetFillValue(backColor_, kBackColorPlane);
    cells_.Clear();

    // No scroll region: the region is the whole screen, and scrollTop_/scrollBottom_ match it
    // until the host sets one.
    regionTop_ = FirstScreenRow();
    regionHeight_ = rowCount_;
    scrollTop_ = regionTop_;
    scrollBottom_ = RegionBottom();
    ClearAllVertTabs();
    SetDefaultTabs();
    cursorRow_ = FirstScreenRow();
    cursorCol_ = 0;
    cursorMoved_ = true;
    MarkScreenChanged();
}

// ---- sizes ----

void TIpTerminalBuffer::tbSetColCount(int32_t n)
{
    // An unchanged count returns before the check, so the cursor and region are left alone.
    if (n == colCount_)
        return;
    if (n < 2)
        ThrowTooSmall("TIpTerminalBuffer.tbSetColCount");
    // tabCols_ only grows, so narrowing and widening again keeps any stops set in the columns in
    // between. Example: tabCols_ 132, n 200: the loop starts at (132 + 7) / 8 * 8 = 136 and sets
    // 136, 144, ..., 192.
    if (n > tabCols_) {
        // Columns the line never had get a stop every 8 columns, as at the start.
        ResizeBitSet(horzTabs_, tabCols_, n);
        for (int32_t col = (tabCols_ + 7) / 8 * 8; col < n; col += 8)
            SetBit(horzTabs_, col);
        tabCols_ = n;
    }
    cells_.SetColCount(n);
    colCount_ = n;
    MarkScreenChanged();
    // Either way the cursor goes to column 0 of the top row: leaving the region places it at the
    // region top, which is then the first screen row.
    if (regionActive_)
        SetRegionActive(false);
    else
        PlaceCursor(FirstScreenRow(), 0);
}

void TIpTerminalBuffer::tbSetRowCount(int32_t n)
{
    // The screen can hold no more rows than the array, so a larger count is ignored without an
    // error.
    if (n == rowCount_ || n > svRowCount_)
        return;
    if (n < 2)
        ThrowTooSmall("TIpTerminalBuffer.tbSetRowCount");
    if (regionActive_)
        SetRegionActive(false);
    // Keeps the stops of the first min(old, new) screen rows.
    ResizeBitSet(vertTabs_, rowCount_, n);
    rowCount_ = n;
    // Recomputed after rowCount_ changes, since the screen rows sit at the bottom of the array.
    regionTop_ = FirstScreenRow();
    regionHeight_ = n;
    if (cursorRow_ < regionTop_)
        PlaceCursor(regionTop_, cursorCol_);
}

void TIpTerminalBuffer::tbSetSVRowCount(int32_t n)
{
    if (n == svRowCount_)
        return;
    if (n < 2)
        ThrowTooSmall("TIpTerminalBuffer.tbSetSVRowCount");
    // The array keeps its bottom rows, so every internal row shifts by delta. Example: 100 rows in
    // all, 24 on screen, n 120: delta 20, region top 96, and a cursor on row 80 moves to row 100.
    int32_t delta = n - svRowCount_;
    // The screen cannot be taller than the array, so it shrinks with it.
    if (n < rowCount_) {
        ResizeBitSet(vertTabs_, rowCount_, n);
        rowCount_ = n;
        regionHeight_ = n;
    }
    if (regionActive_) {
        // The region keeps its screen rows.
        regionTop_ = Clamp(regionTop_ + delta, n - rowCount_, n - 1);
        regionHeight_ = std::min(regionHeight_, n - regionTop_);
    } else {
        regionTop_ = n - rowCount_;
    }
    // Internal rows of the saved scroll margins shift with the array.
    scrollTop_ += delta;
    scrollBottom_ += delta;
    cells_.SetRowCount(n);
    svRowCount_ = n;
    // Clamped to the screen; a cursor in cut-off rows goes to the first screen row left.
    int32_t row = Clamp(cursorRow_ + delta, FirstScreenRow(), n - 1);
    cursorMoved_ = cursorMoved_ || row != cursorRow_ + delta || delta != 0;
    cursorRow_ = row;
    // A row cut off takes the cursor to the first row left, which may be double width.
    if (cursorCol_ > RightMargin())
        PlaceCursor(cursorRow_, cursorCol_);
    MarkScreenChanged();
    NotifyCursor();
}

// ---- helpers ----

int32_t TIpTerminalBuffer::InternalRow(int32_t row) const
{
    // Screen row 1 is the first screen row; 0, -1, ... reach up into the scroll-back. Example:
    // first screen row 76: row 1 is internal 76, row -75 internal 0, row -76 gives -1. Computed in
    // 64 bits so that extreme rows fall outside and don't wrap.
    int64_t internal = int64_t{row} + FirstScreenRow() - 1;
    return internal < 0 || internal >= svRowCount_ ? -1 : static_cast<int32_t>(internal);
}

const uint8_t* TIpTerminalBuffer::RowPtr(int32_t plane, int32_t row) const
{
    int32_t internal = InternalRow(row);
    // The const GetItemPtr leaves the row's note alone, so reading does not count a row as
    // written.
    return internal < 0 ? nullptr : cells_.GetItemPtr(internal, 0, plane);
}

const TIpColor* TIpTerminalBuffer::GetLineForeColorPtr(int32_t row) const
{
    return reinterpret_cast<const TIpColor*>(RowPtr(kForeColorPlane, row));
}

const TIpColor* TIpTerminalBuffer::GetLineBackColorPtr(int32_t row) const
{
    return reinterpret_cast<const TIpColor*>(RowPtr(kBackColorPlane, row));
}

bool TIpTerminalBuffer::GetLineCells(int32_t row, TIpLineCells& cells) const
{
    int32_t internal = InternalRow(row);
    const uint8_t* planes[kPlaneCount];
    // GetRowItems finds the row once for all five planes; false for rows outside the array or
    // before the array has storage.
    if (internal < 0 || !cells_.GetRowItems(internal, planes))
        return false;
    cells = {planes[kCharPlane], planes[kCharSetPlane], planes[kAttrPlane],
             reinterpret_cast<const TIpColor*>(planes[kForeColorPlane]),
             reinterpret_cast<const TIpColor*>(planes[kBackColorPlane])};
    return true;
}

uint8_t* TIpTerminalBuffer::GetLineAttrPtrForUpdate(int32_t row)
{
    int32_t internal = InternalRow(row);
    // The writable GetItemPtr writes out the row's pending fill and counts it as written, so a
    // caller's writes through the pointer are kept.
    return internal < 0 ? nullptr : cells_.GetItemPtr(internal, 0, kAttrPlane);
}

void TIpTerminalBuffer::SetDefaultTabs()
{
    // Stops cover at least 132 columns, and never fewer than before or than the line is wide.
    tabCols_ = std::max({tabCols_, colCount_, kWidestVT100Line});
    ClearAllBits(horzTabs_, tabCols_);
    for (int32_t col = 0; col < tabCols_; col += 8)
        SetBit(horzTabs_, col);
}

void TIpTerminalBuffer::PlaceCursor(int32_t row, int32_t col)
{
    // Every placement cancels a pending deferred wrap, even if the cursor stays where it is.
    wrapPending_ = false;
    col = std::min(col, RowRightMargin(row)); // a double-width row holds half the columns
    if (row != cursorRow_ || col != cursorCol_) {
        cursorRow_ = row;
        cursorCol_ = col;
        cursorMoved_ = true;
    }
    // Called whether or not the position changed; the callback fires while cursorMoved_ is set,
    // which this method sets but never clears.
    NotifyCursor();
}

void TIpTerminalBuffer::NotifyCursor()
{
    if (cursorMoved_ && onCursorMoved_)
        onCursorMoved_(*this, CursorRow(), CursorCol());
}

void TIpTerminalBuffer::MarkChanged(int32_t leftCol, int32_t topRow, int32_t rightCol, int32_t bottomRow)
{
    // Columns come in 0-based and rows internal; the rectangle is stored 1-based in screen rows.
    TIpRect rect{leftCol + 1, ScreenRow(topRow), rightCol + 1, ScreenRow(bottomRow)};
    if (!hasInvalid_) {
        invalid_ = rect;
        hasInvalid_ = true;
        return;
    }
    // One bounding rectangle, however many cells change between paints.
    invalid_.Left = std::min(invalid_.Left, rect.Left);
    invalid_.Top = std::min(invalid_.Top, rect.Top);
    invalid_.Right = std::max(invalid_.Right, rect.Right);
    invalid_.Bottom = std::max(invalid_.Bottom, rect.Bottom);
}

void TIpTerminalBuffer::MarkScreenChanged()
{
    MarkChanged(0, FirstScreenRow(), LastCol(), svRowCount_ - 1);
}

void TIpTerminalBuffer::FillCells(int32_t row, int32_t fromCol, int32_t toCol)
{
    cells_.ClearItems(row, fromCol, toCol);
}

void TIpTerminalBuffer::FitCursorRow()
{
    PlaceCursor(cursorRow_, cursorCol_);
}

void TIpTerminalBuffer::ScrollRegionUp()
{
    // Without a scroll region the top screen row goes into the scroll-back.
    ScrollRows(1, regionActive_ ? regionTop_ : 0, RegionBottom());
    // Starting at internal row 0 scrolls the scroll-back with the screen, so the top screen row is
    // kept in the scroll-back and the oldest row is lost.
    MarkChanged(0, regionTop_, LastCol(), RegionBottom());
}

void TIpTerminalBuffer::ScrollRegionDown()
{
    // Always from the region top, so scrolling down never pulls rows out of the scroll-back.
    ScrollRows(-1, regionTop_, RegionBottom());
    MarkChanged(0, regionTop_, LastCol(), RegionBottom());
}

// ---- writing ----

void TIpTerminalBuffer::WriteChar(uint8_t ch)
{
    // The pending wrap happens before the write, so a line may scroll first and the character
    // lands at column 0 of the next row.
    if (wrapPending_)
        MoveCursorRight(autoWrap_, true);
    if (insertMode_)
        cells_.InsertItems(1, cursorRow_, cursorCol_, RightMargin() + 1);
    *cells_.GetItemPtr(cursorRow_, cursorCol_, kCharPlane) = ch;
    *cells_.GetItemPtr(cursorRow_, cursorCol_, kCharSetPlane) = charSet_;
    *cells_.GetItemPtr(cursorRow_, cursorCol_, kAttrPlane) = attr_;
    std::memcpy(cells_.GetItemPtr(cursorRow_, cursorCol_, kForeColorPlane), &foreColor_, sizeof foreColor_);
    std::memcpy(cells_.GetItemPtr(cursorRow_, cursorCol_, kBackColorPlane), &backColor_, sizeof backColor_);
    MarkChanged(cursorCol_, cursorRow_, insertMode_ ? RightMargin() : cursorCol_, cursorRow_);
    // The cursor stays on the last column with a wrap pending instead of wrapping now.
    if (deferredWrap_ && cursorCol_ == RightMargin()) {
        wrapPending_ = true;
        NotifyCursor();
        return;
    }
    MoveCursorRight(autoWrap_, true);
}

void TIpTerminalBuffer::WriteChars(const uint8_t* text, size_t count)
{
    while (count > 0) {
        // Run writing handles only deferred wrap; no deferred wrap, a pending wrap without
        // auto-wrap, or inserting from beyond the margin go through WriteChar.
        if (!deferredWrap_ || (wrapPending_ && !autoWrap_) ||
            (insertMode_ && !wrapPending_ && cursorCol_ > RightMargin())) {
            // Rare modes go character by character.
            WriteChar(*text++);
            --count;
            continue;
        }
        if (wrapPending_)
            MoveCursorRight(autoWrap_, true);
        if (cursorCol_ > RightMargin())
            PlaceCursor(cursorRow_, cursorCol_); // into a row made double width meanwhile
        int32_t col = cursorCol_;
        // A piece ends at the right margin. Example: margin 79, cursor 75, 10 characters: 5 are
        // written, the cursor stays on 79 with a wrap pending, and the next pass wraps (scrolling
        // at the region bottom) and writes the other 5 from column 0.
        int32_t n =
            static_cast<int32_t>(std::min<size_t>(count, static_cast<size_t>(RightMargin() - col + 1)));
        if (insertMode_) // the piece's room at once, as its characters would make it one by one
            cells_.InsertItems(n, cursorRow_, col, RightMargin() + 1);
        // In plane order after the character plane, as WriteRun takes one value for each later
        // plane.
        const uint32_t current[] = {charSet_, attr_, foreColor_, backColor_}; // after the character
        cells_.WriteRun(cursorRow_, col, n, text, current);
        MarkChanged(col, cursorRow_, insertMode_ ? RightMargin() : col + n - 1, cursorRow_);
        text += n;
        count -= static_cast<size_t>(n);
        int32_t last = col + n - 1;
        if (last == RightMargin()) {
            // Deferred wrap: the cursor stays on the last column until the next character.
            if (cursorCol_ != last) {
                cursorCol_ = last;
                cursorMoved_ = true;
            }
            wrapPending_ = true;
        } else {
            cursorCol_ = last + 1;
            cursorMoved_ = true;
        }
    }
    NotifyCursor();
}

// ---- cursor motion ----

void TIpTerminalBuffer::Backspace()
{
    // Column 0 stays; backspace never wraps to the row above.
    PlaceCursor(cursorRow_, cursorCol_ > 0 ? cursorCol_ - 1 : cursorCol_);
}

void TIpTerminalBuffer::CarriageReturn()
{
    PlaceCursor(cursorRow_, 0);
}

void TIpTerminalBuffer::LineFeed()
{
    if (newLineMode_)
        CarriageReturn();
    MoveCursorDown(true);
}

void TIpTerminalBuffer::HorzTab()
{
    int32_t col = cursorCol_ + 1;
    // The next stop after the cursor, or the right margin when none comes before it.
    while (col < RightMargin() && !IsBitSet(horzTabs_, col))
        ++col;
    PlaceCursor(cursorRow_, std::min(col, RightMargin()));
}

void TIpTerminalBuffer::VertTab()
{
    // At or below the region bottom the cursor stays, but the placement still cancels a pending
    // wrap.
    if (cursorRow_ >= RegionBottom()) {
        PlaceCursor(cursorRow_, cursorCol_);
        return;
    }
    int32_t row = cursorRow_ + 1;
    // vertTabs_ holds one bit for each 0-based screen row; the search stops at the region bottom.
    while (row < RegionBottom() && !IsBitSet(vertTabs_, ScreenRow(row) - 1))
        ++row;
    PlaceCursor(row, cursorCol_);
}

void TIpTerminalBuffer::MoveCursorUp(bool scroll, int32_t count)
{
    // Multi-row moves never scroll: they stop at the region top, or at the first screen row when
    // the cursor starts above the region.
    if (count > 1) {
        int32_t limit = cursorRow_ >= regionTop_ ? regionTop_ : FirstScreenRow();
        PlaceCursor(static_cast<int32_t>(std::max<int64_t>(limit, int64_t{cursorRow_} - count)), cursorCol_);
        return;
    }
    // A count of 1 or less moves one row, scrolling the region down at its top when asked.
    if (cursorRow_ == regionTop_) {
        if (scroll)
            ScrollRegionDown();
        PlaceCursor(cursorRow_, cursorCol_);
    } else {
        PlaceCursor(cursorRow_ > FirstScreenRow() ? cursorRow_ - 1 : cursorRow_, cursorCol_);
    }
}

void TIpTerminalBuffer::MoveCursorDown(bool scroll, int32_t count)
{
    if (count > 1) {
        // Inside or above the region the move stops at its bottom; below it, at the last row.
        int32_t limit = cursorRow_ <= RegionBottom() ? RegionBottom() : svRowCount_ - 1;
        PlaceCursor(static_cast<int32_t>(std::min<int64_t>(limit, int64_t{cursorRow_} + count)), cursorCol_);
        return;
    }
    if (cursorRow_ == RegionBottom()) {
        if (scroll)
            ScrollRegionUp();
        PlaceCursor(cursorRow_, cursorCol_);
    } else {
        PlaceCursor(cursorRow_ < svRowCount_ - 1 ? cursorRow_ + 1 : cursorRow_, cursorCol_);
    }
}

void TIpTerminalBuffer::MoveCursorLeft(bool wrap, bool scroll, int32_t count)
{
    // Without wrap a multi-column move is one clamped placement; with wrap it steps so that each
    // row change and scroll is done in turn.
    if (count > 1 && !wrap) {
        PlaceCursor(cursorRow_, static_cast<int32_t>(std::max<int64_t>(0, int64_t{cursorCol_} - count)));
        return;
    }
    // A count of 0 or below is 1, and steps are capped at the number of cells; the product is
    // taken in 64 bits.
    for (int64_t i = std::min<int64_t>(std::max(count, 1), int64_t{colCount_} * svRowCount_); i > 0; --i) {
        if (cursorCol_ > 0) {
            PlaceCursor(cursorRow_, cursorCol_ - 1);
        } else if (!wrap) {
            PlaceCursor(cursorRow_, cursorCol_);
        } else if (cursorRow_ == regionTop_) {
            if (scroll) {
                ScrollRegionDown();
                PlaceCursor(cursorRow_, RightMargin());
            } else {
                PlaceCursor(cursorRow_, cursorCol_);
            }
        } else if (cursorRow_ > FirstScreenRow()) {
            // Wraps to the previous row's own right margin, which is halved on a double-width row.
            PlaceCursor(cursorRow_ - 1, RowRightMargin(cursorRow_ - 1));
        } else {
            PlaceCursor(cursorRow_, cursorCol_);
        }
    }
}

void TIpTerminalBuffer::MoveCursorRight(bool wrap, bool scroll, int32_t count)
{
    if (count > 1 && !wrap) {
        PlaceCursor(cursorRow_,
                    static_cast<int32_t>(std::min<int64_t>(RightMargin(), int64_t{cursorCol_} + count)));
        return;
    }
    // Same stepping rules as MoveCursorLeft.
    for (int64_t i = std::min<int64_t>(std::max(count, 1), int64_t{colCount_} * svRowCount_); i > 0; --i) {
        if (cursorCol_ < RightMargin()) {
            PlaceCursor(cursorRow_, cursorCol_ + 1);
        } else if (!wrap) {
            PlaceCursor(cursorRow_, cursorCol_);
        } else if (cursorRow_ == RegionBottom()) {
            if (scroll) {
                ScrollRegionUp();
                PlaceCursor(cursorRow_, 0);
            } else {
                PlaceCursor(cursorRow_, cursorCol_);
            }
        } else if (cursorRow_ < svRowCount_ - 1) {
            PlaceCursor(cursorRow_ + 1, 0);
        } else {
            // Below the scroll region on the last row: nothing scrolls, the line starts again.
            PlaceCursor(cursorRow_, 0);
        }
    }
}

int32_t TIpTerminalBuffer::CursorRow() const
{
    // Example: origin mode, region top 80: internal row 82 reads as row 3.
    return cursorRow_ - (absoluteAddressing_ ? FirstScreenRow() : regionTop_) + 1;
}

void TIpTerminalBuffer::SetCursorRow(int32_t row)
{
    // The same row is still placed, so the column is clamped and a pending wrap is cancelled.
    if (row == CursorRow()) {
        PlaceCursor(cursorRow_, cursorCol_);
        return;
    }
    int64_t internal = int64_t{row} - 1 + (absoluteAddressing_ ? FirstScreenRow() : regionTop_);
    // Host addressing never reaches the scroll-back, and in origin mode never leaves the region.
    if (absoluteAddressing_)
        PlaceCursor(ClampWide(internal, FirstScreenRow(), svRowCount_ - 1), cursorCol_);
    else
        PlaceCursor(ClampWide(internal, regionTop_, RegionBottom()), cursorCol_);
}

void TIpTerminalBuffer::SetCursorCol(int32_t col)
{
    // The host's 1-based column, clamped to the row's columns.
    PlaceCursor(cursorRow_, ClampWide(int64_t{col} - 1, 0, RightMargin()));
}

void TIpTerminalBuffer::SetCursorPosition(int32_t row, int32_t col)
{
    SetCursorRow(row);
    SetCursorCol(col);
}

void TIpTerminalBuffer::SetScrollRegion(int32_t top, int32_t bottom)
{
    // Example: 24 rows, top 5, bottom 20: internal rows from the first screen row + 4 to + 19,
    // region on; top 1 and bottom 24 leave it off.
    top = Clamp(top, 1, rowCount_);
    bottom = Clamp(bottom, 1, rowCount_);
    // An empty or inverted region is ignored and the previous one kept.
    if (top >= bottom)
        return;
    scrollTop_ = top + FirstScreenRow() - 1;
    scrollBottom_ = bottom + FirstScreenRow() - 1;
    // Turned off first so that turning it on reloads regionTop_ from the new margins and homes the
    // cursor.
    if (regionActive_)
        SetRegionActive(false);
    if (top != 1 || bottom != rowCount_)
        SetRegionActive(true);
}

void TIpTerminalBuffer::SetRegionActive(bool on)
{
    if (on == regionActive_)
        return;
    regionActive_ = on;
    if (on) {
        regionTop_ = scrollTop_;
        regionHeight_ = scrollBottom_ - scrollTop_ + 1;
    } else {
        regionTop_ = FirstScreenRow();
        regionHeight_ = rowCount_;
    }
    // Every change of region homes the cursor to the region top, column 0.
    PlaceCursor(regionTop_, 0);
}

// ---- editing ----

void TIpTerminalBuffer::DeleteChars(int32_t n)
{
    // Limited to the columns from the cursor to the right margin; n of 0 or below changes no cells
    // but still cancels a pending wrap.
    int32_t k = static_cast<int32_t>(std::min<int64_t>(n, RightMargin() - cursorCol_ + 1));
    wrapPending_ = false;
    if (k <= 0)
        return;
    // Columns beyond the right margin don't move.
    cells_.DeleteItems(k, cursorRow_, cursorCol_, RightMargin() + 1);
    MarkChanged(cursorCol_, cursorRow_, RightMargin(), cursorRow_);
}

void TIpTerminalBuffer::InsertChars(int32_t n)
{
    int32_t k = static_cast<int32_t>(std::min<int64_t>(n, RightMargin() - cursorCol_ + 1));
    wrapPending_ = false;
    if (k <= 0)
        return;
    cells_.InsertItems(k, cursorRow_, cursorCol_, RightMargin() + 1);
    MarkChanged(cursorCol_, cursorRow_, RightMargin(), cursorRow_);
}

void TIpTerminalBuffer::EraseChars(int32_t n)
{
    wrapPending_ = false;
    int64_t left = n;
    // Erasing goes on across rows, to the region bottom or the cursor row if that is lower.
    // Example: margin 79, cursor 78, n 5: columns 78..79, then 0..2 of the next row.
    int32_t lastRow = std::max(cursorRow_, RegionBottom());
    int32_t col = cursorCol_;
    for (int32_t row = cursorRow_; left > 0 && row <= lastRow; ++row) {
        int32_t to = static_cast<int32_t>(std::min<int64_t>(RowRightMargin(row), col + left - 1));
        FillCells(row, col, to);
        MarkChanged(col, row, to, row);
        left -= to - col + 1;
        col = 0;
    }
}

void TIpTerminalBuffer::DeleteLines(int32_t n)
{
    wrapPending_ = false;
    // Lines are deleted only with the cursor inside the region; rows from the cursor to the region
    // bottom scroll up and fill enters at the bottom.
    if (n == 0 || cursorRow_ < regionTop_ || cursorRow_ > RegionBottom())
        return;
    ScrollRows(n, cursorRow_, RegionBottom());
    MarkChanged(0, cursorRow_, LastCol(), RegionBottom());
}

void TIpTerminalBuffer::InsertLines(int32_t n)
{
    wrapPending_ = false;
    // Same limits as DeleteLines; the rows scroll down from the cursor row instead.
    if (n == 0 || cursorRow_ < regionTop_ || cursorRow_ > RegionBottom())
        return;
    ScrollRows(n == INT32_MIN ? INT32_MAX : -n, cursorRow_, RegionBottom());
    MarkChanged(0, cursorRow_, LastCol(), RegionBottom());
}

void TIpTerminalBuffer::EraseToEOL()
{
    wrapPending_ = false;
    FillCells(cursorRow_, cursorCol_, RightMargin());
    MarkChanged(cursorCol_, cursorRow_, RightMargin(), cursorRow_);
}

void TIpTerminalBuffer::EraseFromBOL()
{
    wrapPending_ = false;
    FillCells(cursorRow_, 0, cursorCol_);
    MarkChanged(0, cursorRow_, cursorCol_, cursorRow_);
}

void TIpTerminalBuffer::EraseLine()
{
    wrapPending_ = false;
    FillCells(cursorRow_, 0, RightMargin());
    MarkChanged(0, cursorRow_, RightMargin(), cursorRow_);
}

void TIpTerminalBuffer::EraseToEOW()
{
    EraseToEOL();
    int32_t last = svRowCount_ - 1;
    if (cursorRow_ < last) {
        // Scrolling the rows below the cursor up by their own count blanks them all, which the
        // array notes without writing each row.
        ScrollRows(last - cursorRow_, cursorRow_ + 1, last);
        MarkChanged(0, cursorRow_ + 1, LastCol(), last);
    }
}

void TIpTerminalBuffer::EraseFromBOW()
{
    EraseFromBOL();
    if (cursorRow_ > FirstScreenRow()) {
        // Rows from the first screen row to above the cursor are blanked in one scroll; the
        // scroll-back is untouched.
        ScrollRows(cursorRow_ - FirstScreenRow(), FirstScreenRow(), cursorRow_ - 1);
        MarkChanged(0, FirstScreenRow(), LastCol(), cursorRow_ - 1);
    }
}

void TIpTerminalBuffer::EraseScreen()
{
    wrapPending_ = false;
    // The whole array scrolls up a screen: the screen's text goes into the scroll-back and the
    // screen rows enter blank. The cursor does not move.
    ScrollRows(rowCount_, 0, svRowCount_ - 1);
    MarkScreenChanged();
}

void TIpTerminalBuffer::ClearAll()
{
    // Every row, scroll-back included, takes the fill values; blink can remain only if the current
    // attribute blinks.
    cells_.Clear();
    mayHoldBlink_ = (attr_ & kIpAttrBlink) != 0;
    SetCursorPosition(1, 1);
    MarkScreenChanged();
}

void TIpTerminalBuffer::Reset()
{
    // Defaults are set before Clear, so the cleared cells take the default rendition.
    SetAttr(defAttr_);
    SetCharSet(defCharSet_);
    SetForeColor(defForeColor_);
    SetBackColor(defBackColor_);
    cells_.Clear();
    mayHoldBlink_ = (attr_ & kIpAttrBlink) != 0;
    ClearAllVertTabs();
    SetDefaultTabs();
    // Absolute addressing and region off come before SetCursorPosition, so (1, 1) is the first
    // screen row.
    absoluteAddressing_ = true;
    autoWrap_ = true;
    deferredWrap_ = true;
    insertMode_ = false;
    newLineMode_ = false;
    SetRegionActive(false);
    wrapPending_ = false;
    SetCursorPosition(1, 1);
    MarkScreenChanged();
}

void TIpTerminalBuffer::ScrollRows(int32_t count, int32_t top, int32_t bottom)
{
    cells_.ScrollRows(count, top, bottom);
    if (onScrollRows_)
        onScrollRows_(*this, count, ScreenRow(top), ScreenRow(bottom));
    // A double-width row may have come under the cursor.
    if (cursorCol_ > RightMargin())
        PlaceCursor(cursorRow_, cursorCol_);
}

// ---- tab stops ----

void TIpTerminalBuffer::SetHorzTab()
{
    // Stops are kept by 0-based column.
    SetBit(horzTabs_, cursorCol_);
}
void TIpTerminalBuffer::ClearHorzTab()
{
    ClearBit(horzTabs_, cursorCol_);
}
void TIpTerminalBuffer::ClearAllHorzTabs()
{
    ClearAllBits(horzTabs_, tabCols_);
}
void TIpTerminalBuffer::ClearAllVertTabs()
{
    ClearAllBits(vertTabs_, rowCount_);
}

// ---- attributes and colours ----

void TIpTerminalBuffer::SetAttr(uint8_t attr)
{
    attr_ = attr;
    // Sticky: stays true once any blinking attribute was used, until a clear.
    mayHoldBlink_ = mayHoldBlink_ || (attr & kIpAttrBlink) != 0;
    // Cells filled from now on (erase, scroll, insert) take this attribute.
    cells_.SetFillValue(attr, kAttrPlane);
}

void TIpTerminalBuffer::SetForeColor(TIpColor color)
{
    if (color == foreColor_)
        return;
    foreColor_ = color;
    cells_.SetFillValue(color, kForeColorPlane);
}

void TIpTerminalBuffer::SetBackColor(TIpColor color)
{
    if (color == backColor_)
        return;
    backColor_ = color;
    cells_.SetFillValue(color, kBackColorPlane);
}

void TIpTerminalBuffer::SetCharSet(uint8_t charSet)
{
    if (charSet == charSet_)
        return;
    charSet_ = charSet;
    cells_.SetFillValue(charSet, kCharSetPlane);
}

void TIpTerminalBuffer::SetDefForeColor(TIpColor color)
{
    if (color == defForeColor_)
        return;
    // Every fore-colour item equal to the old default changes, scroll-back included; the current
    // colour and the fill value are left as they are.
    cells_.ReplaceItems(defForeColor_, color, kForeColorPlane);
    defForeColor_ = color;
}

void TIpTerminalBuffer::SetDefBackColor(TIpColor color)
{
    if (color == defBackColor_)
        return;
    // Same as SetDefForeColor, on the back-colour plane.
    cells_.ReplaceItems(defBackColor_, color, kBackColorPlane);
    defBackColor_ = color;
}

void TIpTerminalBuffer::SetBlankChar(uint8_t ch)
{
    if (ch == blankChar_)
        return;
    blankChar_ = ch;
    // Only cells filled from now on take the new blank character; cells already blank keep the old
    // one.
    cells_.SetFillValue(ch, kCharPlane);
}

// ---- reading ----
