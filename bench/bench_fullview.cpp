// Key press to next picture painted in the full view, the way a person sorts: a folder of
// 24-megapixel baseline camera JPEGs, the view at 1920 x 1080, one digit key a second, each key a
// send that moves the file on show (the real main window, store and sort action), measured from
// the key event to the end of the paint that first shows the next file (the view's own paint
// time stamp). Two runs side by side in one process:
//   ahead    the view as it ships: the next and previous files decode while one is on show
//   rival    the same view with decode-ahead off: every key waits for its decode
//   overlays the view as it ships with focus peaking, clipping warnings and the histogram on
//            (they follow the picture; the key counts to the picture's own paint, and apart from
//            it, to all three ready for the next picture)
// Prints the median, the 95th percentile and the worst for each, and their ratio.
//
// Then an animation's start: a 300-frame 500 x 400 GIF, from the view being asked for it to its
// first frame painted (the file read, the playback composer's first frame, the paint), against
// our decoder reading the file and decoding its first frame alone (TGifReader), in turns; and,
// to show where the time goes, the playback composer's first frame alone and one repaint.
//
// Usage: bench_fullview [--keys N] [--interval MS] [--rounds N]; under xvfb-run for a real X server
// (xvfb-run -a -s "-screen 0 1920x1080x24"), else on the offscreen platform.

#include "anigif/gifbitmap.h"
#include "anigif/giffile.h"
#include "anigif/gifplayback.h"
#include "anigif/gifreader.h"
#include "app/main.h"
#include "bench/benchsupport.h"
#include "fullview/fullview.h"
#include "fullview/overlays.h"
#include "fullview/pipelinesource.h"
#include "platform/filelist.h"
#include "store/layout.h"
#include "store/reginifile.h"
#include "tests/support/gifencoder.h"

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

using quillo::bench::cameraLike;
using quillo::bench::waitFor;

struct Figures {
    double handled = 0; // median time until the key's handler returned (the send itself)
    double median = 0;
    double p95 = 0;
    double worst = 0;
    int missed = 0;
    double overlays = 0; // with the overlays on: median key to all three ready for the next picture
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
Figures session(const QString& photo, bool ahead, int keys, int interval, bool overlays = false) {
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
    if (overlays)
        view.overlays().setToggles({true, true, true});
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
    qint64 overlaidAt = 0;
    QObject::connect(&view.overlays(), &quillo::fullview::PictureOverlays::changed, &view, [&] {
        const quillo::fullview::PictureOverlays& o = view.overlays();
        if (o.peakingReady() && o.clippingReady() && o.histogramReady() && !overlaidAt)
            overlaidAt = clock.nsecsElapsed();
    });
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
    std::vector<double> overlaid;
    int missed = 0;
    for (int k = 0; k < keys; ++k) {
        const QString next = form.FileListBox->count() > 1
                                 ? form.FileListBox->Directory() + '/' + form.FileListBox->Items().at(1)
                                 : QString();
        painted.clear();
        overlaidAt = 0;
        const qint64 start = clock.nsecsElapsed();
        QKeyEvent press(QEvent::KeyPress, Qt::Key_1, Qt::NoModifier, QStringLiteral("1"));
        QApplication::sendEvent(&view, &press);
        handled.push_back(double(clock.nsecsElapsed() - start) / 1e6);
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_1, Qt::NoModifier, QStringLiteral("1"));
        QApplication::sendEvent(&view, &release);
        waitFor([&] { return painted == next; }, 5000);
        if (painted == next)
            ms.push_back(double(paintedAt - start) / 1e6);
        else
            ++missed;
        if (overlays) {
            waitFor([&] { return overlaidAt != 0; }, 2000);
            if (overlaidAt)
                overlaid.push_back(double(overlaidAt - start) / 1e6);
        }
        if (qEnvironmentVariableIsSet("QUILLO_BENCH_EACH"))
            std::printf("  key %d: %s\n", k,
                        painted == next ? qPrintable(QString::number(ms.back(), 'f', 2) + " ms") : "missed");
        // One key a second: the rest of the second is the person looking at the picture.
        const qint64 rest = interval - (clock.nsecsElapsed() - start) / 1000000;
        if (rest > 0)
            waitFor([] { return false; }, int(rest));
    }
    view.close();
    form.fullViewSource()->waitForIdle();
    Figures figures = figuresOf(ms, handled, missed);
    if (!overlaid.empty()) {
        std::sort(overlaid.begin(), overlaid.end());
        figures.overlays = overlaid[overlaid.size() / 2];
    }
    return figures;
}

