#include "app/main.h"

#include "platform/application.h"

int main(int argc, char** argv) {
    quillo::platform::Application app(argc, argv);
    app.setApplicationName(QStringLiteral("Quillo"));
    app.setFont(quillo::mainFont());
    quillo::TfmMain fmMain;
    fmMain.show();
    return app.exec();
}
