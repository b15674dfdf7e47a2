// Key press to next picture painted in the full view, the way a person sorts: a folder of
// 24-megapixel baseline camera JPEGs, the view at 1920 x 1080, one digit key a second, each key a
// send that moves the file on show (the real main window, store and sort action), measured from
// the key event to the end of the paint that first shows the next file (the view's own paint
// time stamp). Two runs side by side in one process:
//   ahead    the view as it ships: the next and previous files decode while one is on show
//   rival    the same view with decode-ahead off: every key waits for its decode
// Prints the median, the 95th percentile and the worst for each, and their ratio.
//
// Usage: bench_fullview [--keys N] [--interval MS]; under xvfb-run for a real X server
// (xvfb-run -a -s "-screen 0 1920x1080x24"), else on the offscreen platform.

#include "app/main.h"
#include "fullview/fullview.h"
#include "fullview/pipelinesource.h"
#include "platform/filelist.h"
#include "store/layout.h"
#include "store/reginifile.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImageWriter>
#include <QKeyEvent>
#include <QPainter>
#include <QScreen>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

// A camera-like picture: gradients, shapes and sensor-like noise, so that the file is about as
// large and as slow to decode as a real photo.
QImage cameraLike(int width, int height) {
    QImage image(width, height, QImage::Format_RGB32);
    std::uint32_t seed = 12345;
    for (int y = 0; y < height; ++y) {
        auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
        const int down = int(50 * std::cos(y / 270.0) + 30 * std::sin(y / 53.0));
        for (int x = 0; x < width; ++x) {
            seed ^= seed << 13;
            seed ^= seed >> 17;
            seed ^= seed << 5;
            const int noise = int(seed % 25) - 12;
            const int base = 120 + int(60 * std::sin(x / 310.0)) + down + noise;
            row[x] = qRgb(std::clamp(base + x / 100, 0, 255), std::clamp(base + y / 60, 0, 255),
                          std::clamp(200 - base / 3 + noise, 0, 255));
        }
    }
    QPainter painter(&image);
    for (int i = 0; i < 40; ++i) {
        painter.setBrush(QColor::fromHsv((i * 37) % 360, 140, 90 + (i * 13) % 150, 160));
        painter.setPen(Qt::NoPen);
        painter.drawEllipse(QPoint((i * 997) % width, (i * 613) % height), 100 + (i * 71) % 600,
                            80 + (i * 53) % 400);
    }
    return image;
}

void waitFor(const std::function<bool()>& done, int ms) {
    const QDeadlineTimer deadline(ms);
    while (!done() && !deadline.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        if (!done())
            QThread::usleep(200);
    }
}

struct Figures {
    double handled = 0; // median time until the key's handler returned (the send itself)
    double median = 0;
    double p95 = 0;
    double worst = 0;
    int missed = 0;
};

Figures figuresOf(std::vector<double> ms, std::vector<double> handled, int missed) {
    Figures f;
    f.missed = missed;
    if (!handled.empty()) {
        std::sort(handled.begin(), handled.end());
        f.handled = handled[handled.size() / 2];
    }
    if (ms.empty())
        return f;
    std::sort(ms.begin(), ms.end());
    f.median = ms[ms.size() / 2];
    f.p95 = ms[std::min(ms.size() - 1, std::size_t(std::ceil(0.95 * double(ms.size()))) - 1)];
    f.worst = ms.back();
    return f;
}

