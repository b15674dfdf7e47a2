// The compare view over a burst of four 24-megapixel baseline JPEGs in a 1920 x 1080 full view,
// each figure measured from the key event to the end of the paint that shows what the key asks
// (the view's own paint callback), beside its rival in the same run, in turns:
//   C        to four fitted frames painted, the burst decoded ahead while its frame was on show,
//            and on four pictures in no burst (nothing decoded ahead); rival: the full view's Right
//            to the next frame, decoded ahead (one picture, not four)
//   Right    to the next pane active, painted; rival: the same full view Right
//   Z        to every pane at 100 % with its full-size picture, decoded ahead of Z once the panes
//            were in (as the view ships), pressed right after C (those decodes under way), and
//            cold (decoded on Z, four at once); rival: the full view's Z on one frame, decoded on Z
//   drag     one mouse move at 100 % to its repaint done, four panes; rival: the full view's drag
// Prints the median, the 95th percentile and the worst of each.
//
// With --overlays, focus peaking, clipping warnings and the histogram are on in both views (their
// work follows each paint, so it weighs on the keys after it).
//
// Usage: bench_compare [--rounds N] [--overlays]; under xvfb-run for a real X server
// (xvfb-run -a -s "-screen 0 1920x1080x24"), else on the offscreen platform.

#include "bench/benchsupport.h"
#include "fullview/compareview.h"
#include "fullview/fullview.h"
#include "fullview/pipelinesource.h"

#include <QApplication>
#include <QCursor>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QFile>
#include <QImageWriter>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <vector>

namespace {

using quillo::bench::cameraLike;
using quillo::bench::waitFor;

using namespace quillo::fullview;

// A list of four frames that make one burst, the second the sharpest.
class BurstHost : public FullViewHost {
public:
    QStringList files;
    int selection = 0;
    OverlayToggles overlays;
    OverlayToggles overlayToggles() const override { return overlays; }
    void setOverlayToggles(const OverlayToggles& toggles) override { overlays = toggles; }
    int fileCount() const override { return int(files.size()); }
    QString filePath(int index) const override { return files.value(index); }
    int currentIndex() const override { return selection; }
    void setCurrentIndex(int index) override { selection = index; }
    SendFeedback send(int, int) override { return {}; }
    Feedback undo() override { return {}; }
    Feedback redo() override { return {}; }
    Feedback trash(int) override { return {}; }
    DestinationPage page() const override { return {}; }
    void nextPage(int) override {}
    QRect windowedGeometry() const override { return {}; }
    void setWindowedGeometry(const QRect&) override {}
    void fullViewClosed() override {}
    // The first four files are a burst; the other four are in none.
    CompareSet compareSet(int index) const override {
        if (index < 4)
            return {{0, 1, 2, 3}, {2, 1, 4, 3}, 1, true, {}};
        return compareSetFrom(index, fileCount());
    }
};

struct Figures {
    double median = 0;
    double p95 = 0;
    double worst = 0;
    int missed = 0;
};

Figures figuresOf(std::vector<double> ms, int missed) {
    Figures f;
    f.missed = missed;
    if (ms.empty())
        return f;
    std::sort(ms.begin(), ms.end());
    f.median = ms[ms.size() / 2];
    f.p95 = ms[std::min(ms.size() - 1, std::size_t(std::ceil(0.95 * double(ms.size()))) - 1)];
    f.worst = ms.back();
    return f;
}

void line(const char* name, const Figures& f) {
    std::printf("  %-44s median %7.2f ms   p95 %7.2f ms   worst %7.2f ms%s\n", name, f.median, f.p95, f.worst,
                f.missed ? qPrintable(QStringLiteral("   missed %1").arg(f.missed)) : "");
}

void key(QWidget* to, int k) {
    QKeyEvent press(QEvent::KeyPress, k, Qt::NoModifier);
    QApplication::sendEvent(to, &press);
    QKeyEvent release(QEvent::KeyRelease, k, Qt::NoModifier);
    QApplication::sendEvent(to, &release);
}

void mouse(QWidget* to, QEvent::Type type, QPoint at) {
    const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
    const Qt::MouseButtons buttons = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
    QMouseEvent event(type, QPointF(at), to->mapToGlobal(QPointF(at)), button, buttons, Qt::NoModifier);
    QApplication::sendEvent(to, &event);
}

} // namespace

