#pragma once

#include "platform/messages.h"

#include <QStringList>

namespace quillo::test {

// Records the boxes instead of showing them; installed for the life of the object.
class FakeMessages : public platform::Messages {
public:
    FakeMessages() { platform::setMessages(this); }
    ~FakeMessages() override { platform::setMessages(nullptr); }
    FakeMessages(const FakeMessages&) = delete;
    FakeMessages& operator=(const FakeMessages&) = delete;

    void ShowMessage(const QString& text) override { Shown << text; }
    bool ConfirmYesNo(const QString& text) override {
        Shown << text;
        return false;
    }
    void ShowError(const QString& text) override { Errors << text; }

    QStringList Shown;
    QStringList Errors;
};

} // namespace quillo::test
