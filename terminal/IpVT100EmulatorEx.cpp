/*
 * Maps the eight ANSI colour codes through three editable tables and turns each table to and from
 * text. SGR 30-37 picks the foreground and remembers that colour's bold partner. SGR 40-47 picks
 * the background. After the base emulator runs an SGR that leaves bold on, the remembered bold
 * colour replaces the foreground. Key handling and reset wrap the base behaviour: one restores the
 * key the caller passed, the other restores all tables and flags.
 */
#include "terminal/IpVT100EmulatorEx.h"

#include <cstdio>

namespace {

constexpr const char* kColorNames[8] = {"Black", "Red",     "Green", "Yellow",
                                        "Blue",  "Magenta", "Cyan",  "White"};
// Everything else (spaces, '#', other letters) is dropped before parsing, so "red = $ff" and
// "RED=$FF" read alike.
constexpr std::string_view kKeptCharacters = ";=$1234567890ABCDEFabcdeflkrdgnbtloywumhiLKRDGNBTOYWUMHI";

char Upper(char c)
{
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

// A 32-bit signed number, decimal or after "$" hexadecimal; nothing for anything else.
std::optional<int32_t> ToInteger(std::string_view text)
{
    bool hex = !text.empty() && text.front() == '$';
    if (hex)
        text.remove_prefix(1);
    if (text.empty())
        return std::nullopt;
    int64_t value = 0;
    for (char c : text) {
        // Only upper-case hex digits are accepted; ParseColorTableText upper-cases its text first,
        // so lower case still works there.
        int digit = c >= '0' && c <= '9' ? c - '0' : hex && c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
        if (digit < 0)
            return std::nullopt;
        value = value * (hex ? 16 : 10) + digit;
        // The limit is checked after every digit, so "$100000000" fails at its ninth digit rather
        // than wrapping.
        if (value > (hex ? int64_t{0xFFFFFFFF} : int64_t{0x7FFFFFFF}))
            return std::nullopt;
    }
    // Hex values above 0x7FFFFFFF pass through uint32_t and come out negative.
    return static_cast<int32_t>(static_cast<uint32_t>(value));
}

} // namespace

std::string ColorTableText(const TIpColorTable& table)
{
    std::string text;
    for (size_t i = 0; i < table.size(); ++i) {
        char value[16];
        // Upper-case hex with no leading zeros, so 0x000080 prints as "80".
        std::snprintf(value, sizeof value, "%X", static_cast<unsigned>(table[i]));
        text += std::string(kColorNames[i]) + "=$" + value + "; ";
    }
    return text;
}

int32_t ParseColorTableText(std::string_view text, TIpColorTable& table)
{
    std::string filtered;
    for (char c : text) {
        // CR ends an entry just as ';' does; the ';' appended below ends the last entry, so every
        // entry is followed by one.
        if (c == '\r')
            filtered += ';';
        else if (kKeptCharacters.find(c) != std::string_view::npos)
            filtered += Upper(c);
    }
    filtered += ';';
    int32_t taken = 0;
    std::string_view rest = filtered;
    // Entries lacking '=' or a valid number are skipped, including the empty ones that a CR LF
    // produces.
    for (size_t end; (end = rest.find(';')) != std::string_view::npos; rest.remove_prefix(end + 1)) {
        std::string_view entry = rest.substr(0, end);
        size_t equals = entry.find('=');
        if (equals == std::string_view::npos)
            continue;
        std::optional<int32_t> value = ToInteger(entry.substr(equals + 1));
        if (!value)
            continue;
        std::string_view name = entry.substr(0, equals);
        for (size_t i = 0; i < table.size(); ++i) {
            std::string upper;
            for (const char* c = kColorNames[i]; *c != '\0'; ++c)
                upper += Upper(*c);
            // A name repeated in the text counts each time, and its last value wins.
            if (name == upper) {
                table[i] = static_cast<TIpColor>(*value);
                ++taken;
            }
        }
    }
    return taken;
}

void TIpVT100EmulatorEx::SetForeColorsStr(std::string_view text)
{
    // Entries not named in the text keep their earlier values; only a text giving nothing usable
    // resets the whole table.
    if (ParseColorTableText(text, foreColors_) == 0)
        foreColors_ = kIpBasePalette;
}

void TIpVT100EmulatorEx::SetBackColorsStr(std::string_view text)
{
    if (ParseColorTableText(text, backColors_) == 0)
        backColors_ = kIpBasePalette;
}

void TIpVT100EmulatorEx::SetBoldColorsStr(std::string_view text)
{
    if (ParseColorTableText(text, boldColors_) == 0)
        boldColors_ = kIpBoldPalette;
}

void TIpVT100EmulatorEx::SelectForeColor(int32_t code)
{
    if (code < 30 || code > 37)
        return;
    buffer_.SetForeColor(foreColors_[static_cast<size_t>(code - 30)]);
    // Remembered for PendingBoldColor, so later bold text uses the bold colour of this same index.
    pendingBold_ = boldColors_[static_cast<size_t>(code - 30)];
}

void TIpVT100EmulatorEx::SelectBackColor(int32_t code)
{
    if (code >= 40 && code <= 47)
        buffer_.SetBackColor(backColors_[static_cast<size_t>(code - 40)]);
}

TIpColor TIpVT100EmulatorEx::PendingBoldColor() const
{
    if (pendingBold_)
        return *pendingBold_;
    // The first table entry equal to the default foreground decides; when none matches, the bold
    // white entry is used.
    for (size_t i = 0; i < foreColors_.size(); ++i)
        if (foreColors_[i] == buffer_.DefForeColor())
            return boldColors_[i];
    return boldColors_[7];
}

void TIpVT100EmulatorEx::ExecuteCommand()
{
    TIpVT100Emulator::ExecuteCommand();
    // Runs after the base command, so the bold attribute this SGR may have just set is already in
    // the buffer.
    if (Parser().Command() == TIpCommand::SelectGraphicRendition && (buffer_.Attr() & kIpAttrBold))
        buffer_.SetForeColor(PendingBoldColor());
}

void TIpVT100EmulatorEx::KeyDown(uint16_t& key, uint8_t shift)
{
    const uint16_t original = key;
    TIpVT100Emulator::KeyDown(key, shift);
    // The base call may change key; restoring it hands the key back to the caller.
    if (handleHookedKeys_)
        key = original;
}

void TIpVT100EmulatorEx::ResetToNew()
{
    TIpVT100Emulator::ResetToNew();
    foreColors_ = kIpBasePalette;
    boldColors_ = kIpBoldPalette;
    backColors_ = kIpBasePalette;
    handleHookedKeys_ = false;
    pendingBold_.reset();
}
