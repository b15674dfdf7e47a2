// The preview as the user meets it, end to end in a real window under X (run it with
// xvfb-run -a -s "-screen 0 1280x1024x24"): the main window over a folder of 24-megapixel baseline
// JPEGs, each with an EXIF thumbnail and a colour code in its top left quarter. A second thread
// sends keys to the window over its own X connection, one a second, and times each from the key
// to the next picture painted, twice over: by the program's own time stamp (the preview's paint
// hook) and by a probe that reads the preview's pixels back from the X server.
//   (a) a move (key 1) brings up the next file: decode-ahead on, against the same run with it off;
//   (b) End jumps to a file not decoded ahead: the embedded preview first, against no preview;
//   (e) the cache's peak against its budget, with Stretch on and off.
// The pictures are made once and kept in $QUILLO_BENCH_PICTURES (default
// /tmp/quillo-bench-24mp); each run links them into a fresh folder, so moves cost no copying.
#include "app/main.h"
#include "bench/xprobe.h"
#include "pipeline/pipeline.h"
#include "platform/filelist.h"
#include "platform/pictureview.h"
#include "store/layout.h"
#include "store/reginifile.h"
#include "tests/pictures/jpegsegments.h"

#include <QApplication>
#include <QBuffer>
#include <QCheckBox>
#include <QColor>
#include <QDir>
#include <QFile>
#include <QImageWriter>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kFiles = 30;
constexpr QSize kPictureSize(6000, 4000);
// Where the colour code is read, in the preview's coordinates (inside the code's quarter both
// stretched and at natural size).
constexpr QPoint kProbe(20, 20);

double ms(Clock::duration d) {
    return std::chrono::duration<double, std::milli>(d).count();
}

QRgb codeOf(int i) {
    return QColor::fromHsv(i * 360 / kFiles, 255, 255).rgb();
}

int distance(QRgb a, QRgb b) {
    return std::abs(qRed(a) - qRed(b)) + std::abs(qGreen(a) - qGreen(b)) + std::abs(qBlue(a) - qBlue(b));
}

// The file whose colour code this is, or -1.
int codeIndex(QRgb colour) {
    int best = -1, bestDistance = 60;
    for (int i = 0; i < kFiles; ++i)
        if (const int d = distance(colour, codeOf(i)); d < bestDistance) {
            best = i;
            bestDistance = d;
        }
    return best;
}

QString pictureName(int i) {
    return QStringLiteral("IMG_%1.JPG").arg(i, 4, 10, QLatin1Char('0'));
}

QByteArray jpegBytes(const QImage& image, int quality) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "jpeg");
    writer.setQuality(quality);
    writer.write(image);
    return bytes;
}

// A camera-like picture: gradients with grain (so it compresses like a photo), its colour code in
// the top left quarter, and an EXIF thumbnail of itself.
void makePicture(const QString& path, int i) {
    QImage image(kPictureSize, QImage::Format_RGB32);
    std::uint32_t seed = 2463534242u + std::uint32_t(i) * 7919u;
    const QRgb code = codeOf(i);
    for (int y = 0; y < image.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            if (x < image.width() / 4 && y < image.height() / 4) {
                line[x] = code;
                continue;
            }
            seed ^= seed << 13;
            seed ^= seed >> 17;
            seed ^= seed << 5;
            const int grain = int(seed & 15) - 8;
            const int r = std::clamp(((x / 24 + i * 7) & 255) + grain, 0, 255);
            const int g = std::clamp(((y / 16) & 255) + grain, 0, 255);
            const int b = std::clamp((((x + y) / 40 + 60) & 255) + grain, 0, 255);
            line[x] = qRgb(r, g, b);
        }
    }
    const QByteArray primary = jpegBytes(image, 90);
    const QByteArray thumbnail =
        jpegBytes(image.scaled(160, 107, Qt::IgnoreAspectRatio, Qt::SmoothTransformation), 85);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(quillo::test::withExif(primary, 1, thumbnail)) < 0)
        std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
}

QString picturesFolder() {
    const QString folder = qEnvironmentVariableIsEmpty("QUILLO_BENCH_PICTURES")
                               ? QStringLiteral("/tmp/quillo-bench-24mp")
                               : qEnvironmentVariable("QUILLO_BENCH_PICTURES");
    QDir().mkpath(folder);
    std::vector<std::thread> makers;
    std::atomic<int> next = 0;
    for (int t = 0; t < 6; ++t)
        makers.emplace_back([&] {
            for (int i = next++; i < kFiles; i = next++)
                if (!QFile::exists(folder + '/' + pictureName(i)))
                    makePicture(folder + '/' + pictureName(i), i);
        });
    for (std::thread& maker : makers)
        maker.join();
    return folder;
}

struct Stats {
    std::vector<double> values;
    int missed = 0;
    double percentile(double p) const {
        if (values.empty())
            return NAN;
        std::vector<double> v = values;
        std::sort(v.begin(), v.end());
        const auto at = std::size_t(std::ceil(p * double(v.size()))) - 1;
        return v[std::min(at, v.size() - 1)];
    }
    void print(const char* what) const {
        std::printf("  %-46s median %6.1f ms  p95 %6.1f ms  max %6.1f ms  (%zu keys%s)\n", what,
                    percentile(0.5), percentile(0.95),
                    values.empty() ? NAN : *std::max_element(values.begin(), values.end()), values.size(),
                    missed ? ", some missed" : "");
    }
};

