// The terminal window's view of a screen buffer, without the window: how many cells fit, which
// buffer column and row are at the left and top edge, the scroll-bar numbers, scroll-back viewing,
// and the mouse selection with its cell marks and the text it copies. Pixels come in from the
// window; rows to repaint go out through a callback.
#pragma once

#include "terminal/IpTermBuffer.h"
#include "terminal/IpTermSite.h"

#include <cstdint>
#include <functional>
#include <string>

// A scroll bar in the platform's terms: range Min..Max, Page items shown, Pos the first shown.
struct TIpScrollInfo
{
    int32_t Min = 0;
    int32_t Max = 0;
    int32_t Page = 0;
    int32_t Pos = 0;
    friend bool operator==(const TIpScrollInfo&, const TIpScrollInfo&) = default;
};

enum class TIpScrollRequest : uint8_t
{
    LineBack, // up or left
    LineForward,
    PageBack,
    PageForward,
    Thumb, // to the position given
    Other,
};

class TIpTermView
{
public:
    using TRepaintRowEvent = std::function<void(int32_t row)>;

    // The buffer of the current emulator; nullptr while none. The buffer must outlive its use here.
    void SetBuffer(TIpTerminalBuffer* buffer) { buffer_ = buffer; }
    TIpTerminalBuffer* Buffer() const { return buffer_; }
    void SetCellSize(int32_t width, int32_t height);
    int32_t CellWidth() const { return cellWidth_; }
    int32_t CellHeight() const { return cellHeight_; }
    void SetClientSize(int32_t width, int32_t height);
    int32_t ClientWidth() const { return clientWidth_; }
    int32_t ClientHeight() const { return clientHeight_; }
    // Rows whose selection marks changed; the window repaints those it shows.
    void SetOnRepaintRow(TRepaintRowEvent handler) { onRepaintRow_ = std::move(handler); }

    // ---- layout ----
    // Counts the visible cells and decides the scroll bars. Does nothing until the cell size is known.
    void Relayout();
    int32_t VisibleCols() const { return visibleCols_; }
    int32_t FullyVisibleCols() const { return fullCols_; }
    int32_t VisibleRows() const { return visibleRows_; }
    int32_t FullyVisibleRows() const { return fullRows_; }
    bool HorzBarNeeded() const { return horzBarNeeded_; }
    bool VertBarNeeded() const { return vertBarNeeded_; }
    // The vertical bar also shows while there are scroll-back rows to reach.
    bool VertBarShown() const;
    TIpPixelRect TextRect() const { return textRect_; }
    TIpPixelRect RightMargin() const { return rightMargin_; }
    TIpPixelRect BottomMargin() const { return bottomMargin_; }
    TIpScrollInfo HorzScrollInfo() const;
    TIpScrollInfo VertScrollInfo() const;
    // What the emulators paint from, with the window's colours.
    TIpPaintView PaintView(TIpColor fontColor, TIpColor color) const;

    // ---- scrolling; each returns true when the view moved (then everything is repainted) ----
    int32_t LeftCol() const { return leftCol_; }
    int32_t TopRow() const { return topRow_; }
    bool Scrollback() const { return scrollback_; }
    void SetScrollback(bool on) { scrollback_ = on; }
    bool ScrollToLeftCol(int32_t col);
    bool ScrollToTopRow(int32_t row);
    // The screen's last row at the window's bottom, where typing shows.
    bool ScrollToScreenBottom() { return ScrollToTopRow(INT32_MAX); }
    bool HorzScroll(TIpScrollRequest request, int32_t position = 0);
    bool VertScroll(TIpScrollRequest request, int32_t position = 0);
    // After the window changed size: brings the last columns and rows into view where room grew.
    bool Resized();
    // Back to column 1 and row 1 (after the column count changes).
    void Home();

    // ---- selection ----
    bool Selecting() const { return selecting_; }
    bool HasSelection() const { return hasSelection_; }
    // Start column, start row, end column, end row; all 0 without a selection.
    TIpRect SelectionRect() const { return selection_; }
    void MouseDown(int32_t x, int32_t y);
    void MouseMove(int32_t x, int32_t y);
    void MouseUp() { selecting_ = false; }
    // Esc while selecting, or the window losing the mouse.
    void CancelMode();
    // Unmarks the selected cells and forgets the selection; a drag in progress ends with it.
    void ClearSelection();
    // While selecting with the pointer outside the window: one step of scrolling, then the
    // selection follows the pointer. Returns true when the view moved.
    bool AutoScroll(int32_t x, int32_t y);
    // The selected cells as stored, less the blanks that end each row, with CR LF between rows and
    // none after the last; empty without a selection.
    std::string SelectedText() const;
    // The run of digits on the selection's start row that holds its start column; empty when that
    // cell is no digit or the selection spans columns.
    std::string SmartClickText() const;

private:
    bool Ready() const { return buffer_ != nullptr && cellWidth_ > 0 && cellHeight_ > 0; }
    int32_t OldestRow() const { return buffer_->RowCount() - buffer_->SVRowCount() + 1; }
    int32_t TopRowLowerBound() const;
    void ClampPointer(int32_t& x, int32_t& y) const;
    // Sets or clears the selected mark on the cells of sel; repaints the rows touched.
    void MarkCells(const TIpRect& from, const TIpRect& to);

    TIpTerminalBuffer* buffer_ = nullptr;
    int32_t cellWidth_ = 0;
    int32_t cellHeight_ = 0;
    int32_t clientWidth_ = 0;
    int32_t clientHeight_ = 0;
    int32_t visibleCols_ = 0;
    int32_t fullCols_ = 0;
    int32_t visibleRows_ = 0;
    int32_t fullRows_ = 0;
    bool horzBarNeeded_ = false;
    bool vertBarNeeded_ = false;
    TIpPixelRect textRect_;
    TIpPixelRect rightMargin_;
    TIpPixelRect bottomMargin_;
    int32_t leftCol_ = 1;
    int32_t topRow_ = 1;
    bool scrollback_ = false;

    bool selecting_ = false;
    bool hasSelection_ = false;
    int32_t anchorCol_ = 0;
    int32_t anchorRow_ = 0;
    TIpRect selection_; // Left/Top the start column and row, Right/Bottom the end
    TRepaintRowEvent onRepaintRow_;
};
