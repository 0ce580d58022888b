/*
 * Keeps the window's scroll position, cell size and client size, and derives from them the visible
 * rows and columns and the text and margin rectangles; each scroll call clamps the position and
 * then calls Relayout. Nothing is laid out or scrolled until a buffer is attached and Ready()
 * holds, so SetCellSize and SetClientSize come first. A selection starts at MouseDown's anchor and
 * grows with MouseMove or AutoScroll. MarkCells writes the selected bit into the buffer's cell
 * attributes and reports each changed row through onRepaintRow_. SelectedText and SmartClickText
 * read the text back out of the buffer.
 */
#include "terminal/IpTermView.h"

#include <algorithm>
#include <cstring>

namespace {

// The columns of row (1 .. cols) that the selection sel covers, read as a stream of text from its
// start to its end: first > last when none.
struct ColumnSpan
{
    int32_t first, last;
};
// A selection with Top and Bottom both 0 is empty. Example: sel {5,2,10,4} with 80 columns gives
// columns 5..80 on row 2, 1..80 on row 3 and 1..10 on row 4.
ColumnSpan SelectedColumns(const TIpRect& sel, int32_t row, int32_t cols)
{
    if ((sel.Top == 0 && sel.Bottom == 0) || row < sel.Top || row > sel.Bottom)
        return {1, 0};
    return {row == sel.Top ? std::max(sel.Left, 1) : 1, row == sel.Bottom ? std::min(sel.Right, cols) : cols};
}

// Sets or clears the selected mark of a row's columns, eight cells at a time; true when any changed.
bool MarkSpan(uint8_t* attrs, ColumnSpan span, bool selected)
{
    if (span.first > span.last)
        return false;
    uint8_t* cells = attrs + span.first - 1;
    const int32_t count = span.last - span.first + 1;
    // Puts the kIpAttrSelected bit in each of the eight bytes of a word, so eight cells are tested
    // and set at once; memcpy keeps the loads and stores free of alignment rules.
    constexpr uint64_t kEveryCell = 0x0101010101010101ULL * kIpAttrSelected;
    const uint64_t wanted = selected ? kEveryCell : 0;
    uint64_t changed = 0;
    int32_t i = 0;
    for (; i + 8 <= count; i += 8) {
        uint64_t word;
        std::memcpy(&word, cells + i, sizeof word);
        // Only the selected bits that differ from the wanted state count as changes; the next line
        // leaves every other attribute bit as it was.
        changed |= (word ^ wanted) & kEveryCell;
        word = (word & ~kEveryCell) | wanted;
        std::memcpy(cells + i, &word, sizeof word);
    }
    const auto wantedCell = static_cast<uint8_t>(wanted & kIpAttrSelected);
    for (; i < count; ++i) {
        changed |= (cells[i] ^ wantedCell) & kIpAttrSelected;
        cells[i] = static_cast<uint8_t>((cells[i] & ~kIpAttrSelected) | wantedCell);
    }
    return changed != 0;
}

int32_t CeilDiv(int32_t a, int32_t b)
{
    // Rounds up for a non-negative a and a positive b, so a partly shown cell counts: CeilDiv(405,
    // 8) = 51.
    return (a + b - 1) / b;
}

} // namespace

void TIpTermView::SetCellSize(int32_t width, int32_t height)
{
    cellWidth_ = width;
    cellHeight_ = height;
}

void TIpTermView::SetClientSize(int32_t width, int32_t height)
{
    clientWidth_ = std::max(width, 0);
    clientHeight_ = std::max(height, 0);
}

