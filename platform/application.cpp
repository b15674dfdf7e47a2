/*
 * Events delivered through notify() run inside guarded(), which turns an escaping exception into
 * an error box, then a call to the one process-wide listener, and a false result.
 */
#include "platform/application.h"

#include "platform/messages.h"

#include <exception>

namespace quillo::platform {

namespace {
// Built on first use, so a listener can be set before an Application exists.
Application::ErrorListener& errorListener() {
    static Application::ErrorListener listener;
    return listener;
}

void shown(Messages& boxes, const QString& message) {
    boxes.ShowError(message);
    // A copy: the listener may replace itself.
    if (const Application::ErrorListener listener = errorListener())
        listener(message);
}
} // namespace

Application::Application(int& argc, char** argv) : QApplication(argc, argv), FMessages(&realMessages()) {}

void Application::setMessages(Messages* boxes) {
    FMessages = boxes ? boxes : &realMessages();
}

void Application::setErrorListener(ErrorListener listener) {
    errorListener() = std::move(listener);
}

bool Application::notify(QObject* receiver, QEvent* event) {
    // The qualified call reaches the base class; an unqualified one would recurse into this
    // override.
    return guarded([&] { return QApplication::notify(receiver, event); }, *FMessages);
}

bool Application::guarded(const std::function<bool()>& deliver, Messages& boxes) {
    try {
        return deliver();
    } catch (const std::exception& error) {
        shown(boxes, QString::fromUtf8(error.what()));
    } catch (...) {
        shown(boxes, QStringLiteral("An unexpected error stopped the last action."));
    }
    // Reached only after a catch: notify() then reports the event as not handled.
    return false;
}

} // namespace quillo::platform
