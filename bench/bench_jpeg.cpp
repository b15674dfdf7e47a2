// The stretched preview of large camera JPEGs, against the two obvious ways to get the same
// picture into the box, side by side on the same files:
//   Preview/...        TfmMain::FileListBoxClick until Image1 holds the picture stretched to the box
//   QtScaled/...       QImageReader with setScaledSize (Qt's own plugin also scales inside libjpeg)
//   FullThenScale/...  a full-size libjpeg-turbo decode, then the same smooth scaling to the box
// and, on a camera-like file (EXIF block with a 160 x 107 thumbnail, an MPF preview of 1920 x 1280
// after the primary picture), the picture loader against the plain DCT-scaled decode of the file:
//   DctScaled/...        decodeJpeg from the file at the smallest scale that covers the box (rival)
//   LoadPicture/...      pictures::loadPicture for the box (read whole, EXIF, decode, turn upright)
//   EmbeddedPreview/...  pictures::loadEmbeddedPreview for the box (the MPF preview, reduced)
//   EmbeddedThumbnail/.. pictures::loadEmbeddedPreview for a box the EXIF thumbnail covers
// Then, each in a fresh process, the peak extra memory (VmHWM growth) of one of each.
//
// Usage: bench_jpeg [benchmark flags]; bench_jpeg --memory MODE FILE is the child that measures.

#include "anigif/Anigif.h"
#include "app/main.h"
#include "pictures/jpegimage.h"
#include "pictures/pictureloader.h"
#include "platform/filelist.h"
#include "platform/pictureview.h"
#include "tests/pictures/jpegsegments.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QImageWriter>
#include <QPainter>
#include <QProcess>
#include <QScrollArea>
#include <QTemporaryDir>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <string>

namespace {

// The box the stretched preview fills (ScrollBox1's client area).
QSize gBox;

struct Photo {
    const char* name;
    bool progressive;
};
constexpr Photo kPhotos[] = {{"baseline", false}, {"progressive", true}};

QString gFolder;
QString fileOf(int index) {
    return gFolder + "/" + kPhotos[index].name + ".jpg";
}

// A camera-like 6000 x 4000 picture: smooth gradients and shapes with sensor-like noise, so that
// the file is about as large and slow to decode as a real photo.
QImage cameraLike(int width, int height) {
    QImage image(width, height, QImage::Format_RGB32);
    std::vector<int> across(width), down(height);
    for (int x = 0; x < width; ++x)
        across[x] = int(60 * std::sin(x / 310.0) + 40 * std::sin(x / 37.0));
    for (int y = 0; y < height; ++y)
        down[y] = int(50 * std::cos(y / 270.0) + 30 * std::sin(y / 53.0));
    std::uint32_t seed = 12345;
    for (int y = 0; y < height; ++y) {
        auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < width; ++x) {
            seed ^= seed << 13;
            seed ^= seed >> 17;
            seed ^= seed << 5;
            // Sensor noise: mostly in brightness, a little in colour.
            const int noise = int(seed % 25) - 12;
            const int tint = int((seed >> 8) % 7) - 3;
            const int base = 120 + across[x] + down[y] + noise;
            row[x] = qRgb(std::clamp(base + tint + x / 100, 0, 255), std::clamp(base + y / 60, 0, 255),
                          std::clamp(200 - base / 3 + noise - tint, 0, 255));
        }
    }
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    for (int i = 0; i < 40; ++i) {
        painter.setBrush(QColor::fromHsv((i * 37) % 360, 120 + i % 100, 90 + (i * 13) % 150, 160));
        painter.setPen(Qt::NoPen);
        painter.drawEllipse(QPoint((i * 997) % width, (i * 613) % height), 100 + (i * 71) % 600,
                            80 + (i * 53) % 400);
    }
    return image;
}

// The camera-like file, by its EXIF orientation (1, 6).
QString cameraFileOf(int orientation) {
    return gFolder + QStringLiteral("/camera-%1.jpg").arg(orientation);
}

QByteArray encode(const QImage& image, int quality) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "jpg");
    writer.setQuality(quality);
    if (!writer.write(image)) {
        std::fprintf(stderr, "cannot encode a JPEG\n");
        std::exit(1);
    }
    return bytes;
}

