// A held arrow key, as the X server repeats it: 84 presses 33 ms apart (30 a second, 3 s), sent
// as synthetic key events (the first press, then a release and a press marked as repeats for each
// repeat, then the real release) to the main window's file list and to the full view, over a
// folder of 24-megapixel baseline JPEGs, once with an EXIF thumbnail in each and once without.
// For each it prints how many of the presses painted a different picture (the files painted
// between the first press and the release) and the time from the release to the paint of the
// real picture of the file the key stopped on. Side by side in one run:
//   ours   the views as they ship: each file passed asked for quick
//   rival  the way it was before: each press asks in full and cancels the decode before it
//
// Usage: bench_skim [--presses N] [--interval MS] [--rounds N]; on the offscreen platform unless
// DISPLAY is set (then under xvfb-run -a -s "-screen 0 1920x1080x24").
#include "app/main.h"
#include "bench/benchsupport.h"
#include "fullview/fullview.h"
#include "fullview/pipelinesource.h"
#include "pipeline/pipeline.h"
#include "platform/filelist.h"
#include "platform/pictureview.h"
#include "tests/pictures/jpegsegments.h"

#include <QApplication>
#include <QBuffer>
#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImageWriter>
#include <QKeyEvent>
#include <QScreen>
#include <QSet>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <thread>
#include <vector>

#include <unistd.h>

namespace {

constexpr QSize kPictureSize(6000, 4000);
constexpr int kDistinct = 8; // pictures made; the folder links them under as many names as needed

QByteArray jpegBytes(const QImage& image, int quality) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "jpeg");
    writer.setQuality(quality);
    writer.setProgressiveScanWrite(false);
    writer.write(image);
    return bytes;
}

// A camera-like picture: gradients with grain, so that it compresses and decodes like a photo.
QImage cameraLike(int i) {
    QImage image(kPictureSize, QImage::Format_RGB32);
    std::uint32_t seed = 2463534242u + std::uint32_t(i) * 7919u;
    for (int y = 0; y < image.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            seed ^= seed << 13;
            seed ^= seed >> 17;
            seed ^= seed << 5;
            const int grain = int(seed & 15) - 8;
            line[x] = qRgb(std::clamp(((x / 24 + i * 40) & 255) + grain, 0, 255),
                           std::clamp(((y / 16) & 255) + grain, 0, 255),
                           std::clamp((((x + y) / 40 + 60) & 255) + grain, 0, 255));
        }
    }
    return image;
}

QString sourceName(int i, bool thumbnail) {
    return QStringLiteral("%1-%2.JPG").arg(thumbnail ? "thumb" : "plain").arg(i);
}

// The pictures, made once and kept in the temporary folder between runs.
QString picturesFolder() {
    const QString folder = qEnvironmentVariableIsEmpty("QUILLO_BENCH_PICTURES")
                               ? QDir::tempPath() + QStringLiteral("/quillo-bench-skim")
                               : qEnvironmentVariable("QUILLO_BENCH_PICTURES");
    QDir().mkpath(folder);
    std::vector<std::thread> makers;
    std::atomic<int> next = 0;
    for (int t = 0; t < 4; ++t)
        makers.emplace_back([&] {
            for (int i = next++; i < kDistinct; i = next++) {
                if (QFile::exists(folder + '/' + sourceName(i, true)))
                    continue;
                const QImage image = cameraLike(i);
                const QByteArray primary = jpegBytes(image, 90);
                const QByteArray thumbnail =
                    jpegBytes(image.scaled(160, 107, Qt::IgnoreAspectRatio, Qt::SmoothTransformation), 85);
                QFile plain(folder + '/' + sourceName(i, false));
                QFile thumbed(folder + '/' + sourceName(i, true) + ".part");
                if (!plain.open(QIODevice::WriteOnly) || plain.write(primary) < 0 ||
                    !thumbed.open(QIODevice::WriteOnly) ||
                    thumbed.write(quillo::test::withExif(primary, 1, thumbnail)) < 0) {
                    std::fprintf(stderr, "cannot write the pictures in %s\n", qPrintable(folder));
                    std::exit(1);
                }
                thumbed.close();
                QFile::rename(thumbed.fileName(), folder + '/' + sourceName(i, true));
            }
        });
    for (std::thread& maker : makers)
        maker.join();
    return folder;
}

