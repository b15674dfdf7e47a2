// Bursts, each beside its rival in the same run, on 24-megapixel camera JPEGs made here:
//   score / decode    analysis::sharpnessScore on the half-size decode, against that decode
//                     (pictures::decodeJpeg at DCT scale 1/2); the score may cost at most 15 %;
//                     and the brightness-only decode the command scores, against the colour one
//   --bursts / djpeg  `quillo --bursts FOLDER` over the folder, against `djpeg -scale 1/2` of
//                     every file of it, as many at once as there are cores; at most 1.3 times
//   grouping / sort   analysis::groupBursts over 100,000 pictures of three cameras, against a
//                     plain sort of their capture times (the least any grouping must do)
// Prints the medians. Usage: bench_bursts [FILES [FOLDER [CORES]]]: 24 files by default, made in
// a temporary folder, or in FOLDER, which is kept (and reused) for a profiler; with CORES both
// rivals run on the first CORES cores only (taskset), so that a busy machine weighs on both alike.

#include "analysis/bursts.h"
#include "analysis/sharpness.h"
#include "pictures/jpegimage.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QPainter>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <exiv2/exiv2.hpp>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

// A 6000 x 4000 frame with the detail and the noise of a real one, so that its JPEG has a camera
// file's size (the decode's cost follows it).
QImage cameraFrame() {
    QImage image(6000, 4000, QImage::Format_RGB32);
    std::mt19937 random(5);
    for (int y = 0; y < image.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            const int n = int(random() % 24) - 12;
            line[x] = qRgb(std::clamp(80 + x / 60 + n, 0, 255), std::clamp(120 + y / 50 + n, 0, 255),
                           std::clamp(160 - x / 70 + n, 0, 255));
        }
    }
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    for (int i = 0; i < 400; ++i) {
        painter.setBrush(QColor(int(random() % 256), int(random() % 256), int(random() % 256), 160));
        painter.drawEllipse(int(random() % 6000), int(random() % 4000), int(random() % 900),
                            int(random() % 700));
    }
    return image;
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

double secondsOf(const std::function<void()>& work) {
    QElapsedTimer timer;
    timer.start();
    work();
    return double(timer.nsecsElapsed()) / 1e9;
}

