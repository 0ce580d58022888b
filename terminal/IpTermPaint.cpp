// The drawing side of the emulators: buffer rows become runs of cells with equal colours,
// attributes and character set, and each run becomes one text output on the terminal's canvas.
#include "terminal/IpTermEmulator.h"

#include <algorithm>
#include <cstring>

namespace {

struct CellRun
{
    int32_t first; // columns, 1-based and inclusive
    int32_t last;
    TIpColor fore;
    TIpColor back;
    uint8_t attr;
    uint8_t charSet;
};

// How many of the first count items equal the first (count >= 1). They are compared as memory, each
// item against the one before it: all the rest at once first (a row of one colour is one run), and a
// stretch that holds a change is halved until the change is found.
template <typename T> int32_t EqualRun(const T* items, int32_t count)
{
    int32_t n = 1;
    int32_t stretch = count;
    while (n < count) {
        const int32_t take = std::min(stretch, count - n);
        if (std::memcmp(items + n, items + n - 1, static_cast<size_t>(take) * sizeof(T)) == 0) {
            n += take;
            stretch *= 2;
        } else if (take == 1) {
            return n;
        } else {
            stretch = take / 2;
        }
    }
    return n;
}

// Calls draw for each run of columns first..last of a row whose cells agree in colours, attribute
// and (when asked) character set.
template <typename Draw>
void ForEachRun(const TIpLineCells& cells, int32_t first, int32_t last, bool byCharSet, Draw draw)
{
    const uint8_t* attrs = cells.Attrs;
    const uint8_t* sets = cells.CharSets;
    const TIpColor* fores = cells.ForeColors;
    const TIpColor* backs = cells.BackColors;
    for (int32_t start = first - 1; start < last;) { // 0-based
        int32_t length = EqualRun(attrs + start, last - start);
        length = EqualRun(fores + start, length);
        length = EqualRun(backs + start, length);
        if (byCharSet)
            length = EqualRun(sets + start, length);
        draw(CellRun{start + 1, start + length, fores[start], backs[start], attrs[start],
                     byCharSet ? sets[start] : uint8_t{0}});
        start += length;
    }
}

struct RunColors
{
    TIpColor text;
    TIpColor fill;
    bool reversed;
};

// Reverse video, selection and the screen's reverse mode each swap the colours; an invisible cell
// is drawn in its fill colour.
RunColors ColorsOf(const CellRun& run, bool screenReverse)
{
    bool reverse = ((run.attr & kIpAttrReverse) != 0) != ((run.attr & kIpAttrSelected) != 0);
    reverse = reverse != screenReverse;
    RunColors colors = reverse ? RunColors{run.back, run.fore, true} : RunColors{run.fore, run.back, false};
    if (run.attr & kIpAttrInvisible)
        colors.text = colors.fill;
    return colors;
}

TIpColor Brighten(TIpColor color)
{
    TIpColor out = 0;
    for (int shift = 0; shift < 24; shift += 8)
        out |= std::min<TIpColor>(((color >> shift) & 0xFF) + 128, 255) << shift;
    return out;
}

void DrawDecorations(TIpTerminalCanvas& canvas, const TIpPixelRect& rect, uint8_t attr, TIpColor color,
                     bool underline, bool lineThrough)
{
    if (underline && (attr & kIpAttrUnderline))
        canvas.Line(rect.X, rect.X + rect.Width, rect.Y + rect.Height - 2, color);
    if (lineThrough && (attr & kIpAttrLineThrough))
        canvas.Line(rect.X, rect.X + rect.Width, rect.Y + rect.Height / 2, color);
}

// The cells under the canvas's clip rectangle, in window columns and buffer rows.
bool CellsUnderClip(const TIpTerminalCanvas& canvas, const TIpPaintView& view, TIpRect& cells)
{
    TIpPixelRect clip = canvas.ClipRect();
    if (view.CellWidth <= 0 || view.CellHeight <= 0 || clip.Width <= 0 || clip.Height <= 0)
        return false;
    cells.Left = std::max(clip.X, 0) / view.CellWidth + view.LeftCol;
    cells.Right = view.LeftCol + (clip.X + clip.Width - 1) / view.CellWidth;
    cells.Top = std::max(clip.Y, 0) / view.CellHeight + view.TopRow;
    cells.Bottom = view.TopRow + (clip.Y + clip.Height - 1) / view.CellHeight;
    return true;
}

bool RowShown(const TIpPaintView& view, int32_t row)
{
    return view.CellWidth > 0 && view.CellHeight > 0 && row >= view.TopRow &&
           row < view.TopRow + view.VisibleRows;
}

// The rows of cells (under the clip) that the window shows: a clip may reach far below them.
int32_t FirstRowShown(const TIpPaintView& view, const TIpRect& cells)
{
    return std::max(cells.Top, view.TopRow);
}
int32_t LastRowShown(const TIpPaintView& view, const TIpRect& cells)
{
    return std::min(cells.Bottom, view.TopRow + view.VisibleRows - 1);
}

const char* CharSetName(uint8_t id)
{
    switch (id) {
    case kIpCharSetUK:
        return "VT100-UK";
    case kIpCharSetLineDraw:
        return "VT100-linedraw";
    case kIpCharSetROM1:
        return "VT100-ROM1";
    case kIpCharSetROM2:
        return "VT100-ROM2";
    default:
        return "VT100-USASCII";
    }
}

// On a double-size row each cell spans two window columns.
int32_t LineColumn(int32_t windowColumn)
{
    return (windowColumn - 1) / 2 + 1;
}

} // namespace

