// Names of key combinations as a Windows menu shows them ("Ctrl+F1", "Shift+Alt+PgUp"), for
// Windows virtual-key codes 1 to 255. Key-map lines in profiles and files are keyed by them.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// Modifier bits of a key, the same values as the terminal's keyboard state.
inline constexpr uint8_t kKeyShift = 1;
inline constexpr uint8_t kKeyAlt = 2;
inline constexpr uint8_t kKeyCtrl = 4;

struct TKeyCombination
{
    int keyCode = 0; // 0: none
    uint8_t shift = 0;
    bool operator==(const TKeyCombination&) const = default;
};

// The name of a key alone: "A", "F1", "PgUp", "Num 5", ";". Never empty and never holding "=",
// so that every key can be written as "name=value" and read back.
std::string KeyName(int keyCode);

// "Shift+", "Ctrl+", "Alt+" (those that are set, in that order) and the key's name.
std::string ShortCutToText(int keyCode, uint8_t shift);

// The combination a name stands for, without regard to letter case; key code 0 when the name is
// empty or names no key.
TKeyCombination TextToShortCut(std::string_view text);