void makePhotos() {
    const QImage picture = cameraLike(6000, 4000);
    for (int i = 0; i < 2; ++i) {
        QImageWriter writer(fileOf(i), "jpg");
        writer.setQuality(92);
        writer.setProgressiveScanWrite(kPhotos[i].progressive);
        if (!writer.write(picture)) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(fileOf(i)));
            std::exit(1);
        }
    }
    // What a camera writes: the primary picture, a small EXIF thumbnail and a larger MPF preview.
    QFile baseline(fileOf(0));
    if (!baseline.open(QIODevice::ReadOnly))
        std::exit(1);
    const QByteArray primary = baseline.readAll();
    const QByteArray thumbnail =
        encode(picture.scaled(160, 107, Qt::IgnoreAspectRatio, Qt::SmoothTransformation), 85);
    const QByteArray preview =
        encode(picture.scaled(1920, 1280, Qt::IgnoreAspectRatio, Qt::SmoothTransformation), 85);
    for (int orientation : {1, 6}) {
        QFile camera(cameraFileOf(orientation));
        if (!camera.open(QIODevice::WriteOnly) ||
            camera.write(quillo::test::withMpfPreview(primary, preview, 0x010002,
                                                      quillo::test::exifPayload(orientation, thumbnail))) < 0)
            std::exit(1);
    }
}

// One main window looking at the photo folder, as the user has it.
struct Window {
    Window() {
        window.show();
        window.FileListBox->setDirectory(gFolder);
        QCoreApplication::processEvents();
        gBox = window.ScrollBox1->viewport()->size();
    }
    void preview(int index) {
        window.FileListBox->setItemIndex(
            int(window.FileListBox->Items().indexOf(QFileInfo(fileOf(index)).fileName())));
        window.FileListBoxClick();
        QCoreApplication::processEvents(); // the deferred decode and the stretched copy
    }
    quillo::TfmMain window;
};
std::unique_ptr<Window> gWindow;

void BM_Preview(benchmark::State& state) {
    const int index = int(state.range(0));
    for (auto _ : state) {
        gWindow->preview(index);
        benchmark::DoNotOptimize(gWindow->window.Image1->stretchedPicture().constBits());
    }
    const QSize decoded = gWindow->window.Image1->picture().size();
    state.SetLabel(QStringLiteral("%1, decoded %2x%3")
                       .arg(kPhotos[index].name)
                       .arg(decoded.width())
                       .arg(decoded.height())
                       .toStdString());
}

void BM_QtScaled(benchmark::State& state) {
    const int index = int(state.range(0));
    for (auto _ : state) {
        QImageReader reader(fileOf(index));
        reader.setScaledSize(gBox);
        const QImage image = reader.read();
        benchmark::DoNotOptimize(image.constBits());
    }
    state.SetLabel(kPhotos[index].name);
}

void BM_FullThenScale(benchmark::State& state) {
    const int index = int(state.range(0));
    for (auto _ : state) {
        const QImage full = quillo::pictures::decodeJpeg(fileOf(index));
        const QImage image = full.scaled(gBox, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        benchmark::DoNotOptimize(image.constBits());
    }
    state.SetLabel(kPhotos[index].name);
}

BENCHMARK(BM_Preview)->DenseRange(0, 1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_QtScaled)->DenseRange(0, 1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FullThenScale)->DenseRange(0, 1)->Unit(benchmark::kMillisecond);

std::string sizeLabel(int orientation, QSize size) {
    return QStringLiteral("orientation %1, %2x%3")
        .arg(orientation)
        .arg(size.width())
        .arg(size.height())
        .toStdString();
}

void BM_DctScaled(benchmark::State& state) {
    const int orientation = int(state.range(0));
    QSize size;
    for (auto _ : state) {
        const QImage image = quillo::pictures::decodeJpeg(cameraFileOf(orientation), {gBox});
        size = image.size();
        benchmark::DoNotOptimize(image.constBits());
    }
    state.SetLabel(sizeLabel(orientation, size));
}

void BM_LoadPicture(benchmark::State& state) {
    const int orientation = int(state.range(0));
    QSize size;
    for (auto _ : state) {
        const quillo::pictures::LoadedPicture picture =
            quillo::pictures::loadPicture(cameraFileOf(orientation), {gBox});
        size = picture.image.size();
        benchmark::DoNotOptimize(picture.image.constBits());
    }
    state.SetLabel(sizeLabel(orientation, size));
}

void embeddedPreview(benchmark::State& state, QSize atLeast) {
    const int orientation = int(state.range(0));
    QSize size;
    for (auto _ : state) {
        const std::optional<quillo::pictures::LoadedPicture> preview =
            quillo::pictures::loadEmbeddedPreview(cameraFileOf(orientation), {atLeast});
        if (!preview) {
            state.SkipWithError("no embedded preview");
            return;
        }
        size = preview->image.size();
        benchmark::DoNotOptimize(preview->image.constBits());
    }
    state.SetLabel(sizeLabel(orientation, size));
}

void BM_EmbeddedPreview(benchmark::State& state) {
    embeddedPreview(state, gBox);
}

void BM_EmbeddedThumbnail(benchmark::State& state) {
    embeddedPreview(state, QSize(100, 60));
}

BENCHMARK(BM_DctScaled)->Arg(1)->Arg(6)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadPicture)->Arg(1)->Arg(6)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EmbeddedPreview)->Arg(1)->Arg(6)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EmbeddedThumbnail)->Arg(1)->Arg(6)->Unit(benchmark::kMillisecond);

