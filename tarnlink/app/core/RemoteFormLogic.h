// Small rules of the connection program's main window that need no display: the port a profile
// may hold, the command directory of a connection, what "&Copy" leaves on the clipboard and the
// window size that fits a chosen terminal font.
#pragma once

#include <stdexcept>
#include <string>

// Bad input from the user, with the message to show; nothing has been changed when it is thrown.
class EInputError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// The port typed in the port box: 23 when empty or not a number; a number outside 1 to 65535
// throws EInputError instead of wrapping round to another port.
int PortFromText(const std::string& text);
// The port box takes digits, control keys and the upper half of the code page only.
bool PortKeyAccepted(unsigned char key);

// exeDirectory (ending with "/") + the escaped connection name + "/": where the editor's command,
// response and transfer files of that connection live.
std::string CommandDirectory(const std::string& exeDirectory, const std::string& connectionName);

struct TSize
{
    int width = 0;
    int height = 0;
};

// The window size that shows 80 columns and 25 rows of a font in which 80 "w" are columnsWidth
// wide and "Xg" is lineHeight high, given the window's and the terminal's current sizes. The
// window only grows: a side already large enough keeps its size.
TSize FontFitWindowSize(TSize window, TSize terminalClient, int columnsWidth, int lineHeight);