// A host with a fixed list and nothing behind its sends: the animation's start needs no sorting.
class ListHost : public quillo::fullview::FullViewHost {
public:
    QStringList files;
    int fileCount() const override { return int(files.size()); }
    QString filePath(int index) const override { return files.value(index); }
    int currentIndex() const override { return 0; }
    void setCurrentIndex(int) override {}
    quillo::fullview::SendFeedback send(int, int) override { return {}; }
    quillo::fullview::Feedback undo() override { return {}; }
    quillo::fullview::Feedback redo() override { return {}; }
    quillo::fullview::Feedback trash(int) override { return {}; }
    quillo::fullview::DestinationPage page() const override { return {}; }
    void nextPage(int) override {}
    QRect windowedGeometry() const override { return {}; }
    void setWindowedGeometry(const QRect&) override {}
    void fullViewClosed() override {}
};

// 300 frames of 500 x 400: a full first image, then a moving ball on a transparent image each.
QByteArray longAnimation() {
    using namespace quillo::gifgen;
    constexpr int kWidth = 500;
    constexpr int kHeight = 400;
    std::vector<Rgb> table;
    for (int i = 0; i < 256; ++i)
        table.push_back({std::uint8_t(i), std::uint8_t(255 - i), std::uint8_t((i * 3) & 255)});
    GifWriter gif;
    gif.screen(kWidth, kHeight, table).loopForever();
    std::vector<std::uint8_t> pixels(std::size_t(kWidth) * kHeight);
    std::uint32_t seed = 7;
    for (std::size_t i = 0; i < pixels.size(); ++i) {
        seed = seed * 1103515245u + 12345u;
        pixels[i] = std::uint8_t(((i % kWidth) + (i / kWidth)) / 4 + ((seed >> 16) & 7));
    }
    gif.control(1, false, 0, 4).image(0, 0, kWidth, kHeight, pixels);
    std::vector<std::uint8_t> ball(80 * 80);
    for (int y = 0; y < 80; ++y)
        for (int x = 0; x < 80; ++x)
            ball[std::size_t(y) * 80 + std::size_t(x)] =
                (x - 40) * (x - 40) + (y - 40) * (y - 40) < 1600 ? 200 : 0;
    for (int f = 1; f < 300; ++f) {
        const int cx = int(250 + 160 * std::cos(f * 0.1)) - 40;
        const int cy = int(200 + 120 * std::sin(f * 0.1)) - 40;
        gif.control(2, true, 0, 4).image(cx, cy, 80, 80, ball);
    }
    gif.trailer();
    return QByteArray(reinterpret_cast<const char*>(gif.bytes.data()), qsizetype(gif.bytes.size()));
}

