// A digest of everything an emulator shows of itself: every cell of the screen and scroll-back
// (character, character set, attribute, colours), the cursor, region, tab stops, current and default
// rendition, wrap and addressing modes, pending damage, and for the VT100 its modes, character sets,
// lamps, line sizes and parser state. Two emulators with equal digests behave alike from here on,
// which is how the fuzz targets check that a reset emulator is as good as a new one.
#pragma once

#include "terminal/IpTermEmulator.h"

#include <cstdint>
#include <cstdlib>
#include <functional>
#include <string_view>

// Host bytes that bring out state no getter shows: a half-read sequence swallows the first of them,
// bold text takes the colour of the last SGR 30-37, and the reports answer with the cursor and modes.
constexpr std::string_view kRevealingProbe = "B\x1b[1mb\x1b[6n\x1b[c\x05\x0e\x0f\tT\x1b[0m\r\n";

class EmulatorDigest
{
public:
    uint64_t Value() const { return hash_; }

    void Add(int64_t value) { Bytes(&value, sizeof value); }
    void Add(std::string_view text)
    {
        Add(static_cast<int64_t>(text.size()));
        Bytes(text.data(), text.size());
    }
    void Bytes(const void* data, size_t size)
    {
        const std::string_view bytes(static_cast<const char*>(data), size);
        hash_ = (hash_ ^ std::hash<std::string_view>{}(bytes)) * 0x100000001b3u;
    }

    // withCells off leaves out the cells and line sizes: a quick look at everything else.
    void AddBuffer(const TIpTerminalBuffer& buffer, bool withCells)
    {
        for (int64_t value : {int64_t{buffer.RowCount()},     int64_t{buffer.ColCount()},
                              int64_t{buffer.SVRowCount()},   int64_t{buffer.CursorScreenRow()},
                              int64_t{buffer.CursorRow()},    int64_t{buffer.CursorCol()},
                              int64_t{buffer.WrapPending()},  int64_t{buffer.RegionActive()},
                              int64_t{buffer.RegionTopRow()}, int64_t{buffer.RegionBottomRow()},
                              int64_t{buffer.Attr()},         int64_t{buffer.CharSet()},
                              int64_t{buffer.ForeColor()},    int64_t{buffer.BackColor()},
                              int64_t{buffer.DefForeColor()}, int64_t{buffer.DefBackColor()},
                              int64_t{buffer.BlankChar()},    int64_t{buffer.AbsoluteAddressing()},
                              int64_t{buffer.AutoWrap()},     int64_t{buffer.DeferredWrap()},
                              int64_t{buffer.InsertMode()},   int64_t{buffer.NewLineMode()}})
            Add(value);
        uint64_t tabs = 0; // a bit a column, folded every 64 columns
        for (int32_t col = 1; col <= buffer.ColCount(); ++col) {
            tabs = tabs << 1 | uint64_t{buffer.IsHorzTab(col)};
            if (col % 64 == 0 || col == buffer.ColCount())
                Add(static_cast<int64_t>(tabs));
        }
        const TIpDamage damage = buffer.Damage();
        Add(damage.Cells);
        if (damage.Cells)
            Bytes(&damage.Rect, sizeof damage.Rect);
        Add(damage.CursorMoved);
        if (!withCells)
            return;
        const auto cols = static_cast<size_t>(buffer.ColCount());
        for (int32_t row = buffer.RowCount() - buffer.SVRowCount() + 1; row <= buffer.RowCount(); ++row) {
            Add(buffer.LineColCount(row));
            TIpLineCells cells;
            if (!buffer.GetLineCells(row, cells))
                std::abort(); // every row of the buffer has cells
            Bytes(cells.Chars, cols);
            Bytes(cells.CharSets, cols);
            Bytes(cells.Attrs, cols);
            Bytes(cells.ForeColors, cols * sizeof(TIpColor));
            Bytes(cells.BackColors, cols * sizeof(TIpColor));
        }
    }

    void AddEmulator(const TIpTerminalEmulator& emulator, bool withCells)
    {
        AddBuffer(emulator.Buffer(), withCells);
        Add(emulator.FullRepaint());
        Add(emulator.IsBuiltIn());
        Add(emulator.TelnetTermType());
    }

    void AddVT100(TIpVT100Emulator& vt100, bool withCells)
    {
        AddEmulator(vt100, withCells);
        for (bool mode : {vt100.AnsiMode(), vt100.CursorKeysApp(), vt100.KeypadApp(), vt100.AutoRepeat(),
                          vt100.Columns132(), vt100.InsertMode(), vt100.Interlace(), vt100.NewLineMode(),
                          vt100.OriginMode(), vt100.ScreenReverse(), vt100.SmoothScroll(), vt100.AutoWrap(),
                          vt100.ShiftOut(), vt100.DisplayUpperASCII(), vt100.IgnoreGraphicsFont(),
                          vt100.Parser().VT52Mode()})
            Add(mode);
        Add(vt100.G0Set());
        Add(vt100.G1Set());
        Add(vt100.LEDs());
        Add(static_cast<int64_t>(vt100.Parser().State()));
        Add(vt100.Answerback());
        if (!withCells)
            return;
        const TIpTerminalBuffer& buffer = vt100.Buffer();
        for (int32_t row = buffer.RowCount() - buffer.SVRowCount() + 1; row <= buffer.RowCount(); ++row)
            Add(vt100.LineAttrs().GetAttr(row));
    }

private:
    uint64_t hash_ = 0xcbf29ce484222325u;
};

// Runs one input on a Rig (the emulators and whatever they draw on) kept from input to input and
// reset as new in between. After every reset a quick digest must match a new Rig's; every
// replayEvery-th input the cells must match too, a probe must find the same, and the input runs again
// on a new Rig, which must end exactly alike. Any difference aborts: the reset left state behind.
template <class Rig, uint64_t replayEvery = 32>
void RunOnResetRig(const uint8_t* data, size_t size, void (*run)(Rig&, const uint8_t*, size_t))
{
    static Rig rig;
    static const uint64_t newQuickDigest = Rig().Digest(false);
    static const uint64_t newFullDigest = Rig().Digest(true);
    static const uint64_t newProbedDigest = [] {
        Rig probed;
        probed.Probe();
        return probed.Digest(true);
    }();
    static uint64_t inputs = 0;
    const bool replay = ++inputs % replayEvery == 0;

    rig.ResetToNew();
    if (rig.Digest(false) != newQuickDigest)
        std::abort();
    if (replay) {
        if (rig.Digest(true) != newFullDigest)
            std::abort();
        rig.Probe();
        if (rig.Digest(true) != newProbedDigest)
            std::abort();
        rig.ResetToNew(); // undoes the probe
    }
    run(rig, data, size);
    if (replay) {
        Rig fresh;
        run(fresh, data, size);
        if (fresh.Digest(true) != rig.Digest(true))
            std::abort();
    }
}
