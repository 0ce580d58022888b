// Small rules of the connection program's main window that need no display: the port a profile
// may hold, what "&Copy" leaves on the clipboard and the
// window size that fits a chosen terminal font.
#pragma once

#include "tarnlink/core/TarnCommon.h" // PortFromText, EInputError

#include <string>

// The port box takes digits, control keys and the upper half of the code page only.
bool PortKeyAccepted(unsigned char key);

struct TSize
{
    int width = 0;
    int height = 0;
};

// The window size that shows 80 columns and 25 rows of a font in which 80 "w" are columnsWidth
// wide and "Xg" is lineHeight high, given the window's and the terminal's current sizes. The
// window only grows: a side already large enough keeps its size.
TSize FontFitWindowSize(TSize window, TSize terminalClient, int columnsWidth, int lineHeight);
