#pragma once

#include "marks/filter.h"
#include "marks/marks.h"

#include <Qt>

#include <optional>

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

// Ctrl+0 ... Ctrl+5 stars, Ctrl+6 ... Ctrl+9 the colour labels Red, Yellow, Green, Blue, Ctrl+X
// rejected, by the physical keys on any layout and the keypad; nothing for any other key.
std::optional<marks::MarkChange> MarkOfKey(const QKeyEvent& event);
// Ctrl+Shift+1 ... Ctrl+Shift+5: at least that many stars; Ctrl+Shift+0: all.
std::optional<marks::Filter> FilterOfKey(const QKeyEvent& event);

} // namespace quillo
