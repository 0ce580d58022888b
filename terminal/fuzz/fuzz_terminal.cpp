// Feeds arbitrary host bytes through the VT100 emulator (parser, dispatcher and buffer) and the
// teletype, and checks the cursor stays on the screen, within its row's columns, throughout.
//
// Input: four bytes of options, then the host stream. Options bit 0: a small buffer to start with;
// bit 1: upper ASCII shown as it is; bit 2: resize half way (columns from byte 1, rows from byte 2);
// bit 3 and bits 4-6: auto-repeat and shift state of the key (byte 3) typed at the end; bit 7: the
// stream is cut into pieces of byte 1 + 1 bytes, and three bytes after each of the first 64 pieces
// act locally (resize, type a key, clear, change defaults, echo, scroll back) before the host goes on.
//
// One pair of emulators serves every input, reset as new in between (building one loads its tables
// and sizes its planes, which cost more than most inputs); RunOnResetRig checks that the reset leaves
// nothing of the last input behind.
#include "terminal/IpTermEmulator.h"
#include "terminal/fuzz/EmulatorState.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

namespace {

// Takes replies and typed bytes, as a connected master terminal would, and keeps none of them.
struct Sink : TIpHostLink
{
    void Write(std::string_view bytes) override { written.Add(bytes); }
    EmulatorDigest written;
};

struct FuzzTerminal : TIpTerminalSite
{
    bool HalfDuplex() const override { return halfDuplex; }
    TIpHostLink* HostLink() override { return &link; }
    TIpHostLink* ReplyLink() override { return &link; }
    int32_t FirstDisplayedRow() const override { return firstRow; }

    Sink link;
    bool halfDuplex = false;
    int32_t firstRow = 1;
};

// The terminal and its two emulators, as one input finds them.
struct Rig
{
    Rig()
    {
        vt100.SetTerminal(&terminal);
        tty.SetTerminal(&terminal);
    }
    void ResetToNew()
    {
        terminal.link = {};
        terminal.halfDuplex = false;
        terminal.firstRow = 1;
        vt100.ResetToNew();
        tty.ResetToNew();
    }
    void Probe()
    {
        vt100.ProcessBlock(kRevealingProbe);
        tty.ProcessBlock(kRevealingProbe);
    }
    uint64_t Digest(bool withCells)
    {
        EmulatorDigest digest;
        digest.AddVT100(vt100, withCells);
        digest.AddEmulator(tty, withCells);
        digest.Add(static_cast<int64_t>(terminal.link.written.Value()));
        digest.Add(terminal.halfDuplex);
        digest.Add(terminal.firstRow);
        return digest.Value();
    }

    FuzzTerminal terminal;
    TIpVT100Emulator vt100;
    TIpTTYEmulator tty;
};

void CheckCursor(const TIpTerminalBuffer& buffer)
{
    int32_t row = buffer.CursorScreenRow();
    if (row < 1 || row > buffer.RowCount() || buffer.CursorCol() < 1 ||
        buffer.CursorCol() > buffer.LineColCount(row))
        std::abort();
}

void DrainChanges(TIpTerminalEmulator& emulator)
{
    (void)emulator.HasBlinking(); // brings the blink runs to the displayed page
    emulator.ClearDamage();
}

void LocalAction(TIpVT100Emulator& vt100, TIpTTYEmulator& tty, FuzzTerminal& terminal, uint8_t action,
                 uint8_t a, uint8_t b)
{
    switch (action % 8) {
    case 0:
        DrainChanges(vt100);
        DrainChanges(tty);
        break;
    case 1:
        vt100.Buffer().tbSetColCount(2 + a % 140);
        tty.Buffer().tbSetColCount(2 + b % 140);
        break;
    case 2: // up to 1025 rows of scroll-back and screen together
        vt100.Buffer().tbSetSVRowCount(2 + a + (b & 3) * 256);
        tty.Buffer().tbSetSVRowCount(2 + b);
        break;
    case 3:
        vt100.Buffer().tbSetRowCount(2 + a % 70);
        tty.Buffer().tbSetRowCount(2 + b % 70);
        break;
    case 4: {
        uint16_t key = static_cast<uint16_t>(a | (b & 0x80 ? kIpKeyRepeated : 0));
        vt100.KeyDown(key, b & 7);
        uint8_t ch = a;
        vt100.KeyPress(ch);
        ch = a;
        tty.KeyPress(ch);
        break;
    }
    case 5:
        terminal.halfDuplex = a & 1;
        vt100.SetDisplayUpperASCII(a & 2);
        terminal.firstRow = 1 - b % 64;
        break;
    case 6:
        if (a & 1) {
            vt100.ClearAll();
            tty.ClearAll();
        } else {
            vt100.ClearScreen();
            tty.ClearScreen();
        }
        break;
    default:
        vt100.Buffer().SetDefForeColor(a * 0x010101u);
        vt100.Buffer().SetDefBackColor(b * 0x010203u);
        vt100.Buffer().SetBlankChar(a ^ b);
        break;
    }
}

void Run(Rig& rig, const uint8_t* data, size_t size)
{
    const uint8_t options = data[0], cols = data[1], rows = data[2], key = data[3];
    data += 4;
    size -= 4;
    FuzzTerminal& terminal = rig.terminal;
    TIpVT100Emulator& vt100 = rig.vt100;
    TIpTTYEmulator& tty = rig.tty;
    if (options & 1) {
        vt100.Buffer().tbSetSVRowCount(40);
        vt100.Buffer().tbSetRowCount(10);
        vt100.Buffer().tbSetColCount(20);
    }
    vt100.SetDisplayUpperASCII(options & 2);
    if (options & 0x80) {
        const size_t piece = size_t{cols} + 1;
        int actionsLeft = 64; // resizes cost a pass over the buffer: keep each run quick
        while (size > 0) {
            size_t n = std::min(size, piece);
            vt100.ProcessBlock(data, n);
            tty.ProcessBlock(data, n);
            data += n;
            size -= n;
            CheckCursor(vt100.Buffer());
            CheckCursor(tty.Buffer());
            if (size < 3 || actionsLeft == 0)
                continue;
            --actionsLeft;
            LocalAction(vt100, tty, terminal, data[0], data[1], data[2]);
            data += 3;
            size -= 3;
            CheckCursor(vt100.Buffer());
            CheckCursor(tty.Buffer());
        }
    } else {
        size_t half = size / 2;
        vt100.ProcessBlock(data, half);
        CheckCursor(vt100.Buffer());
        if (options & 4) {
            // Sizes change under whatever the host left: region, origin mode, pending wrap.
            vt100.Buffer().tbSetColCount(2 + cols % 140);
            vt100.Buffer().tbSetSVRowCount(2 + rows % 60);
            vt100.Buffer().tbSetRowCount(2 + rows % 30);
        }
        vt100.ProcessBlock(data + half, size - half);
        tty.ProcessBlock(data, size);
    }
    for (TIpTerminalEmulator* emulator :
         {static_cast<TIpTerminalEmulator*>(&vt100), static_cast<TIpTerminalEmulator*>(&tty)}) {
        CheckCursor(emulator->Buffer());
        DrainChanges(*emulator);
    }
    uint16_t code = key | (options & 8 ? kIpKeyRepeated : 0);
    vt100.KeyDown(code, options >> 4 & 7);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 4 || size > 8192)
        return 0; // keeps each run small
    RunOnResetRig<Rig>(data, size, Run);
    return 0;
}
