// The small interfaces through which an emulator reaches the world outside the library: the
// terminal window it serves, the host connection, the bell, the keyboard lamp and the canvas.
#pragma once

#include "IpTermArrays.h"
#include "IpTermBuffer.h"

#include <cstdint>
#include <string_view>

// A connection bytes can be written to.
class TIpHostLink
{
public:
    virtual ~TIpHostLink() = default;
    virtual void Write(std::string_view bytes) = 0;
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

// Where an emulator draws: cell geometry comes from the terminal, drawing goes through here.
class TIpTerminalCanvas
{
public:
    virtual ~TIpTerminalCanvas() = default;
    virtual void FillRect(int32_t x, int32_t y, int32_t width, int32_t height, TIpColor color) = 0;
    // Opaque text: every character one advance wide. fontName is a character-set font name, or
    // empty for the terminal's own font.
    virtual void TextOut(int32_t x, int32_t y, int32_t width, int32_t height, std::string_view text,
                         std::string_view fontName, bool doubleSize, TIpColor textColor, TIpColor fillColor,
                         int32_t advance) = 0;
    virtual void Line(int32_t x1, int32_t y1, int32_t x2, int32_t y2, TIpColor color) = 0;
};

// What an emulator needs from the terminal window it is attached to. The defaults describe a
// terminal with no connection attached.
class TIpTerminalSite
{
public:
    virtual ~TIpTerminalSite() = default;
    // Typed characters are shown locally as well.
    virtual bool HalfDuplex() const { return false; }
    // The connected socket that typed bytes go to; nullptr while none is attached and connected.
    virtual TIpHostLink* HostLink() { return nullptr; }
    // Where answers to host queries go: only while this terminal is the master terminal of its
    // connection; nullptr otherwise (then answers are dropped).
    virtual TIpHostLink* ReplyLink() { return nullptr; }
    // The terminal's Columns property (80 or 132 from the host): the emulator's buffer takes that many
    // columns; a window lays itself out again as well.
    virtual void SetColumns(TIpTerminalBuffer& buffer, int32_t columns) { buffer.tbSetColCount(columns); }
    // A screen row to repaint over its full width.
    virtual void InvalidateRow(int32_t row) { (void)row; }
    // The buffer row shown at the top of the window (1 unless scrolled back).
    virtual int32_t FirstDisplayedRow() const { return 1; }
    // The terminal's OnCursorMoved event.
    virtual void CursorMoved(TIpTerminalBuffer& sender, int32_t row, int32_t col)
    {
        (void)sender;
        (void)row;
        (void)col;
    }
};
