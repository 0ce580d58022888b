// Feeds arbitrary host bytes through the extended VT100 emulator and paints after every piece, in a
// window view that scrolls, selects and resizes as the input says: painting, blinking, selection
// marks and copying must stay inside the buffer whatever the line attributes and the view.
//
// Input: four bytes of options, then the host stream in pieces of byte 3 % 64 + 1 bytes. Byte 0:
// bit 0 a 132-column screen, bit 1 ignore the graphics font; byte 1 the window's width in cells,
// byte 2 its height in cells. After each piece two bytes act in the window (scroll, select, copy,
// resize, blink) before the host goes on.
//
// One emulator and window serve every input, reset as new in between (building an emulator loads its
// tables); RunOnResetRig checks that the reset leaves nothing of the last input behind, in what is
// drawn as well.
#include "terminal/IpTermView.h"
#include "terminal/IpVT100EmulatorEx.h"
#include "terminal/fuzz/EmulatorState.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

namespace {

constexpr int32_t kCellWidth = 8;
constexpr int32_t kCellHeight = 16;
constexpr TIpPixelRect kWholeCanvas{0, 0, 1 << 16, 1 << 16};

// Keeps a digest of everything drawn: each call's numbers go in as one block.
struct CountingCanvas : TIpTerminalCanvas
{
    TIpPixelRect clip = kWholeCanvas;
    EmulatorDigest drawn;
    TIpPixelRect ClipRect() const override { return clip; }
    void FillRect(const TIpPixelRect& rect, TIpColor color) override
    {
        const int64_t values[] = {1, rect.X, rect.Y, rect.Width, rect.Height, color};
        drawn.Bytes(values, sizeof values);
    }
    void TextOut(const TIpTextRun& run) override
    {
        // Every run holds one character a cell.
        if (run.Advance <= 0 || static_cast<int64_t>(run.Text.size()) * run.Advance != run.Rect.Width)
            std::abort();
        const int64_t values[] = {2,
                                  run.Rect.X,
                                  run.Rect.Y,
                                  run.Rect.Width,
                                  run.Rect.Height,
                                  static_cast<int>(run.Size),
                                  run.TextColor,
                                  run.FillColor,
                                  run.Advance};
        drawn.Bytes(values, sizeof values);
        drawn.Add(run.Text);
        drawn.Add(run.FontName);
    }
    void Line(int32_t x1, int32_t x2, int32_t y, TIpColor color) override
    {
        const int64_t values[] = {3, x1, x2, y, color};
        drawn.Bytes(values, sizeof values);
    }
};

struct Window : TIpTerminalSite
{
    TIpTermView view;
    TIpPaintView PaintView() const override { return view.PaintView(kIpSilver, kIpBlack); }
    void SetColumns(TIpTerminalBuffer& buffer, int32_t columns) override
    {
        view.ClearSelection();
        buffer.tbSetColCount(columns);
        view.Home();
    }
};

void WindowAction(TIpVT100EmulatorEx& vt, Window& window, CountingCanvas& canvas, uint8_t action, uint8_t at)
{
    TIpTermView& view = window.view;
    const int32_t x = (at % 32) * kCellWidth - 2 * kCellWidth; // a little beyond the edges too
    const int32_t y = (at / 8) * kCellHeight - 2 * kCellHeight;
    switch (action % 10) {
    case 0:
        view.MouseDown(x, y);
        break;
    case 1:
        view.MouseMove(x, y);
        break;
    case 2:
        view.AutoScroll(x, y);
        break;
    case 3:
        view.MouseUp();
        (void)view.SelectedText();
        (void)view.SmartClickText();
        break;
    case 4:
        view.VertScroll(static_cast<TIpScrollRequest>(at % 6), at);
        break;
    case 5:
        view.HorzScroll(static_cast<TIpScrollRequest>(at % 6), at);
        break;
    case 6:
        view.SetClientSize((at % 40 + 1) * kCellWidth + at % 7, (at % 30 + 1) * kCellHeight);
        view.Resized();
        break;
    case 7:
        vt.PaintBlinking(canvas, (at & 1) != 0);
        break;
    case 8:
        canvas.clip = {x, y, (at % 50 + 1) * kCellWidth, (at % 13 + 1) * kCellHeight};
        vt.Paint(canvas);
        canvas.clip = kWholeCanvas;
        break;
    default:
        view.ClearSelection();
        break;
    }
}

// The window, its emulator and the canvas, as one input finds them.
struct Rig
{
    Rig() { vt.SetTerminal(&window); }
    void ResetToNew()
    {
        window.view = TIpTermView();
        vt.ResetToNew();
        canvas.clip = kWholeCanvas;
        canvas.drawn = {};
    }
    void Probe()
    {
        vt.ProcessBlock(kRevealingProbe);
        vt.Paint(canvas);
    }
    uint64_t Digest(bool withCells)
    {
        EmulatorDigest digest;
        digest.AddVT100(vt, withCells);
        for (const TIpColorTable* table : {&vt.ForeColors(), &vt.BackColors(), &vt.BoldColors()})
            digest.Bytes(table->data(), sizeof *table);
        digest.Add(vt.HandleHookedKeys());
        const TIpTermView& view = window.view;
        const TIpRect selection = view.SelectionRect();
        for (int64_t value :
             {int64_t{view.Buffer() != nullptr}, int64_t{view.CellWidth()}, int64_t{view.CellHeight()},
              int64_t{view.ClientWidth()}, int64_t{view.ClientHeight()}, int64_t{view.VisibleCols()},
              int64_t{view.VisibleRows()}, int64_t{view.LeftCol()}, int64_t{view.TopRow()},
              int64_t{view.Scrollback()}, int64_t{view.Selecting()}, int64_t{view.HasSelection()},
              int64_t{selection.Left}, int64_t{selection.Top}, int64_t{selection.Right},
              int64_t{selection.Bottom}})
            digest.Add(value);
        digest.Add(static_cast<int64_t>(canvas.drawn.Value()));
        return digest.Value();
    }

    Window window;
    TIpVT100EmulatorEx vt;
    CountingCanvas canvas;
};

void Run(Rig& rig, const uint8_t* data, size_t size)
{
    const uint8_t options = data[0];
    const size_t piece = data[3] % 64 + 1;
    TIpVT100EmulatorEx& vt = rig.vt;
    Window& window = rig.window;
    vt.SetIgnoreGraphicsFont((options & 2) != 0);
    if (options & 1)
        vt.Buffer().tbSetColCount(132);
    window.view.SetBuffer(&vt.Buffer());
    window.view.SetCellSize(kCellWidth, kCellHeight);
    window.view.SetClientSize((data[1] % 140 + 1) * kCellWidth, (data[2] % 40 + 1) * kCellHeight);
    window.view.Relayout();
    CountingCanvas& canvas = rig.canvas;

    std::string_view stream(reinterpret_cast<const char*>(data + 4), size - 4);
    while (!stream.empty()) {
        size_t take = std::min(piece, stream.size());
        vt.ProcessBlock(stream.substr(0, take));
        stream.remove_prefix(take);
        window.view.Relayout();
        if (vt.Damage().Any()) {
            vt.LazyPaint(canvas);
            vt.ClearDamage();
        }
        if (stream.size() >= 2) {
            WindowAction(vt, window, canvas, static_cast<uint8_t>(stream[0]),
                         static_cast<uint8_t>(stream[1]));
            stream.remove_prefix(2);
        }
    }
    vt.Paint(canvas);
    window.view.ClearSelection();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 4)
        return 0;
    RunOnResetRig<Rig>(data, size, Run);
    return 0;
}
