#pragma once

#include <QApplication>

#include <functional>

namespace quillo::platform {

class Messages;

// The application object. Handlers do not catch errors: whatever escapes one is shown here in
// the error box, and the program goes on with the next event.
class Application : public QApplication {
    Q_OBJECT
public:
    Application(int& argc, char** argv);
    bool notify(QObject* receiver, QEvent* event) override;

    // The boxes of the error box (not owned); nullptr brings back the real ones.
    void setMessages(Messages* boxes);

    // Runs deliver; an exception it throws is shown by boxes.ShowError and gives false.
    static bool guarded(const std::function<bool()>& deliver, Messages& boxes);

    // Hears of every error the box shows, after the box (the main window's status line shows it
    // too). One listener; an empty function removes it.
    using ErrorListener = std::function<void(const QString& message)>;
    static void setErrorListener(ErrorListener listener);

private:
    Messages* FMessages;
};

} // namespace quillo::platform