void TIpTermView::Relayout()
{
    if (buffer_ == nullptr) {
        visibleCols_ = fullCols_ = visibleRows_ = fullRows_ = 0;
        return;
    }
    if (!Ready())
        return; // nothing to divide by until the font is measured
    const int32_t cols = buffer_->ColCount();
    const int32_t rows = buffer_->RowCount();
    // Visible counts cells that are partly shown, full counts only whole ones; both stop at the
    // columns left from leftCol_. Example: client 405, cell 8, 80 columns, leftCol_ 30: visible =
    // min(51, 51) = 51, full = min(50, 51) = 50.
    visibleCols_ = std::min(CeilDiv(clientWidth_, cellWidth_), cols - leftCol_ + 1);
    fullCols_ = std::min(clientWidth_ / cellWidth_, cols - leftCol_ + 1);
    visibleRows_ = std::min(CeilDiv(clientHeight_, cellHeight_), rows - topRow_ + 1);
    fullRows_ = std::min(clientHeight_ / cellHeight_, rows - topRow_ + 1);
    horzBarNeeded_ = fullCols_ < cols;
    vertBarNeeded_ = fullRows_ < rows;
    // The text rectangle ends at the last cell or at the client edge, whichever comes first; the
    // right and bottom margins cover whatever client area lies beyond it.
    int32_t right = std::min(visibleCols_ * cellWidth_, clientWidth_);
    int32_t bottom = std::min(visibleRows_ * cellHeight_, clientHeight_);
    textRect_ = {0, 0, right, bottom};
    rightMargin_ = {right, 0, clientWidth_ - right, bottom};
    bottomMargin_ = {0, bottom, clientWidth_, clientHeight_ - bottom};
}

bool TIpTermView::VertBarShown() const
{
    // Besides whole rows not fitting, scroll-back rows beyond the screen's rows also call for the
    // bar.
    return vertBarNeeded_ || (buffer_ != nullptr && buffer_->SVRowCount() > buffer_->RowCount());
}

TIpScrollInfo TIpTermView::HorzScrollInfo() const
{
    if (buffer_ == nullptr)
        return {};
    return {0, buffer_->ColCount() - 1, fullCols_, leftCol_ - 1};
}

TIpScrollInfo TIpTermView::VertScrollInfo() const
{
    if (buffer_ == nullptr)
        return {};
    const int32_t rows = buffer_->RowCount();
    // The range reaches back into the scroll-back only when no bar is needed for the screen itself
    // or scroll-back viewing is on; the position is topRow_ - 1, which makes it 0-based.
    int32_t min = !vertBarNeeded_ || scrollback_ ? rows - buffer_->SVRowCount() : 0;
    return {min, rows - 1, fullRows_, topRow_ - 1};
}

TIpPaintView TIpTermView::PaintView(TIpColor fontColor, TIpColor color) const
{
    return {cellWidth_, cellHeight_, leftCol_, topRow_, visibleCols_, visibleRows_, fontColor, color};
}

int32_t TIpTermView::TopRowLowerBound() const
{
    return !vertBarNeeded_ || scrollback_ ? OldestRow() : 1;
}

bool TIpTermView::ScrollToLeftCol(int32_t col)
{
    if (!Ready())
        return false;
    // The highest left column that still fills the window with whole cells: 80 columns with 50
    // full gives 31; when everything fits the result is 1.
    int32_t upper = std::max(buffer_->ColCount() - fullCols_ + 1, 1);
    col = Clamp(col, 1, upper);
    if (col == leftCol_)
        return false;
    leftCol_ = col;
    Relayout();
    return true;
}

bool TIpTermView::ScrollToTopRow(int32_t row)
{
    if (!Ready())
        return false;
    int32_t upper = std::max(buffer_->RowCount() - fullRows_ + 1, 1);
    // The lower bound is applied first, so when upper lies below it, upper wins. A false result
    // means the row did not change.
    row = std::min(std::max(row, TopRowLowerBound()), upper);
    if (row == topRow_)
        return false;
    topRow_ = row;
    Relayout();
    return true;
}

bool TIpTermView::HorzScroll(TIpScrollRequest request, int32_t position)
{
    switch (request) {
    case TIpScrollRequest::LineBack:
        return ScrollToLeftCol(leftCol_ - 1);
    case TIpScrollRequest::LineForward:
        return ScrollToLeftCol(leftCol_ + 1);
    case TIpScrollRequest::PageBack:
        return ScrollToLeftCol(leftCol_ - fullCols_);
    case TIpScrollRequest::PageForward:
        return ScrollToLeftCol(leftCol_ + fullCols_);
    case TIpScrollRequest::Thumb:
        // The thumb position is read as a signed 16-bit value and turned from 0-based into a
        // 1-based column.
        return ScrollToLeftCol(static_cast<int16_t>(position) + 1);
    default:
        return false;
    }
}

