/*
 * Checks that TranslateQtKey turns a Qt key, its modifiers and the text Qt reports into a key
 * stroke with three results: the code the emulator is given (through EmulatorKeyCode), the code
 * the window's key-down handler sees, and whether and which character the key types. A table of
 * cases covers letters, Ctrl and AltGr combinations, keypad keys with Num Lock on and off, and
 * keys that type nothing. A second test checks the modifier bits and the repeat flag.
 */
#include "terminal/widget/IpQtKeys.h"
#include "terminal/IpTermEmulator.h"

#include <gtest/gtest.h>

namespace {

// One row of the table: the key as Qt delivers it, and the three results TranslateQtKey must give
// for it.
struct KeyCase
{
    const char* name;
    int qtKey;
    Qt::KeyboardModifiers modifiers;
    // The text Qt attaches to the key event, as UTF-8; empty where Qt gives the key no text.
    const char* text;
    uint16_t emulatorCode; // what the emulator is given
    uint16_t windowCode;   // what the window's key-down handler sees
    // Compared with HasChar folded in: otherwise the byte typed, so non-ASCII text is expected as
    // one byte, 0xA3 for the pound sign and 0x80 for the euro sign.
    int ch;                // -1: the key types nothing
};

constexpr Qt::KeyboardModifiers kNone = Qt::NoModifier;
// The only difference between the keypad rows and the main-block rows; with it, Key_Home gives the
// emulator 0x67 but the window handler 0x24, the same code as plain Home.
constexpr Qt::KeyboardModifiers kPad = Qt::KeypadModifier;

// The Alt+X and Delete rows expect no character although Qt supplies text for them, and AltGr
// (Ctrl+Alt) is expected to type where Ctrl or Alt alone would not.
const KeyCase kCases[] = {
    {"letter", Qt::Key_A, kNone, "a", 0x41, 0x41, 'a'},
    {"shifted letter", Qt::Key_A, Qt::ShiftModifier, "A", 0x41, 0x41, 'A'},
    {"Ctrl+C", Qt::Key_C, Qt::ControlModifier, "", 0x43, 0x43, 3},
    {"Ctrl+[", Qt::Key_BracketLeft, Qt::ControlModifier, "", 0xDB, 0xDB, 27},
    {"Alt+X types nothing", Qt::Key_X, Qt::AltModifier, "x", 0x58, 0x58, -1},
    {"AltGr (Ctrl+Alt) types its character", Qt::Key_At, Qt::ControlModifier | Qt::AltModifier, "@", 0x32,
     0x32, '@'},
    {"shifted digit", Qt::Key_Exclam, Qt::ShiftModifier, "!", 0x31, 0x31, '!'},
    // The main row's "*" is Shift+8; taken for the keypad's it was sent as PF3.
    {"shifted 8", Qt::Key_Asterisk, Qt::ShiftModifier, "*", 0x38, 0x38, '*'},
    {"keypad asterisk", Qt::Key_Asterisk, kPad, "*", 0x6A, 0x6A, '*'},
    {"Windows key", Qt::Key_Meta, Qt::MetaModifier, "", 0x5B, 0x5B, -1},
    {"pound sign", Qt::Key_sterling, Qt::ShiftModifier, "\u00A3", 0, 0, 0xA3},
    {"euro sign", Qt::Key_E, Qt::ControlModifier | Qt::AltModifier, "\u20AC", 0x45, 0x45, 0x80},
    {"Enter", Qt::Key_Return, kNone, "\r", 0x0D, 0x0D, 13},
    {"keypad Enter", Qt::Key_Enter, kPad, "\r", 0x2B, 0x0D, 13},
    {"Escape", Qt::Key_Escape, kNone, "\x1b", 0x1B, 0x1B, 27},
    {"Backspace", Qt::Key_Backspace, kNone, "\b", 0x08, 0x08, 8},
    {"Tab", Qt::Key_Tab, kNone, "\t", 0x09, 0x09, 9},
    {"Delete types nothing", Qt::Key_Delete, kNone, "\x7f", 0x2E, 0x2E, -1},
    {"Home of the editing block", Qt::Key_Home, kNone, "", 0x24, 0x24, -1},
    {"keypad 7, Num Lock off", Qt::Key_Home, kPad, "", 0x67, 0x24, -1},
    {"keypad 7, Num Lock on", Qt::Key_7, kPad, "7", 0x67, 0x67, '7'},
    {"keypad 5, Num Lock off", Qt::Key_Clear, kPad, "", 0x65, 0x0C, -1},
    {"keypad 0, Num Lock off", Qt::Key_Insert, kPad, "", 0x60, 0x2D, -1},
    {"keypad point, Num Lock off", Qt::Key_Delete, kPad, "", 0x6E, 0x2E, -1},
    {"keypad point, Num Lock on", Qt::Key_Period, kPad, ".", 0x6E, 0x6E, '.'},
    {"keypad minus", Qt::Key_Minus, kPad, "-", 0x6D, 0x6D, '-'},
    {"Up arrow", Qt::Key_Up, kNone, "", 0x26, 0x26, -1},
    {"keypad Up, Num Lock off", Qt::Key_Up, kPad, "", 0x68, 0x26, -1},
    {"F1", Qt::Key_F1, kNone, "", 0x70, 0x70, -1},
    {"Num Lock (PF1)", Qt::Key_NumLock, kNone, "", 0x90, 0x90, -1},
    {"Shift alone", Qt::Key_Shift, Qt::ShiftModifier, "", 0x10, 0x10, -1},
};

} // namespace

TEST(QtKeys, TranslateToVirtualKeysAndCharacters)
{
    for (const KeyCase& c : kCases) {
        SCOPED_TRACE(c.name);
        // The third argument is the auto-repeat flag, false for every row of the table.
        TIpKeyStroke stroke = TranslateQtKey(c.qtKey, c.modifiers, false, QString::fromUtf8(c.text));
        EXPECT_EQ(EmulatorKeyCode(stroke), c.emulatorCode);
        EXPECT_EQ(stroke.Key, c.windowCode);
        EXPECT_EQ(stroke.HasChar ? stroke.Char : -1, c.ch);
    }
}

TEST(QtKeys, ModifiersAndRepeat)
{
    // Left with all three modifiers held, auto-repeat on and no text.
    TIpKeyStroke stroke =
        TranslateQtKey(Qt::Key_Left, Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier, true, {});
    EXPECT_EQ(stroke.Shift, kIpShift | kIpCtrl | kIpAlt);
    // The repeat travels in the emulator's code as kIpKeyRepeated ORed onto 0x25; the modifiers
    // stay in Shift and leave the code alone.
    EXPECT_EQ(EmulatorKeyCode(stroke), 0x25 | kIpKeyRepeated);
}
