#include "fullview/keys.h"

#include <QKeyEvent>

#include <array>

namespace quillo::fullview {

namespace {

// X11 key codes (evdev + 8) of the top row's keys 1 ... 9, 0.
constexpr quint32 kTopRowFirst = 10;
constexpr quint32 kTopRowLast = 19;

// X11 key codes of the keypad's 0 ... 9, which NumLock off turns into Insert, End, Down ...
constexpr std::array<quint32, 10> kKeypadCodes = {90, 87, 88, 89, 83, 84, 85, 79, 80, 81};

int destinationOfDigit(int digit) {
    return digit == 0 ? 10 : digit;
}

} // namespace

KeyPress keyPressOf(const QKeyEvent& event) {
    return {event.key(), event.modifiers(), event.nativeScanCode(), event.text(), event.isAutoRepeat()};
}

int digitDestination(const KeyPress& press) {
    if (press.modifiers & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))
        return 0;
    if (press.nativeScanCode >= kTopRowFirst && press.nativeScanCode <= kTopRowLast)
        return int(press.nativeScanCode - kTopRowFirst) + 1;
    if (press.modifiers & Qt::KeypadModifier) {
        for (int digit = 0; digit < int(kKeypadCodes.size()); ++digit)
            if (press.nativeScanCode == kKeypadCodes[std::size_t(digit)])
                return destinationOfDigit(digit);
    }
    // Platforms without X11 key codes (and synthesised events): the digit Qt reports.
    if (press.nativeScanCode == 0 && press.key >= Qt::Key_0 && press.key <= Qt::Key_9)
        return destinationOfDigit(press.key - Qt::Key_0);
    return 0;
}

KeyCommand commandFor(const KeyPress& press) {
    if (const int destination = digitDestination(press); destination != 0)
        return press.autoRepeat ? KeyCommand{} : KeyCommand{Command::Send, destination};

    const Qt::KeyboardModifiers mods =
        press.modifiers & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
    const bool ctrl = mods & Qt::ControlModifier;
    const bool shift = mods & Qt::ShiftModifier;
    if (ctrl) {
        if (press.autoRepeat)
            return {};
        if (press.key == Qt::Key_Z)
            return {shift ? Command::Redo : Command::Undo};
        if (press.key == Qt::Key_Y && !shift)
            return {Command::Redo};
        return {};
    }
    if (mods & (Qt::AltModifier | Qt::MetaModifier))
        return {};

    switch (press.key) {
    case Qt::Key_Right:
    case Qt::Key_Down:
    case Qt::Key_PageDown:
    case Qt::Key_Space:
        return {Command::Next};
    case Qt::Key_Left:
    case Qt::Key_Up:
    case Qt::Key_PageUp:
    case Qt::Key_Backspace:
        return {Command::Previous};
    case Qt::Key_Home:
        return {Command::First};
    case Qt::Key_End:
        return {Command::Last};
    default:
        break;
    }
    // The keys below act once per press.
    if (press.autoRepeat)
        return {};
    switch (press.key) {
    case Qt::Key_Tab:
        return {shift ? Command::PreviousPage : Command::NextPage};
    case Qt::Key_Backtab:
        return {Command::PreviousPage};
    case Qt::Key_Delete:
        return {shift ? Command::None : Command::Trash};
    case Qt::Key_Z:
        return {shift ? Command::None : Command::ToggleZoom};
    case Qt::Key_I:
        return {shift ? Command::None : Command::ToggleBand};
    case Qt::Key_F11:
        return {Command::ToggleFullScreen};
    case Qt::Key_Escape:
        return {Command::Close};
    default:
        return {};
    }
}

} // namespace quillo::fullview