// ---- teletype ----

void TIpTTYEmulator::FollowWindowColors()
{
    if (terminal_ == nullptr)
        return;
    TIpPaintView view = terminal_->PaintView();
    if (view.Color == buffer_.BackColor() && view.FontColor == buffer_.ForeColor())
        return;
    buffer_.SetDefBackColor(view.Color);
    buffer_.SetBackColor(view.Color);
    buffer_.SetDefForeColor(view.FontColor);
    buffer_.SetForeColor(view.FontColor);
    fullRepaint_ = true;
}

void TIpTTYEmulator::DrawRow(TIpTerminalCanvas& canvas, const TIpPaintView& view, int32_t row,
                             int32_t firstCol, int32_t lastCol)
{
    if (!RowShown(view, row))
        return;
    firstCol = std::max(firstCol, view.LeftCol);
    lastCol = std::min({lastCol, view.LeftCol + view.VisibleCols, buffer_.ColCount()});
    TIpLineCells cells;
    if (firstCol > lastCol || !buffer_.GetLineCells(row, cells))
        return;
    const uint8_t* chars = cells.Chars;
    const int32_t y = (row - view.TopRow) * view.CellHeight;
    ForEachRun(cells, firstCol, lastCol, false, [&](const CellRun& run) {
        RunColors colors = ColorsOf(run, false);
        if ((run.attr & kIpAttrBold) && !(run.attr & kIpAttrInvisible))
            (colors.reversed ? colors.fill : colors.text) = Brighten(run.fore);
        TIpPixelRect rect{(run.first - view.LeftCol) * view.CellWidth, y,
                          (run.last - run.first + 1) * view.CellWidth, view.CellHeight};
        std::string_view text(reinterpret_cast<const char*>(chars) + run.first - 1,
                              static_cast<size_t>(run.last - run.first + 1));
        canvas.TextOut({rect, text, {}, TIpGlyphSize::Normal, colors.text, colors.fill, view.CellWidth});
        DrawDecorations(canvas, rect, run.attr, colors.text, true, true);
    });
}

bool TIpTTYEmulator::LazyPaint(TIpTerminalCanvas& canvas)
{
    FollowWindowColors();
    TIpPaintView view = terminal_ != nullptr ? terminal_->PaintView() : TIpPaintView{};
    const TIpDamage damage = Damage();
    if (damage.WholeScreen) {
        for (int32_t row = view.TopRow; row < view.TopRow + view.VisibleRows; ++row)
            DrawRow(canvas, view, row, 1, buffer_.ColCount());
    } else if (damage.Cells) {
        for (int32_t row = damage.Rect.Top; row <= damage.Rect.Bottom; ++row)
            DrawRow(canvas, view, row, damage.Rect.Left, damage.Rect.Right);
    }
    return false;
}

void TIpTTYEmulator::Paint(TIpTerminalCanvas& canvas)
{
    FollowWindowColors();
    TIpPaintView view = terminal_ != nullptr ? terminal_->PaintView() : TIpPaintView{};
    TIpRect cells;
    if (!CellsUnderClip(canvas, view, cells))
        return;
    for (int32_t row = FirstRowShown(view, cells); row <= LastRowShown(view, cells); ++row)
        DrawRow(canvas, view, row, cells.Left, cells.Right);
}

// ---- VT100 ----

