/*
 * Turns one key press into a KeyCommand by a fixed order of tests, holding no state of its own.
 * Digits that name a destination are taken first, then everything with Ctrl, then the plain keys.
 * A press that matches nothing comes back as a default KeyCommand, whose command is None.
 */
#include "fullview/keys.h"

namespace quillo::fullview {

bool isKeyX(const KeyPress& press) {
    // The X11 key code of the US layout's X, for layouts that type another letter there.
    constexpr quint32 kKeyCodeX = 53;
    // A key above 0xff is a letter outside Latin-1, such as Cyrillic; only then does the physical
    // position count. A Latin layout with Q at that position yields 0x51, so Ctrl+Q there rejects
    // nothing.
    return press.key == Qt::Key_X || (press.key > 0xff && press.nativeScanCode == kKeyCodeX);
}

KeyCommand commandFor(const KeyPress& press) {
    if (const int destination = digitDestination(press); destination != 0)
        return press.autoRepeat ? KeyCommand{} : KeyCommand{Command::Send, destination};

    // Drops other modifier bits, such as the keypad's.
    const Qt::KeyboardModifiers mods =
        press.modifiers & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
    const bool ctrl = mods & Qt::ControlModifier;
    const bool shift = mods & Qt::ShiftModifier;
    if (ctrl) {
        if (press.autoRepeat)
            return {};
        // Marks and the filter, by the digits' physical keys.
        if (const int digit = commandDigit(press); digit >= 0) {
            if (!shift)
                return {Command::Mark, 0, MarkRequest::ofDigit(digit)};
            // Ctrl+Shift+3 gives stars 3, and 0 lifts the filter; 6 to 9 do nothing, as ratings
            // end at 5.
            return digit <= 5 ? KeyCommand{Command::Filter, 0, {}, digit} : KeyCommand{};
        }
        if (isKeyX(press) && !shift)
            return {Command::Mark, 0, MarkRequest::reject()};
        if (press.key == Qt::Key_Z)
            return {shift ? Command::Redo : Command::Undo};
        if (press.key == Qt::Key_Y && !shift)
            return {Command::Redo};
        return {};
    }
    if (mods & (Qt::AltModifier | Qt::MetaModifier))
        return {};

    // Tested before the auto-repeat check below, so holding one of these keys keeps moving.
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
    // Qt usually reports Shift+Tab as this key.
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
