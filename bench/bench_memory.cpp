// The main window's peak memory (VmHWM) over a folder of four 16-bit PNGs of 14000 x 14000 pixels
// that compress to about 1.8 MB each (and, where no decoder can reduce, four 16-bit TIFFs of 7000 x
// 7000, 392 MB each in memory as read): the folder opened, its first picture shown, then two Down
// keys, each as soon as the picture before it is shown ("waited"), or as soon as the window has
// asked for it, while it still decodes ("quick"), until the last picture is shown and nothing
// decodes any more. Each run is a child process of its own, so that its peak is its own:
//   ours     the program as it is, its decode memory budget at the default
//   rival    the same program with the budget out of the way (2^62 bytes)
// with Stretch on (the default) and off. Runs offscreen, no display needed.
// The pictures are made once and kept in $QUILLO_BENCH_PNG16 (default /tmp/quillo-bench-png16)
// and beside it in a folder of the same name ending in -tiff.
#include "app/main.h"
#include "pipeline/pipeline.h"
#include "platform/filelist.h"
#include "platform/pictureview.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QImageWriter>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <zlib.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

namespace {

constexpr int kSide = 14000;
constexpr int kFiles = 4;

QString pictureName(int i) {
    return QStringLiteral("BIG_%1.PNG").arg(i);
}

void appendChunk(QByteArray& out, const char* type, const QByteArray& data) {
    const quint32 length = quint32(data.size());
    const char size[4] = {char(length >> 24), char(length >> 16), char(length >> 8), char(length)};
    out.append(size, 4);
    QByteArray typed(type, 4);
    typed += data;
    out += typed;
    const quint32 crc =
        quint32(crc32(0, reinterpret_cast<const Bytef*>(typed.constData()), uInt(typed.size())));
    const char sum[4] = {char(crc >> 24), char(crc >> 16), char(crc >> 8), char(crc)};
    out.append(sum, 4);
}

// A 16-bit RGB PNG written row by row (a QImage of it would take 1.5 GB): each row is the one
// above plus a small step ("Up" filter), which deflate packs to almost nothing.
bool writeBigPng(const QString& path, int index) {
    QByteArray file("\x89PNG\r\n\x1a\n", 8);
    QByteArray header(13, 0);
    for (int i = 0; i < 4; ++i) {
        header[i] = char(kSide >> (24 - 8 * i));
        header[4 + i] = char(kSide >> (24 - 8 * i));
    }
    header[8] = 16; // bits a channel
    header[9] = 2;  // RGB
    appendChunk(file, "IHDR", header);

    z_stream z{};
    deflateInit(&z, 9);
    QByteArray compressed;
    std::vector<unsigned char> row(1 + std::size_t(kSide) * 6);
    std::vector<unsigned char> out(1 << 20);
    for (int y = 0; y <= kSide; ++y) {
        const bool last = y == kSide;
        if (!last) {
            if (y == 0) {
                row[0] = 0; // no filter: the first row in full
                for (int x = 0; x < kSide; ++x) {
                    const quint16 r = quint16(x * 4), g = quint16(index * 12000), b = quint16(40000 - x);
                    const quint16 channels[3] = {r, g, b};
                    for (int c = 0; c < 3; ++c) {
                        row[1 + std::size_t(x) * 6 + c * 2] = quint8(channels[c] >> 8);
                        row[2 + std::size_t(x) * 6 + c * 2] = quint8(channels[c]);
                    }
                }
            } else if (y == 1) {
                row[0] = 2; // Up: each row the one above, plus one in the blue's low byte
                std::fill(row.begin() + 1, row.end(), 0);
                for (int x = 0; x < kSide; ++x)
                    row[6 + std::size_t(x) * 6] = 1;
            }
        }
        z.next_in = last ? nullptr : row.data();
        z.avail_in = last ? 0 : uInt(row.size());
        do {
            z.next_out = out.data();
            z.avail_out = uInt(out.size());
            deflate(&z, last ? Z_FINISH : Z_NO_FLUSH);
            compressed.append(reinterpret_cast<const char*>(out.data()), qsizetype(out.size() - z.avail_out));
        } while (z.avail_out == 0);
    }
    deflateEnd(&z);
    appendChunk(file, "IDAT", compressed);
    appendChunk(file, "IEND", {});
    QFile target(path + ".part");
    if (!target.open(QIODevice::WriteOnly) || target.write(file) != file.size())
        return false;
    target.close();
    return QFile::rename(path + ".part", path);
}

// A 16-bit TIFF, LZW-packed.
bool writeBigTiff(const QString& path, int index) {
    constexpr int side = 7000;
    QImage image(side, side, QImage::Format_RGBX64);
    if (image.isNull())
        return false;
    for (int y = 0; y < side; ++y) {
        auto* p = reinterpret_cast<quint16*>(image.scanLine(y));
        for (int x = 0; x < side; ++x) {
            p[4 * x] = quint16(x * 9);
            p[4 * x + 1] = quint16(y * 9);
            p[4 * x + 2] = quint16(index * 16000);
            p[4 * x + 3] = 0xFFFF;
        }
    }
    QImageWriter writer(path + ".part", "tiff");
    writer.setCompression(1);
    return writer.write(image) && QFile::rename(path + ".part", path);
}

QString tiffFolder(const QString& pngFolder) {
    const QString folder = pngFolder + QStringLiteral("-tiff");
    QDir().mkpath(folder);
    for (int i = 0; i < kFiles; ++i) {
        const QString path = folder + QStringLiteral("/SCAN_%1.TIF").arg(i);
        if (!QFile::exists(path) && !writeBigTiff(path, i))
            std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
    }
    return folder;
}

QString picturesFolder() {
    const QString folder = qEnvironmentVariableIsEmpty("QUILLO_BENCH_PNG16")
                               ? QDir::tempPath() + QStringLiteral("/quillo-bench-png16")
                               : qEnvironmentVariable("QUILLO_BENCH_PNG16");
    QDir().mkpath(folder);
    for (int i = 0; i < kFiles; ++i)
        if (!QFile::exists(folder + '/' + pictureName(i)) && !writeBigPng(folder + '/' + pictureName(i), i))
            std::fprintf(stderr, "cannot write %s\n", qPrintable(folder + '/' + pictureName(i)));
    return folder;
}

long statusKb(const char* field) {
    std::ifstream status("/proc/self/status");
    std::string line;
    const std::string prefix = std::string(field) + ":";
    while (std::getline(status, line))
        if (line.rfind(prefix, 0) == 0)
            return std::stol(line.substr(prefix.size()));
    return -1;
}

// The scenario in this process; prints "peak KB" on its last line.
int child(const QString& mode, bool stretch, const QString& folder, bool quick) {
    QTemporaryDir config(QDir::tempPath() + "/quillo-bench-config-XXXXXX");
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(config.path()));
    QDir::setCurrent(folder);
    auto* form = new quillo::TfmMain;
    if (mode == QLatin1String("rival"))
        form->previewPipeline().setDecodeMemory(std::int64_t(1) << 62);
    form->show();
    if (!stretch)
        form->StretchCheck->click();
    int pictures = 0;
    QString last;
    QObject::connect(&form->previewPipeline(), &quillo::pipeline::Pipeline::delivered, form,
                     [&](const quillo::pipeline::Delivery& delivery) {
                         if (delivery.kind != quillo::pipeline::Delivery::Kind::Preview) {
                             ++pictures;
                             last = delivery.kind == quillo::pipeline::Delivery::Kind::Error
                                        ? delivery.message
                                        : QString();
                         }
                     });
    const auto shown = [&](int wanted) {
        return QTest::qWaitFor([&] { return pictures >= wanted; }, 600'000);
    };
    const auto settled = [&] { return QTest::qWaitFor([&] { return !form->previewPending(); }, 600'000); };
    if (!QTest::qWaitFor([&] { return !form->FileListBox->updating(); }, 60'000))
        std::fprintf(stderr, "the file list did not fill\n");
    form->FileListBox->setItemIndex(0);
    form->ShowPreview();
    if (!shown(1))
        std::fprintf(stderr, "the first picture did not come\n");
    for (int key = 0; key < 2; ++key) {
        QTest::keyClick(form->FileListBox, Qt::Key_Down);
        // Quick: the next key as soon as the preview has asked for the picture, while it (and
        // the pictures ahead) still decode.
        const bool next = quick ? QTest::qWaitFor(
                                      [&] {
                                          return form->previewPipeline().current().path ==
                                                 form->FileListBox->FilePath(key + 1);
                                      },
                                      60'000)
                                : shown(2 + key);
        if (!next)
            std::fprintf(stderr, "the picture after Down %d was not asked for or did not come\n", key + 1);
    }
    if (quick && !shown(2))
        std::fprintf(stderr, "the last picture did not come\n");
    if (!settled())
        std::fprintf(stderr, "the decodes did not end\n");
    if (!last.isEmpty())
        std::fprintf(stderr, "%s\n", qPrintable(last));
    std::printf("%ld\n", statusKb("VmHWM"));
    delete form;
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() >= 6 && args[1] == QLatin1String("--child"))
        return child(args[2], args[3] == QLatin1String("stretch"), args[4],
                     args[5] == QLatin1String("quick"));

    const QString pngs = picturesFolder();
    const QString tiffs = tiffFolder(pngs);
    std::printf(
        "peak memory (VmHWM) of the main window: the first of four pictures shown, then two Down keys\n");
    for (const auto& [folder, what] :
         {std::pair{pngs, "16-bit PNGs of 14000 x 14000"}, std::pair{tiffs, "16-bit TIFFs of 7000 x 7000"}}) {
        std::printf(" %s (%.1f MB a file)\n", what,
                    double(QDir(folder).entryInfoList(QDir::Files).value(0).size()) / 1e6);
        for (const auto& [stretch, keys] : {std::pair{"stretch", "waited"}, std::pair{"stretch", "quick"},
                                            std::pair{"natural", "waited"}, std::pair{"natural", "quick"}}) {
            for (const char* mode : {"ours", "rival"}) {
                QProcess run;
                run.setProcessChannelMode(QProcess::ForwardedErrorChannel);
                run.start(QCoreApplication::applicationFilePath(), {"--child", mode, stretch, folder, keys});
                run.waitForFinished(-1);
                const QList<QByteArray> lines = run.readAllStandardOutput().trimmed().split('\n');
                const double peak = lines.last().toDouble() / 1024.0;
                std::printf("  %-8s keys %-7s %-18s peak %8.0f MiB  (%.2f GiB)\n", stretch, keys,
                            std::strcmp(mode, "ours") == 0 ? "ours (budget)" : "rival (no budget)", peak,
                            peak / 1024.0);
                std::fflush(stdout);
            }
        }
    }
    return 0;
}
