/*
 * Translates key presses into list movements, commands, marks and filters. Each function judges a
 * single event, keeps no state and has its own value for "not mine", so the main window can try
 * them in turn. MarkOfKey and FilterOfKey read the same command digits and divide them by Shift,
 * so one press cannot be both.
 */
#include "app/keys.h"

#include "fullview/keys.h"
#include "platform/digitkeys.h"

#include <QKeyEvent>

namespace quillo {

namespace {

constexpr Qt::KeyboardModifiers kCommandModifiers = Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier;

} // namespace

Qt::Key FileListKey(const QKeyEvent& event) {
    // Shift is not among these modifiers, so Shift+Up still counts as Up.
    if (event.modifiers() & (kCommandModifiers | Qt::KeypadModifier))
        return Qt::Key_unknown;
    if (digitDestination(keyPressOf(event)) != 0) // the keypad's arrows are digits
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
    // The keypad flag is removed so that the keypad's Delete works like the other one. The rest
    // must match exactly: Ctrl+Alt+Z is no undo and Shift+Delete sends nothing to the trash.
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

std::optional<marks::MarkChange> MarkOfKey(const QKeyEvent& event) {
    const KeyPress press = keyPressOf(event);
    if (press.modifiers & Qt::ShiftModifier)
        return std::nullopt;
    if (const int digit = commandDigit(press); digit >= 0) {
        static const char* const kLabels[] = {"Red", "Yellow", "Green", "Blue"};
        // Digits 6 to 9 map to indexes 0 to 3: 7 gives kLabels[1], "Yellow". Labels toggle, while
        // the digits below 6 set a star count.
        if (digit >= 6)
            return marks::MarkChange::toggleLabel(QLatin1String(kLabels[digit - 6]));
        return marks::MarkChange::stars(digit);
    }
    const Qt::KeyboardModifiers mods = press.modifiers & ~Qt::KeypadModifier;
    if (mods == Qt::ControlModifier && fullview::isKeyX(press))
        return marks::MarkChange::toggleReject();
    return std::nullopt;
}

std::optional<marks::Filter> FilterOfKey(const QKeyEvent& event) {
    const KeyPress press = keyPressOf(event);
    if (!(press.modifiers & Qt::ShiftModifier))
        return std::nullopt;
    const int digit = commandDigit(press);
    // A default Filter is still a request, the one for showing everything, and differs from
    // nullopt, which means the key is no filter key. Digits 6 to 9 fall through to nullopt.
    if (digit == 0)
        return marks::Filter();
    if (digit >= 1 && digit <= 5)
        return marks::Filter::atLeast(digit);
    return std::nullopt;
}

} // namespace quillo