void spin(const QElapsedTimer& clock, qint64 untilMs) {
    while (clock.elapsed() < untilMs) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
        if (clock.elapsed() < untilMs)
            QThread::usleep(200);
    }
}

using quillo::bench::waitFor;

struct Result {
    int painted = 0;        // files painted from the first press to the release
    double releaseMs = NAN; // release to the real picture of the last file painted
};

struct Figures {
    std::vector<int> painted;
    std::vector<double> release;
    void add(const Result& r) {
        painted.push_back(r.painted);
        if (!std::isnan(r.releaseMs))
            release.push_back(r.releaseMs);
    }
    static double median(std::vector<double> v) {
        if (v.empty())
            return NAN;
        std::sort(v.begin(), v.end());
        return v[v.size() / 2];
    }
    void print(const char* what, int presses) const {
        std::vector<double> p(painted.begin(), painted.end());
        std::printf("  %-28s painted %5.1f of %d presses (min %d)   release to full: median %6.1f ms, worst "
                    "%6.1f ms%s\n",
                    what, median(p), presses,
                    painted.empty() ? 0 : *std::min_element(painted.begin(), painted.end()), median(release),
                    release.empty() ? NAN : *std::max_element(release.begin(), release.end()),
                    release.size() < painted.size() ? "  (some never came)" : "");
    }
};

// One folder of presses + 2 files linked from the pictures, the main window on it.
class Session {
public:
    Session(const QString& pictures, bool thumbnails, int files) {
        src = root.path() + "/src";
        QDir().mkpath(src);
        for (int i = 0; i < files; ++i)
            ::link(QFile::encodeName(pictures + '/' + sourceName(i % kDistinct, thumbnails)).constData(),
                   QFile::encodeName(src + QStringLiteral("/IMG_%1.JPG").arg(i, 4, 10, QLatin1Char('0')))
                       .constData());
        form.show();
        form.FileListBox->setDirectory(src);
        waitFor([&] { return form.FileListBox->count() == files; }, 10000);
        form.FileListBox->setItemIndex(0);
        form.FileListBoxClick();
        waitFor([&] { return !form.previewPending(); }, 10000);
    }
    QString path(int index) const { return form.FileListBox->FilePath(index); }

    QTemporaryDir root;
    QString src;
    quillo::TfmMain form;
};

// Holds the key down on target for `presses` presses, noting each file painted; then lets go and
// waits for the real picture of the file it stopped on.
template <class Painted>
Result hold(QWidget* target, Qt::Key key, int presses, int interval, Painted& painted,
            const std::function<QString()>& wanted, const std::function<bool()>& realShown) {
    painted.clear();
    QElapsedTimer clock;
    clock.start();
    for (int i = 0; i < presses; ++i) {
        spin(clock, qint64(i) * interval);
        if (i > 0) {
            QKeyEvent up(QEvent::KeyRelease, key, Qt::NoModifier, QString(), true);
            QApplication::sendEvent(target, &up);
        }
        QKeyEvent down(QEvent::KeyPress, key, Qt::NoModifier, QString(), i > 0);
        QApplication::sendEvent(target, &down);
    }
    spin(clock, qint64(presses) * interval);
    Result result;
    result.painted = int(painted.size());
    const QString last = wanted();
    QElapsedTimer released;
    released.start();
    QKeyEvent up(QEvent::KeyRelease, key, Qt::NoModifier, QString(), false);
    QApplication::sendEvent(target, &up);
    if (waitFor([&] { return realShown(); }, 5000))
        result.releaseMs = double(released.nsecsElapsed()) / 1e6;
    (void)last;
    return result;
}