// The main window as the benchmark drives it; every call runs on the GUI thread.
class Session {
public:
    Session(const QString& pictures, const QString& root) {
        src = root + "/src";
        dst = root + "/dst";
        QDir().mkpath(src);
        QDir().mkpath(dst);
        for (int i = 0; i < kFiles; ++i)
            ::link(QFile::encodeName(pictures + '/' + pictureName(i)).constData(),
                   QFile::encodeName(src + '/' + pictureName(i)).constData());
        onGui([&] {
            QDir::setCurrent(src);
            form = new quillo::TfmMain;
            form->show();
            form->Image1->setPaintedHook([this](const QImage& drawn) {
                const QPoint at = kProbe;
                const QRgb colour = drawn.valid(at) ? drawn.pixel(at) : 0;
                std::lock_guard lock(mutex);
                paints.push_back({Clock::now(), colour});
            });
            QObject::connect(&form->previewPipeline(), &quillo::pipeline::Pipeline::delivered, form,
                             [this](const quillo::pipeline::Delivery& delivery) {
                                 std::lock_guard lock(mutex);
                                 deliveries.push_back({Clock::now(), delivery.kind});
                             });
        });
        waitIdle();
        onGui([&] {
            window = form->winId();
            // The picture's own corner: with Stretch on it is fitted with its proportions, centred
            // in the box, so its top-left corner is not the box's.
            const QPoint corner =
                form->StretchCheck->isChecked() ? form->Image1->stretchedRect().topLeft() : QPoint();
            probe = form->Image1->mapTo(form, corner + kProbe);
            form->activateWindow();
            form->FileListBox->setFocus();
        });
    }
    ~Session() {
        onGui([&] { delete form; });
    }

    static void onGui(const std::function<void()>& work) {
        QMetaObject::invokeMethod(qApp, work, Qt::BlockingQueuedConnection);
    }
    void waitIdle() {
        for (;;) {
            bool busy = true;
            onGui([&] { busy = form->previewPending() || form->FileListBox->updating(); });
            if (!busy)
                return;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    }
    void select(int row) {
        onGui([&] {
            form->FileListBox->setItemIndex(row);
            form->ShowPreview();
        });
        waitIdle();
    }

    struct Timing {
        double paint = NAN; // the program's own time stamp of the first paint showing the file
        double probe = NAN; // the X server showing its colour code
        double real = NAN;  // the paint after the real picture arrived (not the embedded preview)
    };
    // Sends the key and waits until file `expected` is on the screen, by both clocks.
    Timing press(quillo::bench::XProbe& x, const char* key, int expected) {
        {
            std::lock_guard lock(mutex);
            paints.clear();
            deliveries.clear();
        }
        const Clock::time_point t0 = Clock::now();
        x.key(window, key);
        Timing timing;
        while (Clock::now() - t0 < std::chrono::seconds(3) &&
               (std::isnan(timing.paint) || std::isnan(timing.probe) || std::isnan(timing.real))) {
            std::uint32_t seen = 0;
            if (std::isnan(timing.probe) && x.pixel(window, probe.x(), probe.y(), seen) &&
                codeIndex(QRgb(seen)) == expected)
                timing.probe = ms(Clock::now() - t0);
            {
                std::lock_guard lock(mutex);
                Clock::time_point realAt = Clock::time_point::max();
                for (const auto& [at, kind] : deliveries)
                    if (kind == quillo::pipeline::Delivery::Kind::Picture)
                        realAt = std::min(realAt, at);
                for (const auto& [at, colour] : paints) {
                    if (codeIndex(colour) != expected)
                        continue;
                    if (std::isnan(timing.paint))
                        timing.paint = ms(at - t0);
                    if (std::isnan(timing.real) && at >= realAt)
                        timing.real = ms(at - t0);
                }
            }
            std::this_thread::sleep_for(std::chrono::microseconds(250));
        }
        return timing;
    }

    quillo::TfmMain* form = nullptr;
    QString src, dst;
    unsigned long window = 0;
    QPoint probe;
    std::mutex mutex;
    std::vector<std::pair<Clock::time_point, QRgb>> paints;
    std::vector<std::pair<Clock::time_point, quillo::pipeline::Delivery::Kind>> deliveries;
};

void defineMoveDestination(const QString& folder) {
    const QString page = quillo::store::PageKeyOf(QStringLiteral("Default"));
    quillo::store::RegIniFile ini;
    ini.WriteString(page, quillo::store::ValueName(quillo::store::kButtom, 1), QStringLiteral("Keys"));
    ini.WriteString(page, quillo::store::ValueName(quillo::store::kDest, 1), folder + '/');
    ini.WriteString(page, quillo::store::ValueName(quillo::store::kName, 1), QStringLiteral("k"));
    ini.WriteInteger(page, quillo::store::ValueName(quillo::store::kDigit, 1), 4);
    ini.WriteInteger(page, quillo::store::ValueName(quillo::store::kAction, 1), 0);
}

void printMemory(const char* what, Session& session) {
    std::int64_t peak = 0, budget = 0;
    session.onGui([&] {
        peak = session.form->previewPipeline().peakCachedBytes();
        budget = session.form->previewPipeline().budget();
    });
    std::printf("  %-46s peak %8.2f MiB of a budget of %8.2f MiB (%.0f %%)\n", what, double(peak) / (1 << 20),
                double(budget) / (1 << 20), 100.0 * double(peak) / double(budget));
}

void run(const QString& pictures) {
    quillo::bench::XProbe x;
    if (!x.ok()) {
        std::fprintf(stderr, "no X display: run under xvfb-run -a -s \"-screen 0 1280x1024x24\"\n");
        return;
    }
    QTemporaryDir config(QDir::tempPath() + "/quillo-bench-config-XXXXXX");
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(config.path()));
    const int keys = qEnvironmentVariableIsEmpty("QUILLO_BENCH_KEYS")
                         ? 25
                         : qEnvironmentVariableIntValue("QUILLO_BENCH_KEYS");
    const auto pause = [] { std::this_thread::sleep_for(std::chrono::seconds(1)); };

