/*
 * Shows each message as a modal QMessageBox whose exec() runs a nested event loop, so the caller
 * waits for the answer while other events are still handled.
 */
#include "platform/messages.h"

#include <QApplication>
#include <QMessageBox>

namespace quillo::platform {

namespace {

QString title() {
    return QApplication::applicationName();
}

class RealMessages : public Messages {
public:
    void ShowMessage(const QString& text) override {
        QMessageBox box(QMessageBox::NoIcon, title(), text, QMessageBox::Ok, QApplication::activeWindow());
        box.exec();
    }
    bool ConfirmYesNo(const QString& text) override {
        QMessageBox box(QMessageBox::Question, title(), text, QMessageBox::Yes | QMessageBox::No,
                        QApplication::activeWindow());
        box.setDefaultButton(QMessageBox::Yes);
        // Escape or closing the box counts as No, so only an explicit Yes gives true.
        return box.exec() == QMessageBox::Yes;
    }
    void ShowError(const QString& text) override {
        QMessageBox box(QMessageBox::Critical, title(), text, QMessageBox::Ok, QApplication::activeWindow());
        box.exec();
    }
};

} // namespace

Messages& realMessages() {
    // Built on the first call and kept until exit, so windows may hold the reference.
    static RealMessages real;
    return real;
}

} // namespace quillo::platform
