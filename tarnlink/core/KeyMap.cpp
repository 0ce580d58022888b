/*
 * Converts key bindings between three forms: raw bytes held in a TKeyTable, the stored form of
 * profiles and key-map files (escapes of "#$" plus three digits), and the display form with names
 * in angle brackets. LoadKeyMap and SaveKeyMap move whole tables to and from lines through
 * DecodeKeySequence and EncodeKeySequence, with key names from TextToShortCut and ShortCutToText.
 * KeySequenceToDisplay and DisplayToKeySequence serve the editing field. ReadKeyMapFile filters an
 * import file and sizes it by a full load and save before the caller accepts it.
 */
#include "tarnlink/core/KeyMap.h"

#include "common/OmbryStringManip.h"
#include "common/SafeFile.h"
#include "common/TextLines.h"
#include "tarnlink/core/TarnCommon.h"

#include <cctype>
#include <cstdio>

namespace {

std::string Code(unsigned code)
{
    char buffer[16];
    // "%.3u" pads to at least three digits, so 27 gives "#$027". Every caller passes at most 255,
    // so the result is always five characters, which is the length DecodeKeySequence reads.
    std::snprintf(buffer, sizeof buffer, "#$%.3u", code);
    return buffer;
}

bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}

// The first occurrence of from (matched with or without regard to case) replaced by to.
std::string ReplaceFirst(std::string_view s, std::string_view from, std::string_view to, bool ignoreCase)
{
    // With ignoreCase, the position is found in lowered copies and then used to cut the original
    // s.
    const size_t at = ignoreCase ? Lower(s).find(Lower(from)) : s.find(from);
    if (at == std::string_view::npos)
        return std::string(s);
    return std::string(s.substr(0, at)) + std::string(to) + std::string(s.substr(at + from.size()));
}

// The stored form of a name between "<" and ">" in the display form.
std::string NameToKeySequence(const std::string& name)
{
    // A whole number (blanks before it and a sign allowed) is a character code.
    std::string_view number = name;
    while (!number.empty() && number.front() == ' ')
        number.remove_prefix(1);
    const bool negative = !number.empty() && number.front() == '-';
    if (!number.empty() && (number.front() == '-' || number.front() == '+'))
        number.remove_prefix(1);
    if (!number.empty() && number.find_first_not_of("0123456789") == std::string_view::npos) {
        // Only significant digits count, so "0065" has 2 and is accepted, while "1000" has 4 and
        // is refused before value is built and could overflow.
        const size_t digits = number.find_first_not_of('0') == std::string_view::npos
                                  ? 0
                                  : number.size() - number.find_first_not_of('0');
        unsigned value = 0;
        if (digits <= 3)
            for (char c : number)
                value = value * 10 + static_cast<unsigned>(c - '0');
        // "-0" passes as code 0; "-5" throws.
        if (digits > 3 || value > 255 || (negative && value != 0))
            throw EKeySequenceError("The character code <" + name + "> is not between 0 and 255.");
        return Code(value);
    }
    // These names must match exactly in case. The modifier names below match in any case ("ctrl"
    // gives "C"). Any other name yields nothing, so "<foo>" adds nothing to the output.
    static constexpr std::pair<std::string_view, unsigned> kNamed[] = {{"NULL", 0}, {"DEL", 8}, {"TAB", 9},
                                                                       {"LF", 10},  {"CR", 13}, {"ESC", 27}};
    for (const auto& [text, code] : kNamed)
        if (name == text)
            return Code(code);
    std::string upper = name;
    for (char& c : upper)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    if (upper == "CTRL")
        return "C";
    if (upper == "SHIFT")
        return "S";
    if (upper == "ALT")
        return "A";
    return {};
}

} // namespace

int ModifierIndex(uint8_t shift)
{
    // For example, Ctrl+Shift gives 4 + 2 = 6, and ShiftOfModifierIndex(6) returns those two bits.
    return ((shift & kKeyAlt) ? 1 : 0) + ((shift & kKeyShift) ? 2 : 0) + ((shift & kKeyCtrl) ? 4 : 0);
}

uint8_t ShiftOfModifierIndex(int index)
{
    return static_cast<uint8_t>(((index & 1) ? kKeyAlt : 0) | ((index & 2) ? kKeyShift : 0) |
                                ((index & 4) ? kKeyCtrl : 0));
}

