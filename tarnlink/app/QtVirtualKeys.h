// Qt key events as the Windows virtual-key codes and modifier bits that key maps are keyed by. They
// come from the terminal window's own translation, so a key picked in the key mapper is the very key
// the terminal reports when it is typed.
#pragma once

#include "tarnlink/core/KeyNames.h"
#include "terminal/IpTermEmulator.h"
#include "terminal/widget/IpQtKeys.h"

#include <QKeyEvent>

// Key maps store the terminal's modifier bits as they are (ShiftOf gives them for Qt's modifiers).
static_assert(kKeyShift == kIpShift && kKeyAlt == kIpAlt && kKeyCtrl == kIpCtrl);

// The virtual-key code of a key event (1 to 255); 0 for a key that has none.
inline int VirtualKeyOf(const QKeyEvent& event)
{
    return TranslateQtKey(event.key(), event.modifiers(), false, {}).Key;
}
