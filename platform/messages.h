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

// The boxes in use: real QMessageBoxes unless a test installed its own.
Messages& messages();
// Installs replacement boxes (not owned); nullptr brings back the real ones.
void setMessages(Messages* replacement);

} // namespace quillo::platform
