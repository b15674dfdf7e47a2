// Shows the compare view as a person sees it, for a look or a screenshot: the JPEGs of a folder
// as one burst (ranked by the numbers given, 1 the sharpest; else unranked), in a 1920 x 1080 full
// view, C pressed once the frame on show is painted; with --zoom X,Y then Z with the mouse there;
// with --overlays and any of the letters p, j and h, those keys pressed in the compare view; with
// --drag DX,DY every pane dragged by that much from X,Y once zoomed, with --shift-drag the pane
// there alone.
// Prints "shown" when the panes have what they need, and stays until closed (or --seconds N).
//
// Usage: compare_look FOLDER [--ranks 2,1,4,3] [--zoom X,Y] [--overlays pjh] [--drag DX,DY]
//        [--shift-drag DX,DY] [--seconds N]

#include "fullview/compareview.h"
#include "fullview/fullview.h"
#include "fullview/pipelinesource.h"

#include <QApplication>
#include <QCursor>
#include <QDir>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdio>

namespace {

using namespace quillo::fullview;

class LookHost : public FullViewHost {
public:
    QStringList files;
    QList<int> ranks;
    OverlayToggles overlays;
    int fileCount() const override { return int(files.size()); }
    QString filePath(int index) const override { return files.value(index); }
    int currentIndex() const override { return 0; }
    void setCurrentIndex(int) override {}
    SendFeedback send(int, int) override { return {}; }
    Feedback undo() override { return {}; }
    Feedback redo() override { return {}; }
    Feedback trash(int) override { return {}; }
    DestinationPage page() const override {
        DestinationPage page;
        page.name = QStringLiteral("Default");
        page.destinations[0] = {QStringLiteral("keep"), false};
        page.destinations[1] = {QStringLiteral("print"), true};
        return page;
    }
    void nextPage(int) override {}
    QRect windowedGeometry() const override { return {}; }
    void setWindowedGeometry(const QRect&) override {}
    void fullViewClosed() override {}
    OverlayToggles overlayToggles() const override { return overlays; }
    void setOverlayToggles(const OverlayToggles& toggles) override { overlays = toggles; }
    CompareSet compareSet(int) const override {
        CompareSet set;
        for (int i = 0; i < files.size(); ++i)
            set.indices << i;
        set.ranks = ranks;
        set.active = std::max(0, int(ranks.indexOf(1)));
        set.burst = true;
        return set;
    }
};

void key(QWidget* to, int k) {
    QKeyEvent press(QEvent::KeyPress, k, Qt::NoModifier);
    QApplication::sendEvent(to, &press);
    QKeyEvent release(QEvent::KeyRelease, k, Qt::NoModifier);
    QApplication::sendEvent(to, &release);
}

void drag(QWidget* on, QPoint from, QPoint by, Qt::KeyboardModifiers modifiers) {
    const auto send = [&](QEvent::Type type, QPoint at, Qt::MouseButtons buttons) {
        QMouseEvent event(type, QPointF(at), on->mapToGlobal(QPointF(at)), Qt::LeftButton, buttons,
                          modifiers);
        QApplication::sendEvent(on, &event);
    };
    send(QEvent::MouseButtonPress, from, Qt::LeftButton);
    send(QEvent::MouseMove, from + by, Qt::LeftButton);
    send(QEvent::MouseButtonRelease, from + by, Qt::NoButton);
}

QPoint pointOf(const QString& value) {
    return QPoint(value.section(QLatin1Char(','), 0, 0).toInt(),
                  value.section(QLatin1Char(','), 1, 1).toInt());
}

} // namespace

int main(int argc, char** argv) {
    QTemporaryDir config;
    qputenv("XDG_CONFIG_HOME", config.path().toLocal8Bit()); // never the user's own store
    QApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(
            stderr,
            "usage: compare_look FOLDER [--ranks 2,1,4,3] [--zoom X,Y] [--overlays pjh] [--seconds N]\n");
        return 2;
    }
    LookHost host;
    const QDir folder(QString::fromLocal8Bit(argv[1]));
    for (const QString& name :
         folder.entryList({QStringLiteral("*.jpg"), QStringLiteral("*.JPG")}, QDir::Files, QDir::Name))
        host.files << folder.filePath(name);
    QPoint zoomAt(-1, -1);
    int seconds = 0;
    QString overlays;
    QPoint dragBy;
    QPoint shiftDragBy;
    for (int i = 2; i + 1 < argc; ++i) {
        const QString value = QString::fromLocal8Bit(argv[i + 1]);
        if (qstrcmp(argv[i], "--ranks") == 0)
            for (const QString& rank : value.split(QLatin1Char(',')))
                host.ranks << rank.toInt();
        else if (qstrcmp(argv[i], "--zoom") == 0)
            zoomAt = pointOf(value);
        else if (qstrcmp(argv[i], "--drag") == 0)
            dragBy = pointOf(value);
        else if (qstrcmp(argv[i], "--shift-drag") == 0)
            shiftDragBy = pointOf(value);
        else if (qstrcmp(argv[i], "--seconds") == 0)
            seconds = value.toInt();
        else if (qstrcmp(argv[i], "--overlays") == 0)
            overlays = value.toLower();
    }
    if (host.files.isEmpty()) {
        std::fprintf(stderr, "no JPEG files in %s\n", argv[1]);
        return 2;
    }
    PipelineSource source;
    FullView view(host, source);
    view.open(nullptr, false);
    view.setGeometry(0, 0, 1920, 1080);
    CompareView& compare = compareViewFor(view, host);
    bool opened = false;
    bool zoomed = zoomAt.x() < 0;
    view.onPicturePainted = [&](const QString&) {
        if (opened)
            return;
        opened = true;
        QTimer::singleShot(0, &view, [&] { key(&view, Qt::Key_C); });
    };
    bool toggled = overlays.isEmpty();
    compare.onPainted = [&](bool complete) {
        if (!toggled) {
            toggled = true;
            QTimer::singleShot(0, &compare, [&] {
                for (const QChar letter : overlays)
                    key(&compare, Qt::Key_A + (letter.unicode() - 'a'));
            });
        }
        if (!complete)
            return;
        if (!zoomed) {
            zoomed = true;
            QCursor::setPos(compare.mapToGlobal(zoomAt));
            QTimer::singleShot(0, &compare, [&] {
                key(&compare, Qt::Key_Z);
                if (!dragBy.isNull())
                    drag(&compare, zoomAt, dragBy, Qt::NoModifier);
                if (!shiftDragBy.isNull())
                    drag(&compare, zoomAt, shiftDragBy, Qt::ShiftModifier);
            });
            return;
        }
        static bool said = false;
        if (!said) {
            said = true;
            std::printf("shown\n");
            std::fflush(stdout);
        }
    };
    if (seconds > 0)
        QTimer::singleShot(seconds * 1000, &app, &QApplication::quit);
    return app.exec();
}
