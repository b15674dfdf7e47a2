/*
 * Translates key presses into list movements and commands without acting on them. Both functions
 * depend only on the event; TfmMain::mainWindowKey asks for a command first, then a digit, then a
 * list key, and handles auto-repeat itself.
 */
#include "app/keys.h"

#include "platform/digitkeys.h"

#include <QKeyEvent>

namespace quillo {

namespace {

// Shift is left out, so Shift+Down still counts as Down for the list.
constexpr Qt::KeyboardModifiers kCommandModifiers = Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier;

} // namespace

Qt::Key FileListKey(const QKeyEvent& event) {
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
    // Dropping the keypad flag lets the keypad's Delete match as well. The comparisons below are
    // exact, so Ctrl+Alt+Z or Shift+Delete gives None.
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
