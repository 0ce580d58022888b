/*
 * Turns a Qt key event into a TIpKeyStroke carrying a kVk key code, an extended flag,
 * Shift/Alt/Ctrl bits and, when the key types one, a single byte character, then turns that stroke
 * into the emulator's key code. TranslateQtKey takes the key from, in order, the keypad mapping,
 * the letter, digit and function-key ranges, or the kKeys table. It then chooses the character
 * from Ctrl rules, special keys or the event text. EmulatorKeyCode maps non-extended navigation
 * keys to keypad digit codes and the extended Return to kVkExecute, and adds the repeat bit.
 */
#include "terminal/widget/IpQtKeys.h"

#include "terminal/IpTermEmulator.h"
#include "terminal/widget/IpQtCanvas.h"

namespace {

struct KeyEntry
{
    int qtKey;
    uint16_t vk;
    bool shifted; // the US layout types this with Shift
};

// Keys other than letters, digits and function keys.
constexpr KeyEntry kKeys[] = {
    {Qt::Key_Backspace, kVkBack, false},
    {Qt::Key_Tab, kVkTab, false},
    {Qt::Key_Backtab, kVkTab, false},
    {Qt::Key_Clear, kVkClear, false},
    {Qt::Key_Return, kVkReturn, false},
    {Qt::Key_Enter, kVkReturn, false},
    {Qt::Key_Shift, kVkShift, false},
    {Qt::Key_Control, kVkControl, false},
    {Qt::Key_Alt, kVkMenu, false},
    {Qt::Key_Pause, 0x13, false},
    {Qt::Key_CapsLock, 0x14, false},
    {Qt::Key_Escape, kVkEscape, false},
    {Qt::Key_Space, 0x20, false},
    {Qt::Key_PageUp, kVkPrior, false},
    {Qt::Key_PageDown, kVkNext, false},
    {Qt::Key_End, kVkEnd, false},
    {Qt::Key_Home, kVkHome, false},
    {Qt::Key_Left, kVkLeft, false},
    {Qt::Key_Up, kVkUp, false},
    {Qt::Key_Right, kVkRight, false},
    {Qt::Key_Down, kVkDown, false},
    {Qt::Key_Print, 0x2C, false},
    {Qt::Key_Insert, kVkInsert, false},
    {Qt::Key_Delete, kVkDelete, false},
    {Qt::Key_NumLock, kVkNumLock, false},
    {Qt::Key_ScrollLock, 0x91, false},
    {Qt::Key_Plus, 0xBB, true},
    {Qt::Key_Minus, 0xBD, false},
    {Qt::Key_Period, 0xBE, false},
    {Qt::Key_Slash, 0xBF, false},
    {Qt::Key_Semicolon, 0xBA, false},
    {Qt::Key_Colon, 0xBA, true},
    {Qt::Key_Equal, 0xBB, false},
    {Qt::Key_Comma, 0xBC, false},
    {Qt::Key_Less, 0xBC, true},
    {Qt::Key_Greater, 0xBE, true},
    {Qt::Key_Question, 0xBF, true},
    {Qt::Key_Underscore, 0xBD, true},
    {Qt::Key_QuoteLeft, 0xC0, false},
    {Qt::Key_AsciiTilde, 0xC0, true},
    {Qt::Key_BracketLeft, 0xDB, false},
    {Qt::Key_BraceLeft, 0xDB, true},
    {Qt::Key_Backslash, 0xDC, false},
    {Qt::Key_Bar, 0xDC, true},
    {Qt::Key_BracketRight, 0xDD, false},
    {Qt::Key_BraceRight, 0xDD, true},
    {Qt::Key_Apostrophe, 0xDE, false},
    {Qt::Key_QuoteDbl, 0xDE, true},
    {Qt::Key_Meta, 0x5B, false}, // the left Windows key
    {Qt::Key_Menu, 0x5D, false}, // the application key
    {Qt::Key_Exclam, '1', true},
    {Qt::Key_At, '2', true},
    {Qt::Key_NumberSign, '3', true},
    {Qt::Key_Dollar, '4', true},
    {Qt::Key_Percent, '5', true},
    {Qt::Key_AsciiCircum, '6', true},
    {Qt::Key_Ampersand, '7', true},
    {Qt::Key_Asterisk, '8', true}, // the keypad's own "*" has the keypad modifier
    {Qt::Key_ParenLeft, '9', true},
    {Qt::Key_ParenRight, '0', true},
};

// Keypad keys with Num Lock on, by their Qt key.
uint16_t KeypadCode(int qtKey)
{
    // Keypad digits map to kVkNumpad0 + n, e.g. Key_7 gives kVkNumpad0 + 7; both Period and Comma
    // give kVkDecimal, and 0 means the key has no keypad code.
    if (qtKey >= Qt::Key_0 && qtKey <= Qt::Key_9)
        return static_cast<uint16_t>(kVkNumpad0 + (qtKey - Qt::Key_0));
    switch (qtKey) {
    case Qt::Key_Asterisk:
        return 0x6A;
    case Qt::Key_Plus:
        return 0x6B;
    case Qt::Key_Minus:
        return 0x6D;
    case Qt::Key_Period:
    case Qt::Key_Comma:
        return kVkDecimal;
    case Qt::Key_Slash:
        return 0x6F;
    default:
        return 0;
    }
}

bool IsEditingKey(uint16_t vk)
{
    // Codes from kVkPrior through kVkDown, plus Insert and Delete, count as editing keys.
    return (vk >= kVkPrior && vk <= kVkDown) || vk == kVkInsert || vk == kVkDelete;
}

// What Ctrl with the key types, as the platform's keyboard driver gives it.
bool ControlChar(uint16_t vk, uint8_t shift, uint8_t& ch)
{
    // Letters give 1 to 26, e.g. 'C' gives 3.
    if (vk >= 'A' && vk <= 'Z') {
        ch = static_cast<uint8_t>(vk - 'A' + 1);
        return true;
    }
    // 0xDB, 0xDC and 0xDD are the codes kKeys gives the left bracket, backslash and right bracket;
    // '6', 0xBD and '2' type only with Shift, although ch is written either way.
    bool shifted = shift & kIpShift;
    switch (vk) {
    case 0xDB:
        ch = 27;
        return true;
    case 0xDC:
        ch = 28;
        return true;
    case 0xDD:
        ch = 29;
        return true;
    case '6':
        ch = 30;
        return shifted;
    case 0xBD:
        ch = 31;
        return shifted;
    case '2':
        ch = 0;
        return shifted;
    case kVkReturn:
        ch = 10;
        return true;
    case kVkBack:
        ch = 127;
        return true;
    case 0x20:
        ch = ' ';
        return true;
    default:
        return false;
    }
}

} // namespace

