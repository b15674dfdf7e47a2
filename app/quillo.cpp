#include "app/bursts.h"
#include "app/commandline.h"
#include "app/main.h"

#include "dialogs/action.h"
#include "platform/application.h"

#include <QCoreApplication>
#include <QDir>
#include <QTimer>

#include <cstdio>

namespace {

QStringList argumentsOf(int argc, char** argv) {
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    return arguments;
}

// Help, version and errors go to the terminal; no window, and no display needed.
int printRequest(const quillo::StartRequest& request) {
    const bool error = request.kind == quillo::StartRequest::Kind::Error;
    QByteArray text = request.text.toLocal8Bit();
    if (!text.endsWith('\n'))
        text += '\n';
    std::fputs(text.constData(), error ? stderr : stdout);
    return error ? 2 : 0;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication::setApplicationName(QStringLiteral("Quillo"));
    QCoreApplication::setApplicationVersion(QStringLiteral(QUILLO_VERSION));

    // Help, version and the bursts of a folder are answered before the GUI application exists,
    // which would need a display.
    if (const QStringList arguments = argumentsOf(argc, argv); quillo::runsWithoutWindow(arguments)) {
        const quillo::StartRequest request = quillo::parseCommandLine(arguments);
        if (request.kind == quillo::StartRequest::Kind::Bursts)
            return quillo::printBursts(request.folder, stdout, stderr);
        return printRequest(request);
    }

    quillo::platform::Application app(argc, argv);
    app.setFont(quillo::mainFont());
    // The application has taken out the toolkit's own options (-platform, -style ...).
    const quillo::StartRequest request = quillo::parseCommandLine(app.arguments());
    if (request.kind == quillo::StartRequest::Kind::Bursts)
        return quillo::printBursts(request.folder, stdout, stderr);
    if (request.kind != quillo::StartRequest::Kind::Start)
        return printRequest(request);
    if (!request.text.isEmpty())
        std::fprintf(stderr, "quillo: %s\n", request.text.toLocal8Bit().constData());
    // The lists start in the process's current folder: starting there in the requested folder
    // reads it once. Where that fails, opening it below names the reason in the error box.
    if (!request.folder.isEmpty())
        QDir::setCurrent(request.folder);

    quillo::TfmMain fmMain;
    quillo::TfmAction fmAction;
    fmAction.OnCaptionsChanged = [&] { fmMain.AfficheBouton(); };
    fmMain.OnDefineButton = [&](int n) {
        fmAction.PageKey = fmMain.PageKey;
        fmAction.DefineButton(n);
    };
    fmMain.show();
    // From the event loop, so that an error is shown by the application's error box.
    QTimer::singleShot(0, &fmMain, [&] { quillo::openStartRequest(fmMain, request); });
    return app.exec();
}