bool TIpTermView::VertScroll(TIpScrollRequest request, int32_t position)
{
    if (vertBarNeeded_) {
        // Scrolling up past the first screen row starts scroll-back viewing; any scrolling while
        // the view is back inside the screen ends it.
        if (scrollback_ && topRow_ > 1)
            scrollback_ = false;
        if (!scrollback_ && request == TIpScrollRequest::LineBack && topRow_ == 1)
            scrollback_ = true;
    }
    switch (request) {
    case TIpScrollRequest::LineBack:
        return ScrollToTopRow(topRow_ - 1);
    case TIpScrollRequest::LineForward:
        return ScrollToTopRow(topRow_ + 1);
    case TIpScrollRequest::PageBack:
        return ScrollToTopRow(topRow_ - fullRows_);
    case TIpScrollRequest::PageForward:
        return ScrollToTopRow(topRow_ + fullRows_);
    case TIpScrollRequest::Thumb:
        return ScrollToTopRow(static_cast<int16_t>(position) + 1);
    default:
        return false;
    }
}

bool TIpTermView::Resized()
{
    if (cellWidth_ <= 0 || cellHeight_ <= 0 || buffer_ == nullptr)
        return false;
    Relayout();
    bool moved = false;
    // After the window grows while scrolled right or down, blank space lies past the last column
    // or row; scrolling back puts the last column or row at the edge. Example: 80 columns, client
    // 640, cell 8: ScrollToLeftCol(1).
    if (leftCol_ > 1 && visibleCols_ * cellWidth_ < clientWidth_)
        moved |= ScrollToLeftCol(buffer_->ColCount() - clientWidth_ / cellWidth_ + 1);
    if (topRow_ >= 2 && visibleRows_ * cellHeight_ < clientHeight_)
        moved |= ScrollToTopRow(buffer_->RowCount() - clientHeight_ / cellHeight_ + 1);
    return moved;
}

void TIpTermView::Home()
{
    leftCol_ = 1;
    topRow_ = 1;
    Relayout();
}

void TIpTermView::ClampPointer(int32_t& x, int32_t& y) const
{
    // Keeps the pointer inside the drawn cells, so dividing by the cell size always gives a cell
    // that is shown.
    x = Clamp(x, 0, std::max(visibleCols_ * cellWidth_ - 1, 0));
    y = Clamp(y, 0, std::max(visibleRows_ * cellHeight_ - 1, 0));
}

void TIpTermView::MouseDown(int32_t x, int32_t y)
{
    if (!Ready())
        return;
    ClampPointer(x, y);
    ClearSelection(); // every click starts afresh, also after a selection into the scroll-back
    selecting_ = true;
    anchorCol_ = x / cellWidth_ + leftCol_;
    anchorRow_ = y / cellHeight_ + topRow_;
    selection_ = {anchorCol_, anchorRow_, anchorCol_, anchorRow_};
}

void TIpTermView::MouseMove(int32_t x, int32_t y)
{
    if (!selecting_ || !Ready())
        return;
    ClampPointer(x, y);
    hasSelection_ = true;
    // A click alone leaves hasSelection_ false, so SelectedText stays empty until the pointer
    // moves.
    int32_t col = Clamp(x / cellWidth_ + leftCol_, 1, buffer_->ColCount());
    int32_t row = Clamp(y / cellHeight_ + topRow_, OldestRow(), buffer_->RowCount());
    TIpRect next;
    // Orders the rectangle as a text stream: Left and Top always belong to the earlier end,
    // whichever side of the anchor the pointer is on.
    if (row < anchorRow_)
        next = {col, row, anchorCol_, anchorRow_};
    else if (row > anchorRow_)
        next = {anchorCol_, anchorRow_, col, row};
    else
        next = {std::min(col, anchorCol_), row, std::max(col, anchorCol_), row};
    // Must come before selection_ is replaced, since the old rectangle tells which cells to
    // unmark.
    MarkCells(selection_, next);
    selection_ = next;
}

