#pragma once

#include <QApplication>

#include <functional>

namespace quillo::platform {

// The application object. Handlers do not catch errors: whatever escapes one is shown here in
// the error box, and the program goes on with the next event.
class Application : public QApplication {
    Q_OBJECT
public:
    Application(int& argc, char** argv);
    bool notify(QObject* receiver, QEvent* event) override;

    // Runs deliver; an exception it throws is shown by messages().ShowError and gives false.
    static bool guarded(const std::function<bool()>& deliver);

    // Hears of every error the box shows, after the box (the main window's status line shows it
    // too). One listener; an empty function removes it.
    using ErrorListener = std::function<void(const QString& message)>;
    static void setErrorListener(ErrorListener listener);
};

} // namespace quillo::platform