Result mainWindow(const QString& pictures, bool thumbnails, bool ours, int presses, int interval) {
    Session session(pictures, thumbnails, presses + 2);
    quillo::TfmMain& form = session.form;
    form.FNoQuickSkim = !ours;
    QSet<QString> painted;
    QString delivered;
    bool deliveredReal = false;
    QString realPainted;
    QObject::connect(&form.previewPipeline(), &quillo::pipeline::Pipeline::delivered, &form,
                     [&](const quillo::pipeline::Delivery& delivery) {
                         delivered = delivery.request.path;
                         deliveredReal = delivery.kind == quillo::pipeline::Delivery::Kind::Picture;
                     });
    form.Image1->setPaintedHook([&](const QImage&) {
        if (delivered.isEmpty())
            return;
        painted.insert(delivered);
        if (deliveredReal)
            realPainted = delivered;
    });
    form.FileListBox->setFocus();
    return hold(
        form.FileListBox, Qt::Key_Down, presses, interval, painted,
        [&] { return session.path(form.FileListBox->ItemIndex()); },
        [&] {
            return realPainted == session.path(form.FileListBox->ItemIndex()) && !form.previewSkimming();
        });
}

Result fullView(const QString& pictures, bool thumbnails, bool ours, int presses, int interval) {
    Session session(pictures, thumbnails, presses + 2);
    quillo::TfmMain& form = session.form;
    form.OpenFullView();
    quillo::fullview::FullView& view = *form.fullView();
    view.setQuickSkim(ours);
    const QScreen* screen = view.screen();
    if (!screen || screen->geometry().width() < 1920 || screen->geometry().height() < 1080) {
        view.showNormal();
        view.setGeometry(0, 0, 1920, 1080);
    }
    QSet<QString> painted;
    QString realPainted;
    view.onPicturePainted = [&](const QString& path) {
        painted.insert(path);
        realPainted = path;
    };
    view.onStandInPainted = [&](const QString& path) { painted.insert(path); };
    waitFor([&] { return realPainted == session.path(0); }, 10000);
    form.fullViewSource()->waitForIdle();
    Result result = hold(
        &view, Qt::Key_Right, presses, interval, painted, [&] { return view.wantedPath(); },
        [&] { return realPainted == view.wantedPath() && view.shownPath() == view.wantedPath(); });
    view.close();
    form.fullViewSource()->waitForIdle();
    return result;
}

} // namespace

int main(int argc, char** argv) {
    QTemporaryDir config;
    qputenv("XDG_CONFIG_HOME", config.path().toLocal8Bit()); // never the user's own store
    if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    app.setFont(quillo::mainFont());
    int presses = 84;
    int interval = 33;
    int rounds = 3;
    for (int i = 1; i + 1 < argc; ++i) {
        if (qstrcmp(argv[i], "--presses") == 0)
            presses = std::atoi(argv[++i]);
        else if (qstrcmp(argv[i], "--interval") == 0)
            interval = std::atoi(argv[++i]);
        else if (qstrcmp(argv[i], "--rounds") == 0)
            rounds = std::atoi(argv[++i]);
    }
    const QString pictures = picturesFolder();
    std::printf("a held key: %d presses %d ms apart, %dx%d baseline JPEGs, %d rounds, platform %s\n", presses,
                interval, kPictureSize.width(), kPictureSize.height(), rounds,
                qPrintable(QGuiApplication::platformName()));
    for (const bool thumbnails : {true, false}) {
        for (const bool main : {true, false}) {
            Figures ours, rival;
            // In turns, so that neither has the warmer caches.
            for (int round = 0; round < rounds; ++round) {
                rival.add(main ? mainWindow(pictures, thumbnails, false, presses, interval)
                               : fullView(pictures, thumbnails, false, presses, interval));
                ours.add(main ? mainWindow(pictures, thumbnails, true, presses, interval)
                              : fullView(pictures, thumbnails, true, presses, interval));
            }
            std::printf("%s, %s:\n", main ? "main window preview (Down)" : "full view 1920x1080 (Right)",
                        thumbnails ? "files with an EXIF thumbnail" : "files without an embedded preview");
            ours.print("quick while skimming (ours)", presses);
            rival.print("each press in full (rival)", presses);
            std::fflush(stdout);
        }
    }
    return 0;
}
