#include "tarnlink/core/KeyNames.h"

#include "common/OmbryStringManip.h"

#include <array>
#include <cctype>

namespace {

// Our table of the names a US Windows keyboard gives its keys. The "=" key is "Equal": a name
// holding "=" would end the name of a name=value line too early.
const std::array<std::string, 256>& Names()
{
    static const std::array<std::string, 256> names = [] {
        std::array<std::string, 256> n;
        n[3] = "Break";
        n[8] = "BkSp";
        n[9] = "Tab";
        n[12] = "Clear";
        n[13] = "Enter";
        n[16] = "Shift";
        n[17] = "Ctrl";
        n[18] = "Alt";
        n[19] = "Pause";
        n[20] = "Caps Lock";
        n[27] = "Esc";
        n[32] = "Space";
        n[33] = "PgUp";
        n[34] = "PgDn";
        n[35] = "End";
        n[36] = "Home";
        n[37] = "Left";
        n[38] = "Up";
        n[39] = "Right";
        n[40] = "Down";
        n[44] = "Sys Req";
        n[45] = "Ins";
        n[46] = "Del";
        for (int c = '0'; c <= '9'; ++c)
            n[c] = std::string(1, static_cast<char>(c));
        for (int c = 'A'; c <= 'Z'; ++c)
            n[c] = std::string(1, static_cast<char>(c));
        n[91] = "Left Windows";
        n[92] = "Right Windows";
        n[93] = "Application";
        for (int c = 0; c <= 9; ++c)
            n[96 + c] = "Num " + std::to_string(c);
        n[106] = "Num *";
        n[107] = "Num +";
        n[109] = "Num -";
        n[110] = "Num Del";
        n[111] = "Num /";
        for (int f = 1; f <= 24; ++f)
            n[111 + f] = "F" + std::to_string(f);
        n[144] = "Num Lock";
        n[145] = "Scroll Lock";
        n[186] = ";";
        n[187] = "Equal";
        n[188] = ",";
        n[189] = "-";
        n[190] = ".";
        n[191] = "/";
        n[192] = "`";
        n[219] = "[";
        n[220] = "\\";
        n[221] = "]";
        n[222] = "'";
        // Keys without a name of their own keep their code, so a binding never loses its key.
        for (int c = 1; c < 256; ++c)
            if (n[c].empty())
                n[c] = "Key " + std::to_string(c);
        return n;
    }();
    return names;
}

bool StartsWithNoCase(std::string_view text, std::string_view prefix)
{
    return text.size() >= prefix.size() && Lower(text.substr(0, prefix.size())) == Lower(prefix);
}

} // namespace

std::string KeyName(int keyCode)
{
    if (keyCode < 1 || keyCode > 255)
        return {};
    return Names()[keyCode];
}

std::string ShortCutToText(int keyCode, uint8_t shift)
{
    std::string name = KeyName(keyCode);
    if (name.empty())
        return {};
    std::string text;
    if (shift & kKeyShift)
        text += "Shift+";
    if (shift & kKeyCtrl)
        text += "Ctrl+";
    if (shift & kKeyAlt)
        text += "Alt+";
    return text + name;
}

TKeyCombination TextToShortCut(std::string_view text)
{
    TKeyCombination combination;
    static constexpr std::pair<std::string_view, uint8_t> kPrefixes[] = {
        {"Shift+", kKeyShift}, {"Ctrl+", kKeyCtrl}, {"Alt+", kKeyAlt}};
    for (bool found = true; found;) {
        found = false;
        for (const auto& [prefix, bit] : kPrefixes)
            // "Num +" and a lone "+" are names, not a modifier with nothing after it.
            if (text.size() > prefix.size() && StartsWithNoCase(text, prefix)) {
                combination.shift |= bit;
                text.remove_prefix(prefix.size());
                found = true;
            }
    }
    const std::string wanted = Lower(text);
    // The "=" key as menus name it, for lines written before it had a name of its own.
    if (wanted == "=") {
        combination.keyCode = 187;
        return combination;
    }
    for (int c = 1; c < 256; ++c)
        if (Lower(Names()[c]) == wanted) {
            combination.keyCode = c;
            return combination;
        }
    return {};
}