void TIpTermView::MarkCells(const TIpRect& from, const TIpRect& to)
{
    if (buffer_ == nullptr)
        return;
    // Takes the union of both rectangles' rows; an empty rectangle adds none, and when both are
    // empty top stays above bottom and the loop is skipped.
    auto rowsOf = [](const TIpRect& r, int32_t& top, int32_t& bottom) {
        if (r.Top == 0 && r.Bottom == 0)
            return;
        top = std::min(top, r.Top);
        bottom = std::max(bottom, r.Bottom);
    };
    int32_t top = INT32_MAX, bottom = INT32_MIN;
    rowsOf(from, top, bottom);
    rowsOf(to, top, bottom);
    // Columns are those of the buffer now: after the host narrowed the screen a selection may name
    // columns that are gone.
    const int32_t cols = buffer_->ColCount();
    for (int32_t row = top; row <= bottom; ++row) {
        uint8_t* attrs = buffer_->GetLineAttrPtrForUpdate(row);
        if (attrs == nullptr)
            continue;
        const ColumnSpan wanted = SelectedColumns(to, row, cols), was = SelectedColumns(from, row, cols);
        // The wanted columns are marked; those on either side of them that were marked are not.
        bool touched = MarkSpan(attrs, wanted, true);
        // Clears the old columns on either side of the new ones. Example: was 3..20, wanted 8..12:
        // 3..7 and 13..20 are cleared. With wanted empty ({1, 0}) the first call clears nothing
        // and the second clears all of was.
        touched |= MarkSpan(attrs, {was.first, std::min(was.last, wanted.first - 1)}, false);
        touched |= MarkSpan(attrs, {std::max(was.first, wanted.last + 1), was.last}, false);
        if (touched && onRepaintRow_)
            onRepaintRow_(row);
    }
}

void TIpTermView::ClearSelection()
{
    MarkCells(selection_, {});
    selection_ = {};
    anchorCol_ = anchorRow_ = 0;
    hasSelection_ = false;
    selecting_ = false; // a drag goes on only from an anchor
}

void TIpTermView::CancelMode()
{
    ClearSelection();
    selecting_ = false;
}

bool TIpTermView::AutoScroll(int32_t x, int32_t y)
{
    if (!selecting_ || !Ready())
        return false;
    bool moved = false;
    // While dragging outside the client area, each call scrolls one column or row toward the
    // pointer and then extends the selection to the clamped pointer.
    if (horzBarNeeded_ && x < 0)
        moved |= HorzScroll(TIpScrollRequest::LineBack);
    else if (horzBarNeeded_ && x >= clientWidth_)
        moved |= HorzScroll(TIpScrollRequest::LineForward);
    if (y < 0)
        moved |= VertScroll(TIpScrollRequest::LineBack);
    else if (y >= clientHeight_)
        moved |= VertScroll(TIpScrollRequest::LineForward);
    MouseMove(x, y);
    return moved;
}

std::string TIpTermView::SelectedText() const
{
    std::string text;
    if (!hasSelection_ || buffer_ == nullptr)
        return text;
    const int32_t cols = buffer_->ColCount();
    for (int32_t row = selection_.Top; row <= selection_.Bottom; ++row) {
        int32_t first = std::max(row == selection_.Top ? selection_.Left : 1, 1);
        int32_t last = std::min(row == selection_.Bottom ? selection_.Right : cols, cols);
        // The line break is added before a row with no characters is skipped, so the pasted text
        // keeps one line per selected row.
        if (row > selection_.Top)
            text += "\r\n";
        const uint8_t* chars = buffer_->GetLineCharPtr(row);
        if (chars == nullptr)
            continue;
        // Blanks at a row's end are the screen's, not the text's: pasted, they would be typed.
        while (last >= first && chars[last - 1] == ' ')
            --last;
        if (first <= last)
            text.append(reinterpret_cast<const char*>(chars) + first - 1,
                        static_cast<size_t>(last - first + 1));
    }
    return text;
}

std::string TIpTermView::SmartClickText() const
{
    // Works only for a one-column selection, which is what a click leaves. It widens over
    // neighbouring digits: in "port 8080", a click on column 8 gives columns 6..9, "8080"; a click
    // on anything other than a digit gives an empty string.
    if (buffer_ == nullptr || selection_.Left != selection_.Right || selection_.Left < 1 ||
        selection_.Left > buffer_->ColCount())
        return {};
    const uint8_t* chars = buffer_->GetLineCharPtr(selection_.Top);
    if (chars == nullptr)
        return {};
    auto digit = [&](int32_t col) { return chars[col - 1] >= '0' && chars[col - 1] <= '9'; };
    int32_t first = selection_.Left, last = selection_.Left;
    if (!digit(first))
        return {};
    while (first > 1 && digit(first - 1))
        --first;
    while (last < buffer_->ColCount() && digit(last + 1))
        ++last;
    return std::string(reinterpret_cast<const char*>(chars) + first - 1,
                       static_cast<size_t>(last - first + 1));
}
