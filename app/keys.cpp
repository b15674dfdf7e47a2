#include "app/keys.h"

#include <QKeyEvent>

namespace quillo {

namespace {

constexpr Qt::KeyboardModifiers kCommandModifiers = Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier;

// X11 key codes (evdev + 8) of the top row's 1 ... 9, 0 and of the keypad's digits.
constexpr quint32 kTopRowFirst = 10;
constexpr quint32 kTopRowLast = 19;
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

// A keypad key without NumLock: the digit printed on it.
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

int DestinationOfKey(const QKeyEvent& event) {
    if (event.modifiers() & kCommandModifiers)
        return 0;
    const quint32 code = event.nativeScanCode();
    if (code >= kTopRowFirst && code <= kTopRowLast)
        return int(code - kTopRowFirst) + 1;
    if (const int digit = keypadDigitOfScanCode(code); digit >= 0)
        return destinationOfDigit(digit);
    if (event.modifiers() & Qt::KeypadModifier)
        return destinationOfDigit(keypadDigitOfKey(event.key()));
    const QString text = event.text();
    if (text.size() == 1 && text.at(0) >= QLatin1Char('0') && text.at(0) <= QLatin1Char('9'))
        return destinationOfDigit(text.at(0).unicode() - '0');
    return 0;
}

Qt::Key FileListKey(const QKeyEvent& event) {
    if (event.modifiers() & (kCommandModifiers | Qt::KeypadModifier))
        return Qt::Key_unknown;
    if (keypadDigitOfScanCode(event.nativeScanCode()) >= 0)
        return Qt::Key_unknown;
    switch (event.key()) {
    case Qt::Key_Up:
    case Qt::Key_Left:
        return Qt::Key_Up;
    case Qt::Key_Down:
    case Qt::Key_Right:
        return Qt::Key_Down;
    case Qt::Key_PageUp:
        return Qt::Key_PageUp;
    case Qt::Key_PageDown:
        return Qt::Key_PageDown;
    case Qt::Key_Home:
        return Qt::Key_Home;
    case Qt::Key_End:
        return Qt::Key_End;
    default:
        return Qt::Key_unknown;
    }
}

CommandKey CommandOfKey(const QKeyEvent& event) {
    const Qt::KeyboardModifiers mods = event.modifiers() & ~Qt::KeypadModifier;
    if (mods == Qt::ControlModifier && event.key() == Qt::Key_Z)
        return CommandKey::Undo;
    if ((mods == (Qt::ControlModifier | Qt::ShiftModifier) && event.key() == Qt::Key_Z) ||
        (mods == Qt::ControlModifier && event.key() == Qt::Key_Y))
        return CommandKey::Redo;
    if (mods == Qt::ControlModifier && event.key() == Qt::Key_H)
        return CommandKey::History;
    if (mods == Qt::NoModifier && event.key() == Qt::Key_Delete)
        return CommandKey::Trash;
    if (mods == Qt::NoModifier && event.key() == Qt::Key_F11)
        return CommandKey::FullView;
    return CommandKey::None;
}

} // namespace quillo
