// The small interfaces through which an emulator reaches the world outside the library: the
// terminal window it serves, the host connection, the bell, the keyboard lamp and the canvas.
#pragma once

#include "terminal/IpTermArrays.h"
#include "terminal/IpTermBuffer.h"

#include <algorithm>
#include <cstdint>
#include <string_view>
#include <vector>

class TIpTerminalEmulator;

// A connection bytes can be written to.
class TIpHostLink
{
public:
    virtual ~TIpHostLink() = default;
    // Bytes as they are: a key's text, an answer to the host.
    virtual void Write(std::string_view bytes) = 0;
    // One typed character; a connection with rules of its own for it (Telnet's CR) applies them.
    virtual void WriteChar(uint8_t ch) { Write(std::string_view(reinterpret_cast<const char*>(&ch), 1)); }
};

// The system sound for a received BEL (the "asterisk" sound).
class TIpBell
{
public:
    virtual ~TIpBell() = default;
    virtual void Beep() = 0;
};

// The keyboard's Num Lock lamp: Num Lock used as PF1 must leave the lamp as it was.
class TIpKeyboardLamp
{
public:
    virtual ~TIpKeyboardLamp() = default;
    virtual void ToggleNumLock() = 0;
};

// A rectangle in pixels of the terminal window.
struct TIpPixelRect
{
    int32_t X = 0;
    int32_t Y = 0;
    int32_t Width = 0;
    int32_t Height = 0;
    friend bool operator==(const TIpPixelRect&, const TIpPixelRect&) = default;
};

// How the glyphs of a run sit in their cells: normal, stretched to two cells wide, or the upper or
// lower half of characters twice as wide and twice as high.
enum class TIpGlyphSize : uint8_t
{
    Normal,
    DoubleWidth,
    DoubleHeightTop,
    DoubleHeightBottom,
};

// One opaque text output: the rectangle is filled with FillColor, then each character is drawn
// Advance pixels wide from X, in TextColor, cut to the rectangle. FontName is a character-set font
// name ("Terminal": the bytes are OEM glyphs), or empty for the terminal's own font.
struct TIpTextRun
{
    TIpPixelRect Rect;
    std::string_view Text;
    std::string_view FontName;
    TIpGlyphSize Size = TIpGlyphSize::Normal;
    TIpColor TextColor = 0;
    TIpColor FillColor = 0;
    int32_t Advance = 0;
};

// Where an emulator draws: cell geometry comes from the terminal, drawing goes through here.
class TIpTerminalCanvas
{
public:
    virtual ~TIpTerminalCanvas() = default;
    // The part of the window to draw (a full paint draws the cells it touches).
    virtual TIpPixelRect ClipRect() const = 0;
    virtual void FillRect(const TIpPixelRect& rect, TIpColor color) = 0;
    virtual void TextOut(const TIpTextRun& run) = 0;
    // A one-pixel horizontal line from x1 to x2 (exclusive) at y.
    virtual void Line(int32_t x1, int32_t x2, int32_t y, TIpColor color) = 0;
};

// What the window shows: the cell size in pixels, the buffer column at the left edge and the buffer
// row at the top, how many columns and rows are (at least partly) visible, and the window's text and
// background colours. A cell size of 0 means nothing can be drawn yet.
struct TIpPaintView
{
    int32_t CellWidth = 0;
    int32_t CellHeight = 0;
    int32_t LeftCol = 1;
    int32_t TopRow = 1;
    int32_t VisibleCols = 0;
    int32_t VisibleRows = 0;
    TIpColor FontColor = kIpSilver;
    TIpColor Color = kIpBlack;
};

// What an emulator needs from the terminal window it is attached to. The defaults describe a
// terminal with no connection attached.
class TIpTerminalSite
{
public:
    TIpTerminalSite() = default;
    TIpTerminalSite(const TIpTerminalSite&) = delete;
    TIpTerminalSite& operator=(const TIpTerminalSite&) = delete;
    // Emulators still attached forget this terminal, whichever of the two goes first.
    virtual ~TIpTerminalSite();
    // Typed characters are shown locally as well.
    virtual bool HalfDuplex() const { return false; }
    // The connection typed bytes go to; nullptr while there is none.
    virtual TIpHostLink* HostLink() { return nullptr; }
    // Where answers to host queries go; nullptr while there is none (then answers are dropped).
    virtual TIpHostLink* ReplyLink() { return nullptr; }
    // The terminal's Columns property (80 or 132 from the host): the emulator's buffer takes that many
    // columns; a window lays itself out again as well.
    virtual void SetColumns(TIpTerminalBuffer& buffer, int32_t columns) { buffer.tbSetColCount(columns); }
    // A screen row to repaint over its full width.
    virtual void InvalidateRow(int32_t row) { (void)row; }
    // The buffer row shown at the top of the window (1 unless scrolled back).
    virtual int32_t FirstDisplayedRow() const { return PaintView().TopRow; }
    virtual TIpPaintView PaintView() const { return {}; }
    // An emulator took this terminal as its own (emulator.SetTerminal): a window makes it its emulator.
    virtual void EmulatorAttached(TIpTerminalEmulator& emulator) { (void)emulator; }
    // An emulator let go of this terminal or is being destroyed: forget it.
    virtual void EmulatorRemoved(TIpTerminalEmulator& emulator) { (void)emulator; }
    // The terminal's OnCursorMoved event.
    virtual void CursorMoved(TIpTerminalBuffer& sender, int32_t row, int32_t col)
    {
        (void)sender;
        (void)row;
        (void)col;
    }

private:
    friend class TIpTerminalEmulator;
    std::vector<TIpTerminalEmulator*> emulators_; // those whose terminal this is
};