const std::string& TKeyTable::Entry(int keyCode, int modifierIndex) const
{
    static const std::string kNone;
    if (keyCode < 1 || keyCode > 255 || modifierIndex < 0 || modifierIndex > 7)
        return kNone;
    // Key 65 with index 4 is slot 524. Each key owns eight consecutive slots, so no two
    // combinations share a slot.
    auto entry = entries_.find(keyCode * 8 + modifierIndex);
    return entry == entries_.end() ? kNone : entry->second;
}

void TKeyTable::SetEntry(int keyCode, int modifierIndex, std::string text)
{
    if (keyCode < 1 || keyCode > 255 || modifierIndex < 0 || modifierIndex > 7)
        return;
    // Erasing on empty keeps the table free of empty bindings, which Entry could not tell apart
    // from an unbound key.
    if (text.empty())
        entries_.erase(keyCode * 8 + modifierIndex);
    else
        entries_[keyCode * 8 + modifierIndex] = std::move(text);
}

void TKeyTable::Clear()
{
    entries_.clear();
}

void ClearKeyMap(TKeyTable& table)
{
    table.Clear();
}

void LoadKeyMap(TKeyTable& table, std::string_view text)
{
    // The table is cleared first, so the text replaces every earlier binding.
    ClearKeyMap(table);
    for (const std::string& line : SplitLines(text)) {
        // A line needs at least one character after the prefix. The prefix is skipped by its
        // length.
        if (line.size() <= kKeyMapPrefix.size())
            continue;
        std::string_view rest = std::string_view(line).substr(kKeyMapPrefix.size());
        const size_t equals = rest.find('=');
        if (equals == std::string_view::npos)
            continue;
        std::string name(Trim(rest.substr(0, equals)));
        std::string_view value = rest.substr(equals + 1);
        // The "=" key under its menu name left a line whose name ends early ("Ctrl+==x"): the
        // key is the "=" and its value follows the second "=".
        if ((name.empty() || name.back() == '+') && !value.empty() && value.front() == '=') {
            name += '=';
            value.remove_prefix(1);
        }
        // For example, "Ctrl+==x" becomes name "Ctrl+=". TextToShortCut strips "Ctrl+" and maps
        // the lone "=" to key 187, so Ctrl+187 is bound to "x".
        const TKeyCombination key = TextToShortCut(name);
        if (key.keyCode == 0)
            continue;
        table.SetEntry(key.keyCode, ModifierIndex(key.shift), DecodeKeySequence(value));
    }
}

std::string SaveKeyMap(const TKeyTable& table)
{
    std::string text;
    // All 2,040 combinations are visited in key and index order, so the output order does not
    // depend on the map.
    for (int key = 1; key <= 255; ++key)
        for (int index = 0; index < 8; ++index) {
            const std::string& entry = table.Entry(key, index);
            if (!entry.empty())
                text += std::string(kKeyMapPrefix) + ShortCutToText(key, ShiftOfModifierIndex(index)) + "=" +
                        EncodeKeySequence(entry) + "\r\n";
        }
    return text;
}

std::string EncodeKeySequence(std::string_view text)
{
    std::string out;
    // ESC "[" "A" is stored as "#$027[A". "~" (126) is coded too, because the printable bound here
    // is 125.
    for (char c : text) {
        const auto code = static_cast<unsigned char>(c);
        // "#" is coded too, so that a typed "#$065" never reads back as "A".
        if (code < 32 || code > 125 || c == '#')
            out += Code(code);
        else
            out += c;
    }
    return out;
}

std::string DecodeKeySequence(std::string_view text)
{
    std::string out;
    for (size_t i = 0; i < text.size();) {
        // Anything but "#$" is copied one byte at a time.
        if (text[i] != '#' || i + 1 >= text.size() || text[i + 1] != '$') {
            out += text[i++];
            continue;
        }
        const std::string_view digits = text.substr(i + 2, 3);
        if (digits.size() < 3 || !IsDigit(digits[0]) || !IsDigit(digits[1]) || !IsDigit(digits[2])) {
            // An incomplete code ("#$12", "#$9x") was typed or edited by hand: it stays as written.
            out += text[i++];
            continue;
        }
        // The modulo keeps a hand-edited "#$300" to one byte (44). The pass never rescans its
        // output, so "#$035$065" gives "#$065", not "#A".
        out +=
            static_cast<char>(((digits[0] - '0') * 100 + (digits[1] - '0') * 10 + (digits[2] - '0')) % 256);
        i += 5;
    }
    return out;
}