int main(int argc, char** argv) {
    QTemporaryDir config;
    qputenv("XDG_CONFIG_HOME", config.path().toLocal8Bit()); // never the user's own store
    if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    int rounds = 15;
    bool overlays = false;
    for (int i = 1; i < argc; ++i)
        if (qstrcmp(argv[i], "--rounds") == 0 && i + 1 < argc)
            rounds = std::atoi(argv[++i]);
        else if (qstrcmp(argv[i], "--overlays") == 0)
            overlays = true;

    QTemporaryDir folder;
    BurstHost host;
    if (overlays)
        host.overlays = {true, true, true};
    for (int i = 0; i < 4; ++i) {
        const QString path =
            QStringLiteral("%1/IMG_%2.JPG").arg(folder.path()).arg(i + 1, 4, 10, QLatin1Char('0'));
        QImageWriter writer(path, "jpg");
        writer.setQuality(92);
        writer.setProgressiveScanWrite(false);
        if (!writer.write(cameraLike(6000, 4000, 12345 + std::uint32_t(i)))) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
            return 1;
        }
        host.files << path;
    }
    // Four more of the same pictures, which make no burst: nothing is decoded ahead for them.
    for (int i = 0; i < 4; ++i) {
        const QString path =
            QStringLiteral("%1/DSC_%2.JPG").arg(folder.path()).arg(i + 1, 4, 10, QLatin1Char('0'));
        QFile::copy(host.files[i], path);
        host.files << path;
    }
    std::printf("compare view 1920x1080 over a burst of four 6000x4000 baseline JPEGs (%lld bytes each), "
                "%d rounds, platform %s, overlays %s\n",
                static_cast<long long>(QFileInfo(host.files.first()).size()), rounds,
                qPrintable(QGuiApplication::platformName()), overlays ? "on" : "off");

    PipelineSource source;
    FullView view(host, source);
    view.open(nullptr, false);
    view.setGeometry(0, 0, 1920, 1080);
    QElapsedTimer clock;
    clock.start();
    QString painted;
    qint64 paintedAt = 0;
    view.onPicturePainted = [&](const QString& path) {
        painted = path;
        paintedAt = clock.nsecsElapsed();
    };
    waitFor(
        [&] {
            return !painted.isEmpty() && view.requestBox() == QSize(1920, 1080) * view.devicePixelRatioF();
        },
        20000);
    CompareView& compare = compareViewFor(view, host);
    auto* frames = compare.findChild<PipelineFrameSource*>();
    bool complete = false;
    qint64 completeAt = 0;
    bool anyPaint = false;
    qint64 anyPaintAt = 0;
    compare.onPainted = [&](bool done) {
        complete = done;
        completeAt = clock.nsecsElapsed();
        if (!anyPaint) {
            anyPaint = true;
            anyPaintAt = completeAt;
        }
    };
    const auto settle = [&] {
        source.waitForIdle();
        frames->waitForIdle();
    };
    // The full view on frame 1, the burst decoded ahead for the compare view.
    view.showIndex(0);
    waitFor([&] { return painted == host.files[0]; }, 20000);
    settle();

    std::vector<double> cOpen, cCold, right, zAhead, zCold, zFirst, zAfterC, drag, fullRight, fullZ, fullDrag;
    int missed = 0;
    for (int round = 0; round < rounds; ++round) {
        // The full view's Right to a frame decoded ahead (the rival of C and of Right).
        view.showIndex(round % 2 == 0 ? 0 : 2);
        waitFor([&] { return painted == view.wantedPath(); }, 20000);
        settle();
        painted.clear();
        const QString next = host.files[view.wantedIndex() + 1];
        qint64 start = clock.nsecsElapsed();
        key(&view, Qt::Key_Right);
        waitFor([&] { return painted == next; }, 20000);
        painted == next ? fullRight.push_back(double(paintedAt - start) / 1e6) : void(++missed);
        settle();

        // C: the compare view on the burst, decoded ahead at the panes' size.
        complete = false;
        start = clock.nsecsElapsed();
        key(&view, Qt::Key_C);
        waitFor([&] { return complete; }, 20000);
        complete ? cOpen.push_back(double(completeAt - start) / 1e6) : void(++missed);

        // Right: the next pane active.
        complete = false;
        start = clock.nsecsElapsed();
        key(&compare, Qt::Key_Right);
        waitFor([&] { return complete && compare.active() == 2; }, 20000);
        complete ? right.push_back(double(completeAt - start) / 1e6) : void(++missed);

        // Z with the full-size pictures decoded ahead since the panes came in.
        settle();
        QCursor::setPos(compare.mapToGlobal(QPoint(300, 200)));
        complete = false;
        start = clock.nsecsElapsed();
        key(&compare, Qt::Key_Z);
        waitFor([&] { return complete && compare.geometry().isActual(); }, 20000);
        complete ? zAhead.push_back(double(completeAt - start) / 1e6) : void(++missed);

        // A drag at 100 %: each move to its repaint done.
        const QPoint from(500, 300);
        mouse(&compare, QEvent::MouseButtonPress, from);
        for (int step = 1; step <= 20; ++step) {
            start = clock.nsecsElapsed();
            mouse(&compare, QEvent::MouseMove, from + QPoint(-6 * step, -4 * step));
            compare.repaint();
            drag.push_back(double(clock.nsecsElapsed() - start) / 1e6);
        }
        mouse(&compare, QEvent::MouseButtonRelease, from + QPoint(-120, -80));

        // Z cold: back to fit, the full-size pictures dropped, then Z decodes all four at once.
        key(&compare, Qt::Key_Z);
        compare.setFullAhead(false);
        frames->clearFull();
        key(&compare, Qt::Key_Escape);
        complete = false;
        key(&view, Qt::Key_C);
        waitFor([&] { return complete; }, 20000);
        settle();
        complete = false;
        anyPaint = false;
        start = clock.nsecsElapsed();
        key(&compare, Qt::Key_Z);
        waitFor([&] { return complete && compare.geometry().isActual(); }, 20000);
        complete ? zCold.push_back(double(completeAt - start) / 1e6) : void(++missed);
        anyPaint ? zFirst.push_back(double(anyPaintAt - start) / 1e6) : void(++missed);
        compare.setFullAhead(true);
        key(&compare, Qt::Key_Escape);
        settle();

        // Z at once after C: the full-size decodes ahead of Z are still under way.
        complete = false;
        key(&view, Qt::Key_C);
        waitFor([&] { return complete; }, 20000);
        complete = false;
        start = clock.nsecsElapsed();
        key(&compare, Qt::Key_Z);
        waitFor([&] { return complete && compare.geometry().isActual(); }, 20000);
        complete ? zAfterC.push_back(double(completeAt - start) / 1e6) : void(++missed);
        key(&compare, Qt::Key_Escape);
        settle();

        // C on four pictures in no burst, nothing decoded for them yet.
        view.showIndex(4);
        waitFor([&] { return painted == host.files[4]; }, 20000);
        settle();
        frames->clear();
        complete = false;
        start = clock.nsecsElapsed();
        key(&view, Qt::Key_C);
        waitFor([&] { return complete; }, 20000);
        complete ? cCold.push_back(double(completeAt - start) / 1e6) : void(++missed);
        key(&compare, Qt::Key_Escape);
        view.showIndex(1);
        waitFor([&] { return painted == host.files[1]; }, 20000);
        settle();

        // The full view's Z on one frame, decoded on Z; then its drag.
        view.repaint();
        start = clock.nsecsElapsed();
        key(&view, Qt::Key_Z);
        waitFor([&] { return view.zoom() == Zoom::Actual && view.shown().box.isEmpty(); }, 20000);
        view.repaint();
        view.zoom() == Zoom::Actual&& view.shown().box.isEmpty()
            ? fullZ.push_back(double(clock.nsecsElapsed() - start) / 1e6)
            : void(++missed);
        mouse(&view, QEvent::MouseButtonPress, from);
        for (int step = 1; step <= 20; ++step) {
            start = clock.nsecsElapsed();
            mouse(&view, QEvent::MouseMove, from + QPoint(-6 * step, -4 * step));
            view.repaint();
            fullDrag.push_back(double(clock.nsecsElapsed() - start) / 1e6);
        }
        mouse(&view, QEvent::MouseButtonRelease, from + QPoint(-120, -80));
        key(&view, Qt::Key_Z);
        settle();
    }
    std::printf("C: the compare view's four panes painted, against the full view's one picture\n");
    line("C to four fitted frames (burst decoded ahead)", figuresOf(cOpen, 0));
    line("C to four fitted frames, none decoded ahead", figuresOf(cCold, 0));
    line("full view Right to one frame (rival)", figuresOf(fullRight, 0));
    std::printf("Right: the next pane active\n");
    line("compare Right", figuresOf(right, 0));
    line("full view Right to one frame (rival)", figuresOf(fullRight, 0));
    std::printf("Z: every pane at 100 %% with its full-size picture\n");
    line("compare Z, decoded ahead of Z (as shipped)", figuresOf(zAhead, 0));
    line("compare Z right after C (decodes under way)", figuresOf(zAfterC, 0));
    line("compare Z, four decoded on Z", figuresOf(zCold, 0));
    line("  its first paint at 100 % (fitted stand-ins)", figuresOf(zFirst, 0));
    line("full view Z, one decoded on Z (rival)", figuresOf(fullZ, 0));
    std::printf("drag at 100 %%: one mouse move to its repaint done\n");
    line("compare drag, four panes", figuresOf(drag, 0));
    line("full view drag (rival)", figuresOf(fullDrag, 0));
    if (missed)
        std::printf("missed: %d\n", missed);
    return 0;
}