// Only Shift, Alt and Control are carried over; the keypad modifier is read separately by the
// caller.
uint8_t ShiftOf(Qt::KeyboardModifiers modifiers)
{
    uint8_t shift = 0;
    if (modifiers & Qt::ShiftModifier)
        shift |= kIpShift;
    if (modifiers & Qt::AltModifier)
        shift |= kIpAlt;
    if (modifiers & Qt::ControlModifier)
        shift |= kIpCtrl;
    return shift;
}

TIpKeyStroke TranslateQtKey(int qtKey, Qt::KeyboardModifiers modifiers, bool autoRepeat, const QString& text)
{
    TIpKeyStroke stroke;
    stroke.Repeated = autoRepeat;
    const bool keypad = modifiers & Qt::KeypadModifier;
    stroke.Shift = ShiftOf(modifiers);

    // A keypad key with no keypad code falls through to the tables below, so Home with the keypad
    // modifier becomes kVkHome and is not extended.
    if (keypad && KeypadCode(qtKey) != 0) {
        stroke.Key = KeypadCode(qtKey);
        // Only the keypad slash is marked extended on this path.
        stroke.Extended = stroke.Key == 0x6F;
    } else if (qtKey >= Qt::Key_A && qtKey <= Qt::Key_Z) {
        stroke.Key = static_cast<uint16_t>('A' + (qtKey - Qt::Key_A));
    } else if (qtKey >= Qt::Key_0 && qtKey <= Qt::Key_9) {
        stroke.Key = static_cast<uint16_t>('0' + (qtKey - Qt::Key_0));
    } else if (qtKey >= Qt::Key_F1 && qtKey <= Qt::Key_F24) {
        stroke.Key = static_cast<uint16_t>(kVkF1 + (qtKey - Qt::Key_F1));
    } else {
        // The first matching entry wins; a key not in the table leaves stroke.Key as TIpKeyStroke
        // sets it.
        for (const KeyEntry& entry : kKeys)
            if (entry.qtKey == qtKey) {
                stroke.Key = entry.vk;
                break;
            }
        // The editing block's keys and the keypad's Enter are extended; the keypad's own
        // navigation keys (Num Lock off) are not.
        stroke.Extended = keypad ? stroke.Key == kVkReturn : IsEditingKey(stroke.Key);
    }

    // The character: Alt alone types none; Ctrl types control codes; the rest comes from the text.
    const bool ctrl = stroke.Shift & kIpCtrl, alt = stroke.Shift & kIpAlt;
    // Alt with Ctrl goes on to the Ctrl and text rules.
    if (alt && !ctrl)
        return stroke;
    // Without Ctrl, Backspace, Tab, Return and Escape type their key code as the character, and
    // Delete never types one.
    switch (stroke.Key) {
    case kVkBack:
    case kVkTab:
    case kVkReturn:
    case kVkEscape:
        if (!ctrl) {
            stroke.HasChar = true;
            stroke.Char = static_cast<uint8_t>(stroke.Key);
            return stroke;
        }
        break;
    case kVkDelete:
        return stroke;
    default:
        break;
    }
    // Ctrl without Alt takes its character only from ControlChar and never from the event text.
    if (ctrl && !alt) {
        stroke.HasChar = ControlChar(stroke.Key, stroke.Shift, stroke.Char);
        return stroke;
    }
    // Printable text, meaning not below 0x20 and not 0x7F, gives its Windows-1252 byte or no
    // character at all; with no such text, letters are lowered by 32 unless Shift is down, e.g.
    // 'A' gives 'a'.
    if (!text.isEmpty() && text[0].unicode() >= 0x20 && text[0].unicode() != 0x7F) {
        stroke.HasChar = UnicodeToCp1252(text[0], stroke.Char);
    } else if (stroke.Key >= 'A' && stroke.Key <= 'Z') {
        stroke.HasChar = true;
        stroke.Char = static_cast<uint8_t>((stroke.Shift & kIpShift) ? stroke.Key : stroke.Key + 32);
    } else if (stroke.Key == 0x20) {
        stroke.HasChar = true;
        stroke.Char = ' ';
    }
    return stroke;
}

