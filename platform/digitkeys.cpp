#include "platform/digitkeys.h"

#include <QKeyEvent>

namespace quillo {

namespace {

// X11 key codes (evdev + 8) of the top row's keys 1 ... 9, 0.
constexpr quint32 kTopRowFirst = 10;
constexpr quint32 kTopRowLast = 19;

// The keypad's digit by its X11 key code, -1 for another key.
int keypadDigitOfScanCode(quint32 code) {
    switch (code) {
    case 90:
        return 0;
    case 87:
        return 1;
    case 88:
        return 2;
    case 89:
        return 3;
    case 83:
        return 4;
    case 84:
        return 5;
    case 85:
        return 6;
    case 79:
        return 7;
    case 80:
        return 8;
    case 81:
        return 9;
    default:
        return -1;
    }
}

// A keypad key by what Qt reports: its digit with NumLock on, the digit printed on it without.
int keypadDigitOfKey(int key) {
    if (key >= Qt::Key_0 && key <= Qt::Key_9)
        return key - Qt::Key_0;
    switch (key) {
    case Qt::Key_Insert:
        return 0;
    case Qt::Key_End:
        return 1;
    case Qt::Key_Down:
        return 2;
    case Qt::Key_PageDown:
        return 3;
    case Qt::Key_Left:
        return 4;
    case Qt::Key_Clear:
        return 5;
    case Qt::Key_Right:
        return 6;
    case Qt::Key_Home:
        return 7;
    case Qt::Key_Up:
        return 8;
    case Qt::Key_PageUp:
        return 9;
    default:
        return -1;
    }
}

int destinationOfDigit(int digit) {
    return digit < 0 ? 0 : digit == 0 ? 10 : digit;
}

} // namespace

KeyPress keyPressOf(const QKeyEvent& event) {
    return {event.key(), event.modifiers(), event.nativeScanCode(), event.text(), event.isAutoRepeat()};
}

int digitDestination(const KeyPress& press) {
    if (press.modifiers & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))
        return 0;
    const quint32 code = press.nativeScanCode;
    if (code >= kTopRowFirst && code <= kTopRowLast)
        return int(code - kTopRowFirst) + 1;
    if (const int digit = keypadDigitOfScanCode(code); digit >= 0)
        return destinationOfDigit(digit);
    if (press.modifiers & Qt::KeypadModifier)
        return destinationOfDigit(keypadDigitOfKey(press.key));
    if (press.text.size() == 1 && press.text.at(0) >= QLatin1Char('0') &&
        press.text.at(0) <= QLatin1Char('9'))
        return destinationOfDigit(press.text.at(0).unicode() - '0');
    // Platforms without key codes (and synthesised events): the digit key Qt reports.
    if (code == 0 && press.key >= Qt::Key_0 && press.key <= Qt::Key_9)
        return destinationOfDigit(press.key - Qt::Key_0);
    return 0;
}

int commandDigit(const KeyPress& press) {
    if (!(press.modifiers & Qt::ControlModifier) || (press.modifiers & (Qt::AltModifier | Qt::MetaModifier)))
        return -1;
    KeyPress plain = press;
    plain.modifiers &= ~(Qt::ControlModifier | Qt::ShiftModifier);
    // With Ctrl the text says nothing (a control character, or the shifted symbol).
    plain.text.clear();
    if (const int destination = digitDestination(plain); destination != 0)
        return destination % 10;
    // Without a key code, Shift may have turned the digit into the US layout's symbol above it.
    if (press.nativeScanCode == 0 && (press.modifiers & Qt::ShiftModifier)) {
        static constexpr int kShifted[] = {Qt::Key_ParenRight,  Qt::Key_Exclam,    Qt::Key_At,
                                           Qt::Key_NumberSign,  Qt::Key_Dollar,    Qt::Key_Percent,
                                           Qt::Key_AsciiCircum, Qt::Key_Ampersand, Qt::Key_Asterisk,
                                           Qt::Key_ParenLeft};
        for (int digit = 0; digit < 10; ++digit)
            if (press.key == kShifted[digit])
                return digit;
    }
    return -1;
}

} // namespace quillo
