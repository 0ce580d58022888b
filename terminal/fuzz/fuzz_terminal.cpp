// Feeds arbitrary host bytes through the VT100 emulator (parser, dispatcher and buffer) and the
// teletype, resizing the buffer half way, and checks the cursor stays on the screen throughout.
#include "IpTermEmulator.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {

void CheckCursor(const TIpTerminalBuffer& buffer)
{
    int32_t row = buffer.CursorScreenRow();
    if (row < 1 || row > buffer.RowCount() || buffer.CursorCol() < 1 ||
        buffer.CursorCol() > buffer.ColCount())
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 4 || size > 8192)
        return 0; // keeps each run small
    const uint8_t options = data[0], cols = data[1], rows = data[2], key = data[3];
    data += 4;
    size -= 4;
    TIpVT100Emulator vt100;
    TIpTTYEmulator tty;
    if (options & 1) {
        vt100.Buffer().tbSetSVRowCount(40);
        vt100.Buffer().tbSetRowCount(10);
        vt100.Buffer().tbSetColCount(20);
    }
    vt100.SetDisplayUpperASCII(options & 2);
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
    for (TIpTerminalEmulator* emulator :
         {static_cast<TIpTerminalEmulator*>(&vt100), static_cast<TIpTerminalEmulator*>(&tty)}) {
        CheckCursor(emulator->Buffer());
        TIpRect rect;
        while (emulator->Buffer().GetInvalidRect(rect)) {
        }
    }
    uint16_t code = key | (options & 8 ? kIpKeyRepeated : 0);
    vt100.KeyDown(code, options >> 4 & 7);
    return 0;
}