double medianOf(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

void animationStart(int rounds) {
    QTemporaryDir dir;
    const QString still = dir.path() + "/still.jpg";
    const QString animation = dir.path() + "/ball.gif";
    QImage(64, 48, QImage::Format_RGB32).save(still, "jpg");
    {
        QFile file(animation);
        if (!file.open(QIODevice::WriteOnly) || file.write(longAnimation()) < 0) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(animation));
            std::exit(1);
        }
    }
    ListHost host;
    host.files = {still, animation};
    quillo::fullview::PipelineSource source;
    quillo::fullview::FullView view(host, source);
    view.open(nullptr, false);
    view.setGeometry(0, 0, 1920, 1080);
    QString painted;
    qint64 paintedAt = 0;
    QElapsedTimer clock;
    clock.start();
    view.onPicturePainted = [&](const QString& path) {
        painted = path;
        paintedAt = clock.nsecsElapsed();
    };
    waitFor([&] { return painted == still; }, 10000);

    std::vector<double> shown, decoded;
    for (int round = 0; round < rounds; ++round) {
        // Ours: asked for, composed and painted; nothing kept from the round before.
        source.clear();
        view.showIndex(0);
        waitFor([&] { return painted == still; }, 10000);
        painted.clear();
        const qint64 start = clock.nsecsElapsed();
        view.showIndex(1);
        waitFor([&] { return painted == animation; }, 10000);
        shown.push_back(double(paintedAt - start) / 1e6);

        // The rival: the file read and the first frame decoded by TGifReader, nothing else.
        const qint64 begin = clock.nsecsElapsed();
        const QByteArray data = quillo::gif::ReadGifFile(animation);
        quillo::gif::TGifReader reader;
        reader.Open(data);
        quillo::gif::TGifBitmap* frame = nullptr;
        if (reader.ReadFrame(frame)) {
            std::vector<std::unique_ptr<quillo::gif::TGifBitmap>> frames;
            frames.emplace_back(frame);
            decoded.push_back(double(clock.nsecsElapsed() - begin) / 1e6);
            quillo::gif::DeleteFramePalettes(frames, reader.FPaletteHandle);
        }
    }
    // What the view's share is made of: the composer's first frame and one paint of the view.
    std::vector<double> composed, paints;
    for (int round = 0; round < rounds; ++round) {
        const qint64 begin = clock.nsecsElapsed();
        quillo::gif::TGifPlayback playback(quillo::gif::ReadGifFile(animation));
        playback.NextFrame();
        composed.push_back(double(clock.nsecsElapsed() - begin) / 1e6);
        const qint64 paintStart = clock.nsecsElapsed();
        view.repaint();
        paints.push_back(double(clock.nsecsElapsed() - paintStart) / 1e6);
    }
    const double ours = medianOf(shown);
    const double rival = medianOf(decoded);
    std::printf("animation 500x400, 300 frames (%lld bytes), %d rounds\n",
                static_cast<long long>(QFileInfo(animation).size()), rounds);
    std::printf("%-34s median %7.2f ms\n", "view: asked to first frame painted", ours);
    std::printf("%-34s median %7.2f ms\n", "TGifReader first frame (rival)", rival);
    std::printf("%-34s median %7.2f ms\n", "playback composer's first frame", medianOf(composed));
    std::printf("%-34s median %7.2f ms\n", "one repaint of the view (flushed)", medianOf(paints));
    if (rival > 0 && !composed.empty())
        std::printf("view / TGifReader first frame: %.2fx   view / composer first frame: %.2fx\n",
                    ours / rival, ours / medianOf(composed));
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
    int rounds = 20;
    for (int i = 1; i + 1 < argc; ++i) {
        if (qstrcmp(argv[i], "--keys") == 0)
            keys = std::atoi(argv[++i]);
        else if (qstrcmp(argv[i], "--interval") == 0)
            interval = std::atoi(argv[++i]);
        else if (qstrcmp(argv[i], "--rounds") == 0)
            rounds = std::atoi(argv[++i]);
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
    const Figures overlaid = session(photo, true, keys, interval, true);
    const auto line = [](const char* name, const Figures& f) {
        std::printf("%-26s median %7.2f ms   p95 %7.2f ms   worst %7.2f ms   missed %d   (send %.2f ms)\n",
                    name, f.median, f.p95, f.worst, f.missed, f.handled);
    };
    line("decode-ahead (the view)", ahead);
    line("no decode-ahead (rival)", rival);
    line("with the three overlays", overlaid);
    std::printf("%-26s median %7.2f ms from the key\n", "  the overlays ready", overlaid.overlays);
    if (ahead.median > 0)
        std::printf("rival / view: median %.1fx, p95 %.1fx; overlays on / off: median %.2fx, p95 %.2fx\n",
                    rival.median / ahead.median, rival.p95 / ahead.p95, overlaid.median / ahead.median,
                    overlaid.p95 / ahead.p95);
    std::fflush(stdout);
    animationStart(rounds);
    return 0;
}