// One sorting session: a fresh folder of copies of the photo, the main window on it, the full
// view open on the first file, then `keys` sends one per interval.
Figures session(const QString& photo, bool ahead, int keys, int interval) {
    QTemporaryDir dir;
    const QString source = dir.path() + "/src";
    const QString target = dir.path() + "/out/";
    QDir().mkpath(source);
    QDir().mkpath(target);
    for (int i = 0; i <= keys + 1; ++i)
        QFile::copy(photo, QStringLiteral("%1/IMG_%2.JPG").arg(source).arg(i, 4, 10, QLatin1Char('0')));
    {
        quillo::store::RegIniFile ini;
        const QString page = quillo::store::PageKeyOf(QStringLiteral("Default"));
        ini.WriteString(page, quillo::store::ValueName(quillo::store::kButtom, 1), QStringLiteral("keep"));
        ini.WriteString(page, quillo::store::ValueName(quillo::store::kDest, 1), target);
        ini.WriteString(page, quillo::store::ValueName(quillo::store::kName, 1), QStringLiteral("keep"));
        ini.WriteInteger(page, quillo::store::ValueName(quillo::store::kAction, 1), 0);
    }
    quillo::TfmMain form;
    form.show();
    form.FileListBox->setDirectory(source);
    form.FileListBox->setItemIndex(0);
    form.OpenFullView();
    quillo::fullview::FullView& view = *form.fullView();
    form.fullViewSource()->setDecodeAhead(ahead);
    const QScreen* screen = view.screen();
    if (!screen || screen->geometry().width() < 1920 || screen->geometry().height() < 1080) {
        view.showNormal();
        view.setGeometry(0, 0, 1920, 1080);
    }
    QString painted;
    qint64 paintedAt = 0;
    QElapsedTimer clock;
    clock.start();
    view.onPicturePainted = [&](const QString& path) {
        painted = path;
        paintedAt = clock.nsecsElapsed();
    };
    waitFor(
        [&] {
            return !painted.isEmpty() && view.requestBox() == QSize(1920, 1080) * view.devicePixelRatioF();
        },
        10000);
    // The first picture at the final size, before the first key.
    view.showIndex(0);
    waitFor([] { return false; }, interval);

    std::vector<double> ms;
    std::vector<double> handled;
    int missed = 0;
    for (int k = 0; k < keys; ++k) {
        const QString next = form.FileListBox->count() > 1
                                 ? form.FileListBox->Directory() + '/' + form.FileListBox->Items().at(1)
                                 : QString();
        painted.clear();
        const qint64 start = clock.nsecsElapsed();
        QKeyEvent press(QEvent::KeyPress, Qt::Key_1, Qt::NoModifier, QStringLiteral("1"));
        QApplication::sendEvent(&view, &press);
        handled.push_back(double(clock.nsecsElapsed() - start) / 1e6);
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_1, Qt::NoModifier, QStringLiteral("1"));
        QApplication::sendEvent(&view, &release);
        waitFor([&] { return painted == next; }, 5000);
        if (painted == next)
            ms.push_back(double(paintedAt - start) / 1e6);
        if (qEnvironmentVariableIsSet("QUILLO_BENCH_EACH"))
            std::printf("  key %d: %.2f ms\n", k, ms.empty() ? -1.0 : ms.back());
        else
            ++missed;
        // One key a second: the rest of the second is the person looking at the picture.
        const qint64 rest = interval - (clock.nsecsElapsed() - start) / 1000000;
        if (rest > 0)
            waitFor([] { return false; }, int(rest));
    }
    view.close();
    form.fullViewSource()->waitForIdle();
    return figuresOf(ms, handled, missed);
}

} // namespace

int main(int argc, char** argv) {
    QTemporaryDir config;
    qputenv("XDG_CONFIG_HOME", config.path().toLocal8Bit()); // never the user's own store
    if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    int keys = 20;
    int interval = 1000;
    for (int i = 1; i + 1 < argc; ++i) {
        if (qstrcmp(argv[i], "--keys") == 0)
            keys = std::atoi(argv[++i]);
        else if (qstrcmp(argv[i], "--interval") == 0)
            interval = std::atoi(argv[++i]);
    }
    QTemporaryDir photos;
    const QString photo = photos.path() + "/photo.jpg";
    {
        QImageWriter writer(photo, "jpg");
        writer.setQuality(92);
        writer.setProgressiveScanWrite(false);
        if (!writer.write(cameraLike(6000, 4000))) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(photo));
            return 1;
        }
    }
    std::printf("full view 1920x1080, 6000x4000 baseline JPEG (%lld bytes), %d sends, one per %d ms, "
                "platform %s\n",
                static_cast<long long>(QFileInfo(photo).size()), keys, interval,
                qPrintable(QGuiApplication::platformName()));
    // In turns, so that neither run has the warmer disk cache.
    const Figures rival = session(photo, false, keys, interval);
    const Figures ahead = session(photo, true, keys, interval);
    const auto line = [](const char* name, const Figures& f) {
        std::printf("%-26s median %7.2f ms   p95 %7.2f ms   worst %7.2f ms   missed %d   (send %.2f ms)\n",
                    name, f.median, f.p95, f.worst, f.missed, f.handled);
    };
    line("decode-ahead (the view)", ahead);
    line("no decode-ahead (rival)", rival);
    if (ahead.median > 0)
        std::printf("rival / view: median %.1fx, p95 %.1fx\n", rival.median / ahead.median,
                    rival.p95 / ahead.p95);
    return 0;
}
