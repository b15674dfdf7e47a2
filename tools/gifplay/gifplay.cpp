// gifplay FILE: plays a GIF in a small window, looping, to look at animations by hand.
#include "anigif/Anigif.h"

#include <QApplication>
#include <QEvent>
#include <QResizeEvent>
#include <QWidget>

#include <cstdio>
#include <exception>

using quillo::anigif::TAniGif;

namespace {

// Keeps the control filling the window, so resizing the window shows the frames scaled.
class Window : public QWidget {
public:
    TAniGif* AniGif = new TAniGif(this);

protected:
    void resizeEvent(QResizeEvent* event) override {
        QWidget::resizeEvent(event);
        AniGif->resize(event->size());
    }
};

void reportTickError(std::exception_ptr error) {
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "gifplay: %s\n", e.what());
    }
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: gifplay FILE\n");
        return 2;
    }
    QApplication app(argc, argv);
    Window window;
    window.setWindowTitle(QStringLiteral("gifplay - %1").arg(QString::fromLocal8Bit(argv[1])));
    TAniGif* gif = window.AniGif;
    gif->OnTickError = reportTickError;
    gif->SetAutoSize(true);
    gif->SetLoop(true);
    try {
        gif->LoadFromFile(QString::fromLocal8Bit(argv[1]));
    } catch (const std::exception& e) {
        std::fprintf(stderr, "gifplay: %s\n", e.what());
        return 1;
    }
    gif->SetPlay(true);
    window.resize(gif->size().expandedTo(QSize(16, 16)));
    window.show();
    return app.exec();
}