uint16_t EmulatorKeyCode(const TIpKeyStroke& stroke)
{
    uint16_t key = stroke.Key;
    // Non-extended navigation keys take the keypad digit at the same place on the keypad, e.g.
    // Home gives kVkNumpad0 + 7, Clear gives + 5, Delete gives kVkDecimal; extended ones keep
    // their code, except the extended Return, which becomes kVkExecute.
    if (!stroke.Extended) {
        switch (key) {
        case kVkClear:
            key = kVkNumpad0 + 5;
            break;
        case kVkPrior:
            key = kVkNumpad0 + 9;
            break;
        case kVkNext:
            key = kVkNumpad0 + 3;
            break;
        case kVkEnd:
            key = kVkNumpad0 + 1;
            break;
        case kVkHome:
            key = kVkNumpad0 + 7;
            break;
        case kVkLeft:
            key = kVkNumpad0 + 4;
            break;
        case kVkUp:
            key = kVkNumpad0 + 8;
            break;
        case kVkRight:
            key = kVkNumpad0 + 6;
            break;
        case kVkDown:
            key = kVkNumpad0 + 2;
            break;
        case kVkInsert:
            key = kVkNumpad0;
            break;
        case kVkDelete:
            key = kVkDecimal;
            break;
        default:
            break;
        }
    } else if (key == kVkReturn) {
        key = kVkExecute;
    }
    if (stroke.Repeated)
        key |= kIpKeyRepeated;
    return key;
}