long statusKiB(const char* field) {
    QFile status("/proc/self/status");
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith(field))
            return line.mid(int(std::strlen(field))).trimmed().split(' ').value(0).toLong();
    return -1;
}

// The child: everything set up and warmed on a small JPEG, then the peak reset and one preview.
int measureMemory(const QString& mode, const QString& file) {
    gFolder = QFileInfo(file).absolutePath();
    Window window;
    {
        QImage small(64, 48, QImage::Format_RGB32);
        small.fill(Qt::gray);
        const QString warm = gFolder + "/warm.jpg";
        small.save(warm, "jpg");
        QImageReader(warm).read();
        quillo::pictures::decodeJpeg(warm);
        QFile::remove(warm);
    }
    QFile clear("/proc/self/clear_refs");
    if (!clear.open(QIODevice::WriteOnly) || clear.write("5") != 1)
        return 2;
    clear.close();
    const long before = statusKiB("VmRSS:");
    if (mode == "preview") {
        window.window.FileListBox->setItemIndex(
            int(window.window.FileListBox->Items().indexOf(QFileInfo(file).fileName())));
        window.window.FileListBoxClick();
        QCoreApplication::processEvents();
    } else if (mode == "qt") {
        QImageReader reader(file);
        reader.setScaledSize(gBox);
        benchmark::DoNotOptimize(reader.read().constBits());
    } else {
        const QImage full = quillo::pictures::decodeJpeg(file);
        benchmark::DoNotOptimize(
            full.scaled(gBox, Qt::IgnoreAspectRatio, Qt::SmoothTransformation).constBits());
    }
    std::printf("%ld\n", statusKiB("VmHWM:") - before);
    return 0;
}

// The program's own file, resolved at start: the window changes the current folder, after which a
// relative argv[0] names nothing.
QString gSelf;

void reportMemory() {
    std::printf(
        "\nPeak extra memory of one stretched preview of a 24 MP JPEG (fresh process, VmHWM growth):\n");
    const struct {
        const char* mode;
        const char* what;
    } modes[] = {{"preview", "Preview (FileListBoxClick)"},
                 {"qt", "QImageReader + setScaledSize"},
                 {"full", "full decode + scaling"}};
    for (int i = 0; i < 2; ++i) {
        for (const auto& mode : modes) {
            QProcess child;
            child.start(gSelf, {"--memory", mode.mode, fileOf(i)});
            const bool finished = child.waitForFinished(120000);
            const QByteArray out = child.readAllStandardOutput().trimmed();
            bool number = false;
            const double kib = out.toDouble(&number);
            if (!finished || child.exitStatus() != QProcess::NormalExit || child.exitCode() != 0 || !number) {
                std::printf("  %-12s %-30s  failed: %s\n", kPhotos[i].name, mode.what,
                            qPrintable(child.errorString()));
                continue;
            }
            std::printf("  %-12s %-30s %8.1f MiB\n", kPhotos[i].name, mode.what, kib / 1024.0);
        }
    }
}

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QTemporaryDir config;
    qputenv("XDG_CONFIG_HOME", config.path().toLocal8Bit()); // never the user's own store
    QApplication app(argc, argv);
    gSelf = QCoreApplication::applicationFilePath();
    if (argc == 4 && std::strcmp(argv[1], "--memory") == 0)
        return measureMemory(argv[2], argv[3]);

    QTemporaryDir folder;
    gFolder = folder.path();
    makePhotos();
    for (int i = 0; i < 2; ++i)
        std::printf("%s: %s, %.1f MB\n", kPhotos[i].name, qPrintable(fileOf(i)),
                    QFileInfo(fileOf(i)).size() / 1e6);
    gWindow = std::make_unique<Window>();
    std::printf("box %dx%d\n", gBox.width(), gBox.height());

    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    gWindow.reset();
    reportMemory();
    return 0;
}
