#pragma once

#include "fullview/compareset.h"
#include "platform/digitkeys.h"

namespace quillo::fullview {

// What one key press asks of the compare view.
enum class CompareCommand {
    None,
    Next,     // the next frame's pane becomes active
    Previous, // the one before
    ToggleZoom,
    ToggleBand,
    Send, // the active frame, with CompareKey::destination
    Keep, // keep the active frame, reject every other one
    Mark, // the active frame, with CompareKey::mark
    Undo,
    Redo,
    Close, // back to the full view on the active frame
};

struct CompareKey {
    CompareCommand command = CompareCommand::None;
    int destination = 0; // 1 to 10 for Send
    MarkKey mark = MarkKey::Stars0;
    friend bool operator==(const CompareKey&, const CompareKey&) = default;
};

// The letter key (Qt::Key_A ... Qt::Key_Z) a press stands for: what the layout types, or, on a
// layout that types no Latin letter there, the key of the US layout at the same place.
int latinLetterKey(const KeyPress& press);

// The compare view's key table. Digits are the full view's (platform/digitkeys.h), by their
// physical keys, and Ctrl+0 ... Ctrl+5 the same keys with Ctrl. Held keys act once per press,
// but an arrow or Tab held still moves on.
CompareKey compareCommandFor(const KeyPress& press);

} // namespace quillo::fullview
