// Qt key events as the Windows virtual-key codes and modifier bits that key maps are keyed by.
#pragma once

#include <QKeyEvent>

#include <cstdint>

// The virtual-key code of a key event (1 to 255); 0 for a key that has none.
int VirtualKeyOf(const QKeyEvent& event);
// kKeyShift, kKeyCtrl and kKeyAlt of the event's modifiers.
uint8_t ShiftOf(Qt::KeyboardModifiers modifiers);
