#pragma once

#include <QString>
#include <Qt>

class QKeyEvent;

namespace quillo {

// A key press as the digit keys see it: Qt's key and modifiers, the native scan code (the X11 key
// code on xcb; 0 where the platform gives none), the typed text and whether it is an auto-repeat.
struct KeyPress {
    int key = 0;
    Qt::KeyboardModifiers modifiers;
    quint32 nativeScanCode = 0;
    QString text;
    bool autoRepeat = false;
};

KeyPress keyPressOf(const QKeyEvent& event);

// The destination (1 to 10, "0" being 10) a key press sends to, else 0. Digits are found on every
// keyboard layout: the top row by its physical keys (X11 key codes 10 to 19 are the keys 1 ... 9, 0
// whatever the layout types there: AZERTY types &é"'(-è_çà), with or without Shift; the keypad by
// its key codes, or by the digit or the NumLock-off key (Insert, End, Down ...) it reports; and
// elsewhere a typed "0" to "9" or, without a key code, the digit key Qt reports. Ctrl, Alt and Meta
// combinations are never digits. Auto-repeat is not looked at here: a held digit is still a digit,
// and each caller makes it send once per press.
int digitDestination(const KeyPress& press);

// The digit (0 to 9) of a Ctrl or Ctrl+Shift press of a digit key, found as digitDestination
// finds them (the physical top-row keys on any layout, the keypad with or without NumLock), else
// -1. Alt and Meta combinations are none.
int commandDigit(const KeyPress& press);

} // namespace quillo