std::string KeySequenceToDisplay(std::string_view text)
{
    std::string display;
    // Decoding first means the names below describe raw bytes, not their stored escapes.
    for (char c : DecodeKeySequence(text)) {
        const auto code = static_cast<unsigned char>(c);
        switch (code) {
        case 0:
            display += "<NULL>";
            break;
        case 8:
            display += "<DEL>";
            break;
        case 9:
            display += "<TAB>";
            break;
        case 10:
            display += "<LF>";
            break;
        case 13:
            display += "<CR>";
            break;
        case 27:
            display += "<ESC>";
            break;
        default:
            // "<" and ">" bare would read back as the brackets of a name.
            if (code >= 32 && code <= 126 && c != '<' && c != '>')
                display += c;
            else
                display += "<" + std::to_string(code) + ">";
        }
    }
    // The letters that NameToKeySequence stores for <Ctrl>, <Shift> and <Alt> become words again.
    // Only the first match is replaced, with regard to case, so "C+x" shows as "Ctrl+x".
    display = ReplaceFirst(display, "C+", "Ctrl+", false);
    display = ReplaceFirst(display, "S+", "Shift+", false);
    return ReplaceFirst(display, "A+", "Alt+", false);
}

std::string DisplayToKeySequence(std::string_view display)
{
    // The modifier words are bracketed so that the loop reads them as names: "Ctrl+x" becomes
    // "<Ctrl>+x" and then "C+x", the form that KeySequenceToDisplay turns back.
    std::string text = ReplaceFirst(display, "Ctrl+", "<Ctrl>+", true);
    text = ReplaceFirst(text, "Shift+", "<Shift>+", true);
    text = ReplaceFirst(text, "Alt+", "<Alt>+", true);

    std::string out;
    std::string name;
    bool inName = false;
    for (char c : text) {
        const auto code = static_cast<unsigned char>(c);
        // Bytes above 126 also count as control here and are coded when outside a name.
        const bool control = code < 32 || code > 126;
        if (c == '<') {
            name.clear();
            inName = true;
        } else if (c == '>') {
            // Also a ">" with no name open: it closes the last name read once more.
            out += NameToKeySequence(name);
            inName = false;
        } else if (inName) {
            // Control bytes typed inside a name are dropped, not coded.
            if (!control)
                name += c;
        } else if (control || c == '#') {
            // For example, "<ESC>[A" gives "#$027[A" and "<200>" gives "#$200", while "<300>"
            // throws EKeySequenceError.
            out += Code(code);
        } else {
            out += c;
        }
    }
    return out;
}

const std::string& MappedKeyText(const TKeyTable& live, int keyCode, uint8_t shift)
{
    return live.Entry(keyCode, ModifierIndex(shift));
}

std::string ReadKeyMapFile(const std::string& path)
{
    // The user names the file, so a link to it is an ordinary way to reach it.
    const std::string whole = ReadRegularFile(path, {.maxBytes = 32u << 20, .followLinks = true});
    std::string text;
    for (const std::string& line : SplitLines(whole)) {
        // On a line shorter than the prefix, head is shorter too and cannot equal kKeyMapPrefix.
        std::string head(line.substr(0, kKeyMapPrefix.size()));
        for (char& c : head)
            c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        if (head == kKeyMapPrefix)
            text += line + "\r\n";
    }
    // Measured as a profile will hold it: characters the file has raw are stored five times as long.
    TKeyTable table;
    // The filtered lines are loaded and saved again only to measure them. Control bytes, bytes
    // above 125 and "#" that the file holds raw each grow from one byte to five.
    LoadKeyMap(table, text);
    const size_t stored = SaveKeyMap(table).size();
    if (stored > kMaxProfileBytes)
        throw EInputError("The key map would take " + std::to_string(stored) +
                          " bytes in a connection profile, "
                          "more than the " +
                          std::to_string(kMaxProfileBytes >> 20) +
                          " MB a profile may hold; nothing was imported.");
    // The filtered file text is returned, not the re-saved form that was measured.
    return text;
}

void WriteKeyMapFile(const std::string& path, const TKeyTable& table)
{
    WriteFileSafely(path, SaveKeyMap(table));
}
