#pragma once

#include <Qt>

class QKeyEvent;

namespace quillo {

// The digit keys are platform/digitkeys.h's digitDestination.

// The key that moves the file list's selection for this press: Up for Up and Left, Down for
// Down and Right, and PageUp, PageDown, Home, End as they are; Qt::Key_unknown for any other
// (the keypad's arrows are digits).
Qt::Key FileListKey(const QKeyEvent& event);

// Ctrl+Z, Ctrl+Shift+Z and Ctrl+Y, Ctrl+H, Delete, F11.
enum class CommandKey { None, Undo, Redo, History, Trash, FullView };
CommandKey CommandOfKey(const QKeyEvent& event);

} // namespace quillo
