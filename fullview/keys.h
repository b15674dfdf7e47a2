#pragma once

#include "fullview/fullviewhost.h"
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
    Mark,   // with KeyCommand::mark
    Filter, // with KeyCommand::stars: at least that many, 0 all
};

struct KeyCommand {
    Command command = Command::None;
    int destination = 0; // 1 to 10 for Send
    MarkRequest mark;    // for Mark
    int stars = 0;       // for Filter
    KeyCommand() = default;
    KeyCommand(Command command, int destination = 0, MarkRequest mark = {}, int stars = 0)
        : command(command), destination(destination), mark(std::move(mark)), stars(stars) {}
    friend bool operator==(const KeyCommand&, const KeyCommand&) = default;
};

// Key presses and the digit keys are platform/digitkeys.h's (KeyPress, keyPressOf, digitDestination).

// The full view's key table. A held key never sends twice: auto-repeated digits do nothing, while
// an auto-repeated arrow still moves on.
KeyCommand commandFor(const KeyPress& press);

// Ctrl+X on any layout: the key that types x, or the US layout's X key where another script's
// letter is typed.
bool isKeyX(const KeyPress& press);

} // namespace quillo::fullview
