#pragma once

#include <QString>

class QWidget;

namespace quillo::platform {

// The program's message boxes, behind a seam so that tests can answer them.
class Messages {
public:
    virtual ~Messages() = default;
    // A plain box: no icon, the application's title as caption, one OK button.
    virtual void ShowMessage(const QString& text) = 0;
    // A confirmation: question icon, Yes and No, Yes the default (Enter). True for Yes.
    virtual bool ConfirmYesNo(const QString& text) = 0;
    // The application's error box (an exception that escaped a handler).
    virtual void ShowError(const QString& text) = 0;
};

// The real boxes: QMessageBoxes over the active window. Each window that shows boxes holds the
// boxes it was given (a test gives its own), these unless told otherwise.
Messages& realMessages();

} // namespace quillo::platform