void runAll(const QStringList& pinned, const QString& program, const std::vector<QStringList>& runs,
            int atOnce) {
    std::vector<std::unique_ptr<QProcess>> running;
    std::size_t next = 0;
    while (next < runs.size() || !running.empty()) {
        while (next < runs.size() && int(running.size()) < atOnce) {
            auto process = std::make_unique<QProcess>();
            process->setStandardOutputFile(QProcess::nullDevice());
            process->start(QStringLiteral("taskset"), pinned + QStringList{program} + runs[next++]);
            running.push_back(std::move(process));
        }
        running.front()->waitForFinished(-1);
        running.erase(running.begin());
    }
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const int files = argc > 1 ? std::max(1, atoi(argv[1])) : 24;
    const int cores = argc > 3 ? std::max(1, atoi(argv[3])) : QThread::idealThreadCount();
    // Both rivals on the same cores.
    const QStringList pinned = {QStringLiteral("-c"), QStringLiteral("0-%1").arg(cores - 1)};
    QTemporaryDir temporary;
    const QDir folder(argc > 2 ? QString::fromLocal8Bit(argv[2]) : temporary.path());
    QDir().mkpath(folder.path());

    std::printf("making %d camera JPEGs of 6000 x 4000 ...\n", files);
    const QString first = folder.filePath(QStringLiteral("IMG_0000.JPG"));
    if (!QFileInfo::exists(first))
        cameraFrame().save(first, "JPEG", 92);
    for (int i = 0; i < files; ++i) {
        const QString path = folder.filePath(QStringLiteral("IMG_%1.JPG").arg(i, 4, 10, QLatin1Char('0')));
        if (i > 0) {
            QFile::remove(path);
            QFile::copy(first, path);
        }
        auto image = Exiv2::ImageFactory::open(QFile::encodeName(path).toStdString());
        Exiv2::ExifData exif;
        exif["Exif.Image.Make"] = "Canon";
        exif["Exif.Image.Model"] = "Canon EOS R5";
        exif["Exif.Photo.DateTimeOriginal"] = "2024:05:01 12:00:00";
        exif["Exif.Photo.SubSecTimeOriginal"] = std::to_string(100 + i * 30);
        image->setExifData(exif);
        image->writeMetadata();
    }
    std::printf("file size %.1f MB, %d cores\n", double(QFileInfo(first).size()) / 1e6, cores);

    // The score against the decode it is computed from.
    quillo::pictures::JpegDecodeOptions half;
    half.atLeast = QSize(3000, 2000);
    std::vector<double> decodeTimes;
    std::vector<double> scoreTimes;
    double score = 0;
    for (int run = 0; run < 9; ++run) {
        QImage decoded;
        decodeTimes.push_back(secondsOf([&] { decoded = quillo::pictures::decodeJpeg(first, half); }));
        scoreTimes.push_back(secondsOf([&] { score = quillo::analysis::sharpnessScore(decoded); }));
    }
    const double decode = median(decodeTimes);
    const double scoring = median(scoreTimes);
    std::printf("half-size decode %.1f ms, score %.1f ms (%.1f %% of the decode; score %.2f)\n", decode * 1e3,
                scoring * 1e3, 100 * scoring / decode, score);
    quillo::pictures::JpegDecodeOptions halfGrey = half;
    halfGrey.colours = quillo::pictures::JpegColours::Grey8;
    std::vector<double> greyTimes;
    std::vector<double> greyScoreTimes;
    double greyScore = 0;
    for (int run = 0; run < 9; ++run) {
        QImage decoded;
        greyTimes.push_back(secondsOf([&] { decoded = quillo::pictures::decodeJpeg(first, halfGrey); }));
        greyScoreTimes.push_back(secondsOf([&] { greyScore = quillo::analysis::sharpnessScore(decoded); }));
    }
    std::printf(
        "half-size brightness-only decode %.1f ms (%.0f %% of the colour one), score %.1f ms (score %.2f)\n",
        median(greyTimes) * 1e3, 100 * median(greyTimes) / decode, median(greyScoreTimes) * 1e3, greyScore);

    // The grouping of a large folder against sorting its times.
    std::vector<quillo::analysis::BurstInput> inputs;
    std::mt19937 random(3);
    qint64 clock = 1'700'000'000'000;
    for (int i = 0; i < 100'000; ++i) {
        clock += random() % 4 == 0 ? 5000 + random() % 60000 : 100 + random() % 400;
        inputs.push_back({QStringLiteral("camera %1").arg(random() % 3), clock});
    }
    std::vector<double> groupTimes;
    std::vector<double> sortTimes;
    int bursts = 0;
    for (int run = 0; run < 9; ++run) {
        groupTimes.push_back(
            secondsOf([&] { bursts = quillo::analysis::groupBursts(inputs, 1.0).burstCount; }));
        sortTimes.push_back(secondsOf([&] {
            std::vector<qint64> times;
            times.reserve(inputs.size());
            for (const auto& input : inputs)
                times.push_back(*input.takenMs);
            std::sort(times.begin(), times.end());
        }));
    }
    std::printf("grouping 100,000 pictures %.1f ms (%d bursts), sorting their times %.1f ms\n",
                median(groupTimes) * 1e3, bursts, median(sortTimes) * 1e3);

    // The whole command against djpeg at half scale, the same cores busy.
    QStringList names = QDir(folder.path()).entryList({QStringLiteral("*.JPG")}, QDir::Files, QDir::Name);
    std::vector<QStringList> djpegRuns;
    for (const QString& name : names)
        djpegRuns.push_back({QStringLiteral("-scale"), QStringLiteral("1/2"), QStringLiteral("-outfile"),
                             QProcess::nullDevice(), folder.filePath(name)});
    std::vector<double> oursTimes;
    std::vector<double> djpegTimes;
    for (int run = 0; run < 5; ++run) {
        djpegTimes.push_back(secondsOf([&] { runAll(pinned, QStringLiteral("djpeg"), djpegRuns, cores); }));
        oursTimes.push_back(secondsOf([&] {
            runAll(pinned, QStringLiteral(QUILLO_BINARY), {{QStringLiteral("--bursts"), folder.path()}}, 1);
        }));
    }
    const double ours = median(oursTimes);
    const double rival = median(djpegTimes);
    std::printf("quillo --bursts %.0f ms, djpeg -scale 1/2 x %d on %d at once %.0f ms: %.2f times\n",
                ours * 1e3, files, cores, rival * 1e3, ours / rival);
    return 0;
}
