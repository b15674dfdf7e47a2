#pragma once

#include <Qt>

class QKeyEvent;

namespace quillo {

// The destination (1 to 10) a key press sends to, 0 for none. A digit is the key in the top row
// by its place (X11 key codes 10 to 19 are the keys 1 ... 9, 0 on every layout: AZERTY types
// &é"'(-è_çà there), or a keypad digit with or without NumLock, or a typed "0" to "9"; with or
// without Shift. "0" is destination 10. Ctrl, Alt or Meta make it no digit.
int DestinationOfKey(const QKeyEvent& event);

// The key that moves the file list's selection for this press: Up for Up and Left, Down for
// Down and Right, and PageUp, PageDown, Home, End as they are; Qt::Key_unknown for any other
// (the keypad's arrows are digits).
Qt::Key FileListKey(const QKeyEvent& event);

// Ctrl+Z, Ctrl+Shift+Z and Ctrl+Y, Ctrl+H, Delete, F11.
enum class CommandKey { None, Undo, Redo, History, Trash, FullView };
CommandKey CommandOfKey(const QKeyEvent& event);

} // namespace quillo
