// The main window's settings kept per user: the two Edit menu check marks, the terminal font and
// the window size. Read once at start-up and written whole; the store is QSettings under
// "Brindle Works" / "Tarnlink" (the registry key of the same name on Windows).
#pragma once

#include <optional>
#include <stdexcept>
#include <string>

class QSettings;

struct TFontStyles
{
    bool bold = false;
    bool italic = false;
    bool underline = false;
    bool strikeout = false;
    bool operator==(const TFontStyles&) const = default;
};

// "bold," "italic," "underline," "strikeout" joined for the styles present (only "strikeout" has
// no comma); no style gives "".
std::string FontStyleText(const TFontStyles& styles);
// Any text naming the styles, in any case, order or separators; the words are looked for as parts.
TFontStyles ParseFontStyle(const std::string& text);

struct TScreenSettings
{
    bool launchOnConnect = true;
    bool shrinkOnSvcConnect = true;
    std::string fontName; // UTF-8, as the store keeps it
    int fontSize = 0;
    TFontStyles fontStyle;
    int appHeight = 0;
    int appWidth = 0;
};

// A value of the wrong kind in the store (a font size that is not a number, say).
class ESettingsError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// Applies the stored values over settings in a fixed order, each only when it is present. A value
// of the wrong kind throws ESettingsError; the values before it stay applied, those after it not.
void LoadScreenSettings(QSettings& store, TScreenSettings& settings);
// Writes every value; throws ESettingsError when the store cannot be written.
void SaveScreenSettings(QSettings& store, const TScreenSettings& settings);

// A stored window size made to fit the screen's available area (the stored values may be anything,
// up to a size no screen has and no image can be made for); a size below 1 becomes 1, which the
// window then raises to its own minimum.
int ClampToScreen(int stored, int available);

// The height worth keeping: while the window is shrunk to its connection strip its own height
// would never give the terminal back, so the full height taken at first showing is kept instead.
int HeightToSave(int windowHeight, bool isShrunk, int savedHeight);
