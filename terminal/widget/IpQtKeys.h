// Qt key events in the terms of the terminal's key handling: Windows virtual-key codes, the
// extended-key flag, the Shift/Alt/Ctrl bits, auto-repeat, and the character the key types.
#pragma once

#include <QString>
#include <Qt>

#include <cstdint>

// Virtual-key codes the terminal window itself looks at.
constexpr uint16_t kVkBack = 0x08, kVkTab = 0x09, kVkClear = 0x0C, kVkReturn = 0x0D, kVkShift = 0x10,
                   kVkControl = 0x11, kVkMenu = 0x12, kVkEscape = 0x1B, kVkPrior = 0x21, kVkNext = 0x22,
                   kVkEnd = 0x23, kVkHome = 0x24, kVkLeft = 0x25, kVkUp = 0x26, kVkRight = 0x27,
                   kVkDown = 0x28, kVkExecute = 0x2B, kVkInsert = 0x2D, kVkDelete = 0x2E, kVkNumpad0 = 0x60,
                   kVkDecimal = 0x6E, kVkF1 = 0x70, kVkNumLock = 0x90;

struct TIpKeyStroke
{
    uint16_t Key = 0;      // virtual-key code; 0 for a key the terminal does not know
    bool Extended = false; // the editing block's keys, the keypad's Enter and "/"
    uint8_t Shift = 0;     // kIpShift | kIpAlt | kIpCtrl
    bool Repeated = false;
    bool HasChar = false; // the key types Char (which may be 0, as Ctrl+@ does)
    uint8_t Char = 0;
};

TIpKeyStroke TranslateQtKey(int qtKey, Qt::KeyboardModifiers modifiers, bool autoRepeat, const QString& text);

// kIpShift, kIpAlt and kIpCtrl of Qt's modifiers (the keypad flag is not one of them).
uint8_t ShiftOf(Qt::KeyboardModifiers modifiers);

// The code the emulator is given: keypad keys always arrive as keypad codes (Num Lock off turns them
// into the editing keys), the keypad's Enter as VK_EXECUTE, and a held key with bit 15 set.
uint16_t EmulatorKeyCode(const TIpKeyStroke& stroke);

// Shift, Ctrl or Alt pressed alone.
inline bool IsModifierKey(uint16_t key)
{
    return key == kVkShift || key == kVkControl || key == kVkMenu;
}
