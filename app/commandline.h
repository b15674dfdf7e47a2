#pragma once

#include <QString>
#include <QStringList>

namespace quillo {

class TfmMain;

// What the command line asks for: `quillo [FOLDER | FILE]`, `--help`, `--version`,
// `--bursts FOLDER`.
struct StartRequest {
    enum class Kind {
        Start,   // open the window
        Help,    // print text to standard output and exit 0
        Version, // the same
        Error,   // print text to standard error and exit 2
        Bursts,  // print the bursts of folder, without a window
    };
    Kind kind = Kind::Start;
    // The folder the lists open on, absolute and clean; empty: the process's current folder.
    QString folder;
    // The picture to select and preview (absolute, inside folder); empty: none.
    QString file;
    // Help, Version: the text to print. Error: the message. Start: a warning for the user
    // (a path that does not exist), or empty.
    QString text;
};

// Reads the arguments (the first is the program). Needs no application object and no display;
// a relative path is taken from the process's current folder.
StartRequest parseCommandLine(const QStringList& arguments);

// True when the arguments ask only for text (help or version), so that the caller can answer
// them without a display. Stops at "--", like the parser.
bool asksForTextOnly(const QStringList& arguments);

// True when the arguments ask for something answered without a window (help, version, the
// bursts of a folder), so that the caller needs no display. Stops at "--".
bool runsWithoutWindow(const QStringList& arguments);

// Opens the window on the request: the lists move to its folder, its file is selected and
// previewed, its warning is shown in a message box. A folder that cannot be read raises
// FileError and leaves the lists where they were.
void openStartRequest(TfmMain& fmMain, const StartRequest& request);

} // namespace quillo
