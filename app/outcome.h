#pragma once

#include <QLoggingCategory>
#include <QString>
#include <QStringList>

namespace quillo {

// What the main window's actions did, for a bug report (QT_LOGGING_RULES="quillo.*.debug=true"):
// every send with the file and its new name, every undo, redo and Delete.
Q_DECLARE_LOGGING_CATEGORY(lcSend)
Q_DECLARE_LOGGING_CATEGORY(lcUndo)

// What a destination without a caption says when it is asked to send.
inline constexpr char kUndefinedDestinationText[] = "Use the right mouse button to define action !";
// What a send with no file to send says.
inline constexpr char kNothingToSendText[] = "No file is selected: there is nothing to send.";

// What one send came to, whichever window asked for it. Errors are not outcomes: they are raised,
// and the application's error box shows them.
struct SendReport {
    enum class Result {
        Undefined,       // the destination has no caption yet: nothing was asked, nothing sent
        NothingSelected, // there was no file to send
        Declined,        // the folder prompt or the copy-again question was answered No
        Copied,          // the copy is there; the file stays in the list, selected
        Moved,           // the file and its companions left the list; the next file is selected
    };
    Result result = Result::NothingSelected;
    QString message;        // what the window that asked says of it; empty: nothing to say
    QString source;         // the file sent
    QString target;         // its new name
    QStringList companions; // the extensions of the files that went along with it ("CR2", "XMP")

    bool sent() const { return result == Result::Copied || result == Result::Moved; }
};

// What an undo, a redo or a Delete came to (the history's refusals are outcomes, not errors).
struct ActionOutcome {
    enum class Result { Nothing, Done, Refused };
    Result result = Result::Nothing;
    QString message; // what the status line says of it
};

} // namespace quillo
