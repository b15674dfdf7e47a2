// The rival: the least a Qt Widgets program does to show one 593 x 360 window.
#include <QApplication>
#include <QWidget>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QWidget window;
    window.setWindowTitle(QStringLiteral("Quillo V1.0"));
    window.setFixedSize(593, 360);
    window.show();
    return app.exec();
}
