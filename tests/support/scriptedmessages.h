#pragma once

#include "platform/messages.h"

#include <QStringList>

#include <functional>

namespace quillo::test {

// Message boxes answered by the test, given to the windows it makes (setMessages): every text
// is recorded by kind, and a Yes/No question is answered by `answer` (No when it is not set).
class ScriptedMessages : public platform::Messages {
public:
    ScriptedMessages() = default;
    ScriptedMessages(const ScriptedMessages&) = delete;
    ScriptedMessages& operator=(const ScriptedMessages&) = delete;

    void ShowMessage(const QString& text) override { messages << text; }
    bool ConfirmYesNo(const QString& text) override {
        questions << text;
        return answer ? answer() : false;
    }
    void ShowError(const QString& text) override { errors << text; }

    QStringList messages;
    QStringList questions;
    QStringList errors;
    std::function<bool()> answer;
};

} // namespace quillo::test
