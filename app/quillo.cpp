#include "app/main.h"

#include "dialogs/action.h"
#include "platform/application.h"

int main(int argc, char** argv) {
    quillo::platform::Application app(argc, argv);
    app.setApplicationName(QStringLiteral("Quillo"));
    app.setFont(quillo::mainFont());
    quillo::TfmMain fmMain;
    quillo::TfmAction fmAction;
    fmAction.OnCaptionsChanged = [&] { fmMain.AfficheBouton(); };
    fmMain.OnDefineButton = [&](int n) { fmAction.DefineButton(n); };
    fmMain.show();
    return app.exec();
}
