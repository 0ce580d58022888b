// Feeds arbitrary host bytes through the VT100 emulator (parser, dispatcher and buffer) and the
// teletype, with sizes and modes changed along the way, and checks the cursor stays on the screen.
#include "IpTermEmulator.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 8192)
        return 0; // keeps each run small
    TIpVT100Emulator vt100;
    TIpTTYEmulator tty;
    if (size > 0 && (data[0] & 1)) {
        vt100.Buffer().tbSetSVRowCount(40);
        vt100.Buffer().tbSetRowCount(10);
        vt100.Buffer().tbSetColCount(20);
    }
    vt100.ProcessBlock(data, size);
    tty.ProcessBlock(data, size);
    for (TIpTerminalEmulator* emulator : {static_cast<TIpTerminalEmulator*>(&vt100), static_cast<TIpTerminalEmulator*>(&tty)}) {
        TIpTerminalBuffer& buffer = emulator->Buffer();
        int32_t row = buffer.CursorScreenRow();
        if (row < 1 || row > buffer.RowCount() || buffer.CursorCol() < 1 || buffer.CursorCol() > buffer.ColCount())
            std::abort();
        TIpRect rect;
        while (buffer.GetInvalidRect(rect)) {
        }
    }
    uint16_t key = size > 1 ? data[1] : 0;
    vt100.KeyDown(key, size > 2 ? data[2] & 7 : 0);
    return 0;
}
