/*
 * Computes two rules of the main window without a display: which keys the port box accepts and how
 * large the window must be for a chosen terminal font.
 */
#include "tarnlink/app/core/RemoteFormLogic.h"

#include <algorithm>
#include <cctype>

bool PortKeyAccepted(unsigned char key)
{
    // '5' (53) passes, 'a' (97) and '.' (46) do not; codes below 32 and above 126 pass.
    return !((key >= 32 && key <= 47) || (key >= 58 && key <= 126));
}

TSize FontFitWindowSize(TSize window, TSize terminalClient, int columnsWidth, int lineHeight)
{
    // Window 635 wide, terminal 600 and 80 columns 640 wide: 640 + 35 + 4 = 679.
    const int neededWidth = columnsWidth + (window.width - terminalClient.width) + 4;
    const int neededHeight = 25 * lineHeight + (window.height - terminalClient.height) + 4;
    return {std::max(window.width, neededWidth), std::max(window.height, neededHeight)};
}