void TIpVT100Emulator::DrawRow(TIpTerminalCanvas& canvas, const TIpPaintView& view, int32_t row,
                               int32_t firstCol, int32_t lastCol, bool lineColumns, bool withText)
{
    if (!RowShown(view, row))
        return;
    const uint8_t lineAttr = lineAttrs_.GetAttr(row);
    int32_t advance = view.CellWidth;
    int32_t leftShown = view.LeftCol;
    int32_t rightShown = view.LeftCol + view.VisibleCols;
    int32_t xOffset = 0;
    TIpGlyphSize size = TIpGlyphSize::Normal;
    int32_t sourceRow = row;
    if (lineAttr != kIpLineSingle) {
        advance = 2 * view.CellWidth;
        if (!lineColumns) {
            firstCol = LineColumn(firstCol);
            lastCol = LineColumn(lastCol);
        }
        leftShown = LineColumn(view.LeftCol);
        rightShown = LineColumn(view.LeftCol + view.VisibleCols);
        // A window that starts on the right half of a cell shows that half at its left edge.
        xOffset = view.LeftCol % 2 == 0 ? -view.CellWidth : 0;
        size = lineAttr == kIpLineDoubleTop      ? TIpGlyphSize::DoubleHeightTop
               : lineAttr == kIpLineDoubleBottom ? TIpGlyphSize::DoubleHeightBottom
                                                 : TIpGlyphSize::DoubleWidth;
        // The lower half shows the text of the upper half; the oldest scroll-back row has none above.
        if (lineAttr == kIpLineDoubleBottom && buffer_.GetLineCharPtr(row - 1) != nullptr)
            sourceRow = row - 1;
    }
    firstCol = std::max(firstCol, leftShown);
    lastCol = std::min({lastCol, rightShown, buffer_.ColCount()});
    TIpLineCells cells;
    if (firstCol > lastCol || !buffer_.GetLineCells(sourceRow, cells))
        return;
    const uint8_t* chars = cells.Chars;
    const int32_t y = (row - view.TopRow) * view.CellHeight;
    std::string_view font, text;
    ForEachRun(cells, firstCol, lastCol, true, [&](const CellRun& run) {
        RunColors colors = ColorsOf(run, screenReverse_);
        TIpPixelRect rect{(run.first - leftShown) * advance + xOffset, y,
                          (run.last - run.first + 1) * advance, view.CellHeight};
        if (!withText) {
            canvas.FillRect(rect, colors.fill);
            return;
        }
        charSetMap_.TranslateText(CharSetName(run.charSet),
                                  std::string_view(reinterpret_cast<const char*>(chars) + run.first - 1,
                                                   static_cast<size_t>(run.last - run.first + 1)));
        int32_t x = rect.X;
        while (charSetMap_.TakeRun(font, text)) {
            bool ownFont = ignoreGraphicsFont_ || font == TIpCharSetMapping::kDefaultFont;
            TIpPixelRect piece{x, y, static_cast<int32_t>(text.size()) * advance, view.CellHeight};
            canvas.TextOut(
                {piece, text, ownFont ? std::string_view() : font, size, colors.text, colors.fill, advance});
            x += piece.Width;
        }
        if (x < rect.X + rect.Width) // cells after a zero byte, which the translation drops
            canvas.FillRect({x, y, rect.X + rect.Width - x, view.CellHeight}, colors.fill);
        bool singleHeight = size == TIpGlyphSize::Normal || size == TIpGlyphSize::DoubleWidth;
        DrawDecorations(canvas, rect, run.attr, colors.text, size != TIpGlyphSize::DoubleHeightTop,
                        singleHeight);
    });
}

void TIpVT100Emulator::PaintBlinking(TIpTerminalCanvas& canvas, bool visible)
{
    if (terminal_ == nullptr)
        return;
    TIpPaintView view = terminal_->PaintView();
    for (const TIpBlinkRun& run : BlinkRuns())
        DrawRow(canvas, view, run.Row, run.FirstCol, run.LastCol, true, visible);
}

bool TIpVT100Emulator::LazyPaint(TIpTerminalCanvas& canvas)
{
    TIpPaintView view = terminal_ != nullptr ? terminal_->PaintView() : TIpPaintView{};
    const TIpDamage damage = Damage();
    if (damage.WholeScreen) {
        for (int32_t row = view.TopRow; row < view.TopRow + view.VisibleRows; ++row)
            DrawRow(canvas, view, row, 1, buffer_.ColCount(), true, true);
        return false;
    }
    if (!damage.Cells)
        return false;
    // The changed columns are the cells' own columns, also on double-size rows. A lower half below
    // the changed rows shows the text of the row above it, so it is drawn again too.
    const TIpRect& rect = damage.Rect;
    int32_t last = lineAttrs_.GetAttr(rect.Bottom + 1) == kIpLineDoubleBottom ? rect.Bottom + 1 : rect.Bottom;
    for (int32_t row = rect.Top; row <= last; ++row)
        DrawRow(canvas, view, row, rect.Left, rect.Right, true, true);
    return false;
}

void TIpVT100Emulator::Paint(TIpTerminalCanvas& canvas)
{
    TIpPaintView view = terminal_ != nullptr ? terminal_->PaintView() : TIpPaintView{};
    TIpRect cells;
    if (!CellsUnderClip(canvas, view, cells))
        return;
    for (int32_t row = FirstRowShown(view, cells); row <= LastRowShown(view, cells); ++row)
        DrawRow(canvas, view, row, cells.Left, cells.Right, false, true);
}
