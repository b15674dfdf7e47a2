#include "platform/application.h"

#include "platform/messages.h"

#include <exception>

namespace quillo::platform {

Application::Application(int& argc, char** argv) : QApplication(argc, argv) {}

bool Application::notify(QObject* receiver, QEvent* event) {
    return guarded([&] { return QApplication::notify(receiver, event); });
}

bool Application::guarded(const std::function<bool()>& deliver) {
    try {
        return deliver();
    } catch (const std::exception& error) {
        messages().ShowError(QString::fromUtf8(error.what()));
    } catch (...) {
        messages().ShowError(QStringLiteral("An unexpected error stopped the last action."));
    }
    return false;
}

} // namespace quillo::platform
