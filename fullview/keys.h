#pragma once

#include "platform/digitkeys.h"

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

// Key presses and the digit keys are platform/digitkeys.h's (KeyPress, keyPressOf, digitDestination).

// The full view's key table. A held key never sends twice: auto-repeated digits do nothing, while
// an auto-repeated arrow still moves on.
KeyCommand commandFor(const KeyPress& press);

} // namespace quillo::fullview
