#include "fullview/comparekeys.h"

namespace quillo::fullview {

namespace {

// The X11 key codes of the US layout's letter keys, row by row.
constexpr char kTopLetters[] = "QWERTYUIOP"; // 24 ... 33
constexpr char kHomeLetters[] = "ASDFGHJKL"; // 38 ... 46
constexpr char kBottomLetters[] = "ZXCVBNM"; // 52 ... 58

int usLetterOfScanCode(quint32 code) {
    const auto in = [code](quint32 first, const char* letters, quint32 count) {
        return code >= first && code < first + count ? Qt::Key_A + (letters[code - first] - 'A') : 0;
    };
    if (const int key = in(24, kTopLetters, 10))
        return key;
    if (const int key = in(38, kHomeLetters, 9))
        return key;
    return in(52, kBottomLetters, 7);
}

MarkKey starsKey(int stars) {
    return static_cast<MarkKey>(int(MarkKey::Stars0) + stars);
}

} // namespace

int latinLetterKey(const KeyPress& press) {
    if (press.key >= Qt::Key_A && press.key <= Qt::Key_Z)
        return press.key;
    // A letter of another script (Cyrillic, Greek ...): the key where it sits.
    if (press.key > 0xff && press.key < Qt::Key_Escape)
        return usLetterOfScanCode(press.nativeScanCode);
    return 0;
}

CompareKey compareCommandFor(const KeyPress& press) {
    const Qt::KeyboardModifiers mods =
        press.modifiers & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
    const bool shift = mods & Qt::ShiftModifier;
    if (mods & (Qt::AltModifier | Qt::MetaModifier))
        return {};
    // First, as in the full view: the keypad's digits without NumLock come as arrows.
    if (const int destination = digitDestination(press); destination != 0)
        return press.autoRepeat ? CompareKey{} : CompareKey{CompareCommand::Send, destination};

    // Moving on may repeat while held; nothing else does.
    switch (press.key) {
    case Qt::Key_Right:
        return mods ? CompareKey{} : CompareKey{CompareCommand::Next};
    case Qt::Key_Left:
        return mods ? CompareKey{} : CompareKey{CompareCommand::Previous};
    case Qt::Key_Tab:
        return mods & Qt::ControlModifier
                   ? CompareKey{}
                   : CompareKey{shift ? CompareCommand::Previous : CompareCommand::Next};
    case Qt::Key_Backtab:
        return mods & Qt::ControlModifier ? CompareKey{} : CompareKey{CompareCommand::Previous};
    default:
        break;
    }
    if (press.autoRepeat)
        return {};

    const int letter = latinLetterKey(press);
    if (mods & Qt::ControlModifier) {
        // Ctrl+digit by the digit's physical key (on AZERTY too, where the digit itself wants
        // Shift). Ctrl+Shift+digit filters elsewhere, and this view has no filter: it must not
        // write a mark instead.
        KeyPress plain = press;
        plain.modifiers &= ~Qt::ControlModifier;
        if (const int destination = digitDestination(plain); destination != 0) {
            if (shift)
                return {};
            const int stars = destination == 10 ? 0 : destination;
            if (stars <= 5)
                return {CompareCommand::Mark, 0, starsKey(stars)};
            // Ctrl+6 ... Ctrl+9: the colour labels.
            return {CompareCommand::Mark, 0, static_cast<MarkKey>(int(MarkKey::Red) + stars - 6)};
        }
        if (letter == Qt::Key_X && !shift)
            return {CompareCommand::Mark, 0, MarkKey::Reject};
        if (letter == Qt::Key_Z)
            return {shift ? CompareCommand::Redo : CompareCommand::Undo};
        if (letter == Qt::Key_Y && !shift)
            return {CompareCommand::Redo};
        return {};
    }
    if (shift)
        return {};
    switch (press.key) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        return {CompareCommand::Keep};
    case Qt::Key_Escape:
        return {CompareCommand::Close};
    default:
        break;
    }
    if (letter == Qt::Key_Z)
        return {CompareCommand::ToggleZoom};
    if (letter == Qt::Key_I)
        return {CompareCommand::ToggleBand};
    if (letter == Qt::Key_C)
        return {CompareCommand::Close};
    return {};
}

} // namespace quillo::fullview
