#pragma once

#include <QString>
#include <Qt>

class QKeyEvent;

namespace quillo::fullview {

// What one key press asks of the full view.
enum class Command {
    None,
    Next,
    Previous,
    First,
    Last,
    Send, // with KeyCommand::destination
    NextPage,
    PreviousPage,
    Undo,
    Redo,
    Trash,
    ToggleZoom,
    ToggleBand,
    ToggleFullScreen,
    Close,
};

struct KeyCommand {
    Command command = Command::None;
    int destination = 0; // 1 to 10 for Send
    friend bool operator==(const KeyCommand&, const KeyCommand&) = default;
};

// A key press as the view sees it: Qt's key and modifiers, the native scan code (the X11 key code
// on xcb; 0 where the platform gives none), the typed text and whether it is an auto-repeat.
struct KeyPress {
    int key = 0;
    Qt::KeyboardModifiers modifiers;
    quint32 nativeScanCode = 0;
    QString text;
    bool autoRepeat = false;
};

KeyPress keyPressOf(const QKeyEvent& event);

// The destination (1 to 10, "0" being 10) a key press sends to, else 0. Digits are found on every
// keyboard layout: the top row by its physical keys (X11 key codes 10 to 19, whatever the layout
// types there, with or without Shift), the keypad with or without NumLock, and elsewhere the digit
// keys Qt reports. Ctrl, Alt and Meta combinations are never digits. Auto-repeat is not looked at
// here (see commandFor).
int digitDestination(const KeyPress& press);

// The full view's key table. A held key never sends twice: auto-repeated digits do nothing, while
// an auto-repeated arrow still moves on.
KeyCommand commandFor(const KeyPress& press);

} // namespace quillo::fullview