    std::printf("(a) key press to the next picture painted, after a move, one key a second, %dx%d JPEGs\n",
                kPictureSize.width(), kPictureSize.height());
    Stats memoryRuns;
    for (const bool ahead : {true, false}) {
        QTemporaryDir root(QDir::tempPath() + "/quillo-bench-run-XXXXXX");
        Session session(pictures, root.path());
        defineMoveDestination(session.dst);
        Session::onGui([&] {
            session.form->AfficheBouton();
            session.form->previewPipeline().setDecodeAhead(ahead);
            // The real picture only: the embedded preview has its own measure, (b).
            session.form->previewPipeline().setEmbeddedFirst(false);
        });
        session.select(0);
        pause();
        Stats paint, probe, gap;
        for (int k = 0; k < std::min(keys, kFiles - 2); ++k) {
            const Session::Timing t = session.press(x, "1", k + 1);
            if (std::isnan(t.paint) || std::isnan(t.probe)) {
                ++paint.missed;
                ++probe.missed;
            } else {
                paint.values.push_back(t.paint);
                probe.values.push_back(t.probe);
                gap.values.push_back(t.probe - t.paint);
            }
            pause();
        }
        std::printf(" decode-ahead %s:\n", ahead ? "on (ours)" : "off (rival)");
        paint.print("program's paint time stamp");
        probe.print("pixel probe on the X server");
        gap.print("probe minus time stamp");
        if (ahead)
            printMemory("(e) cache, Stretch on, after the moves:", session);
    }

    std::printf("(b) End: a jump to a file not decoded ahead, files with an EXIF thumbnail\n");
    {
        QTemporaryDir root(QDir::tempPath() + "/quillo-bench-run-XXXXXX");
        Session session(pictures, root.path());
        Stats first[2], real[2];
        for (int trial = 0; trial < 16; ++trial) {
            const bool embedded = trial % 2 == 0;
            Session::onGui([&] {
                session.form->previewPipeline().clear();
                session.form->previewPipeline().setEmbeddedFirst(embedded);
            });
            session.select(0);
            pause();
            const Session::Timing t = session.press(x, "End", kFiles - 1);
            if (std::isnan(t.paint) || std::isnan(t.real)) {
                ++first[embedded].missed;
            } else {
                first[embedded].values.push_back(t.paint);
                real[embedded].values.push_back(t.real);
            }
        }
        std::printf(" embedded preview first (ours):\n");
        first[1].print("first picture in the box");
        real[1].print("the real picture");
        std::printf(" without the embedded preview (rival):\n");
        first[0].print("first picture in the box");

        // (e) at natural size: every picture decoded in full, the neighbours ahead.
        Session::onGui([&] {
            session.form->previewPipeline().clear();
            session.form->previewPipeline().setEmbeddedFirst(true);
            session.form->StretchCheck->click();
        });
        session.select(0);
        for (int k = 0; k < 6; ++k) {
            session.press(x, "Down", k + 1);
            session.waitIdle();
        }
        printMemory("(e) cache, Stretch off, 6 steps down:", session);
    }
}

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("DISPLAY")) {
        std::fprintf(stderr, "no X display: run under xvfb-run -a -s \"-screen 0 1280x1024x24\"\n");
        return 1;
    }
    qputenv("QT_QPA_PLATFORM", "xcb");
    QApplication app(argc, argv);
    app.setQuitOnLastWindowClosed(false); // the sessions' windows come and go
    app.setFont(quillo::mainFont());
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    const QString pictures = picturesFolder();
    std::thread driver([&] {
        run(pictures);
        QMetaObject::invokeMethod(
            qApp, [] { QCoreApplication::quit(); }, Qt::QueuedConnection);
    });
    const int result = app.exec();
    driver.join();
    return result;
}
