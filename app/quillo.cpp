#include "app/main.h"

#include <QApplication>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    quillo::TfmMain fmMain;
    fmMain.show();
    return app.exec();
}
