// The key mapper's table: for every key code 1 to 255 and each of the 8 combinations of Shift,
// Ctrl and Alt, the text that key sends instead of its character. Holds the codecs between the
// raw text, the stored form of profiles and key-map files ("#$027[A") and the form the user sees
// and types ("<ESC>[A").
#pragma once

#include "tarnlink/core/KeyNames.h"

#include <map>
#include <stdexcept>
#include <string>
#include <string_view>

// 1 for Alt + 2 for Shift + 4 for Ctrl; other bits are ignored.
int ModifierIndex(uint8_t shift);
// The modifier bits of an index, the inverse of ModifierIndex.
uint8_t ShiftOfModifierIndex(int index);

class TKeyTable
{
public:
    // Empty for a key code outside 1 to 255 or an index outside 0 to 7.
    const std::string& Entry(int keyCode, int modifierIndex) const;
    void SetEntry(int keyCode, int modifierIndex, std::string text);
    void Clear();

private:
    // Bound combinations only, by key code * 8 + modifier index: a profile binds a few dozen of
    // the 2,040, and the live table is held all session.
    std::map<int, std::string> entries_;
};

void ClearKeyMap(TKeyTable& table);
// Fills the table from "KEYMAP_EX-name=stored form" lines; lines whose name names no key are
// skipped, and a later line for the same combination replaces an earlier one.
void LoadKeyMap(TKeyTable& table, std::string_view text);
// Every bound combination as a line, key codes ascending, modifier index 0 to 7; CR LF after each.
std::string SaveKeyMap(const TKeyTable& table);

// Raw text to the stored form: codes below 32, above 125 and "#" itself as "#$" and three digits.
std::string EncodeKeySequence(std::string_view text);
// The stored form to raw text, in one pass; a "#$" not followed by three digits stays as written.
std::string DecodeKeySequence(std::string_view text);
// The display form of a stored text: "<CR>", "<ESC>", "<200>", "Ctrl+" ...
std::string KeySequenceToDisplay(std::string_view text);

// A display text the user typed that cannot be stored, with the reason.
class EKeySequenceError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};
// The display form back to the stored form; throws EKeySequenceError for a character code
// outside 0 to 255.
std::string DisplayToKeySequence(std::string_view display);

// What a key sends while connected: its bound text, or empty when it is not bound and the key
// goes on as a character.
const std::string& MappedKeyText(const TKeyTable& live, int keyCode, uint8_t shift);

// The key-map lines of an import file (prefix compared without regard to case), CR LF after each;
// throws SafeFileError (a std::runtime_error) when the file cannot be read, and EInputError when
// the key map alone would make a profile larger than kMaxProfileBytes.
std::string ReadKeyMapFile(const std::string& path);
// Writes SaveKeyMap(table) to path under a temporary name first; throws SafeFileError.
void WriteKeyMapFile(const std::string& path, const TKeyTable& table);
