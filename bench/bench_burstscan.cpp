// The main window's burst scan over a folder of camera JPEGs made here (bursts of five, 0.2 s
// apart, every tenth picture alone), each beside its rival in the same run:
//   re-scan / fresh   after a send the list is grouped again: the scanner that saw the folder
//                     takes over the facts and scores of every unchanged file (a stat each),
//                     against a fresh scanner that reads every header again
//   scored / fresh    the same for the scores: the re-scan's pick marks are back with the
//                     grouping, against a fresh scanner and scorer decoding every member again
// Prints the medians. Usage: bench_burstscan [FILES [FOLDER]]: 2,000 files by default, made in a
// temporary folder, or in FOLDER, which is kept (and reused).

#include "app/bursts.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <exiv2/exiv2.hpp>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <random>
#include <vector>

using namespace quillo;

namespace {

void writeShot(const QString& path, const QImage& image, int index) {
    image.save(path, "JPEG", 90);
    auto file = Exiv2::ImageFactory::open(QFile::encodeName(path).toStdString());
    Exiv2::ExifData exif;
    exif["Exif.Image.Make"] = "Canon";
    exif["Exif.Image.Model"] = "EOS R5";
    // Bursts of five 200 ms apart, ten seconds between bursts; every tenth picture has no time.
    if (index % 10 != 9) {
        const int burst = index / 5, frame = index % 5;
        const int seconds = burst * 10 + frame / 5;
        exif["Exif.Photo.DateTimeOriginal"] = QStringLiteral("2024:05:01 %1:%2:%3")
                                                  .arg(10 + seconds / 3600, 2, 10, QLatin1Char('0'))
                                                  .arg(seconds / 60 % 60, 2, 10, QLatin1Char('0'))
                                                  .arg(seconds % 60, 2, 10, QLatin1Char('0'))
                                                  .toStdString();
        exif["Exif.Photo.SubSecTimeOriginal"] = QString::number(frame * 20).toStdString();
    }
    file->setExifData(exif);
    file->writeMetadata();
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// Scans and waits for the grouping (and, with a scorer, for every score); milliseconds.
double scanned(BurstScanner& scanner, const BurstScorer* scorer, const QString& folder,
               const QStringList& names) {
    QSignalSpy grouped(&scanner, &BurstScanner::grouped);
    QElapsedTimer clock;
    clock.start();
    scanner.scan(folder, names);
    if (!grouped.wait(600000))
        std::fprintf(stderr, "no grouping\n");
    while (scorer && scorer->busy())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    return double(clock.nsecsElapsed()) / 1e6;
}

int scoredCount(const BurstScanner& scanner) {
    int scored = 0;
    for (const QString& name : scanner.names())
        scored += scanner.scoreOf(name).has_value() ? 1 : 0;
    return scored;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList arguments = app.arguments();
    const int files = arguments.size() > 1 ? arguments[1].toInt() : 2000;
    std::unique_ptr<QTemporaryDir> temporary;
    QString folder;
    if (arguments.size() > 2) {
        folder = arguments[2];
        QDir().mkpath(folder);
    } else {
        temporary = std::make_unique<QTemporaryDir>();
        folder = temporary->path();
    }
    QStringList names;
    for (int i = 0; i < files; ++i)
        names << QStringLiteral("IMG_%1.JPG").arg(i, 5, 10, QLatin1Char('0'));
    if (!QFile::exists(QDir(folder).filePath(names.last()))) {
        std::printf("making %d camera JPEGs of 1600 x 1200 ...\n", files);
        QImage image(1600, 1200, QImage::Format_RGB32);
        std::mt19937 random(3);
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x) {
                const int v = 40 + int(random() % 180);
                image.setPixel(x, y, qRgb(v, (v + x / 4) % 256, (v + y / 3) % 256));
            }
        for (int i = 0; i < files; ++i)
            writeShot(QDir(folder).filePath(names[i]), image, i);
    }

    BurstScanner window;
    BurstScorer windowScores(window);
    scanned(window, &windowScores, folder, names);
    std::printf("%d pictures, %d bursts, %d scored\n", files, window.grouping().burstCount,
                scoredCount(window));
    const int scoredAtFirst = scoredCount(window);
    std::vector<double> rescan, freshGrouped, freshScored;
    QStringList after = names;
    for (int round = 0; round < 5; ++round) {
        // A send took one more picture away.
        after.removeAt(round * 7 + 1);
        rescan.push_back(scanned(window, nullptr, folder, after));
        if (scoredCount(window) < scoredAtFirst - 1 - round || windowScores.busy())
            std::fprintf(stderr, "the re-scan had to score again\n");
        BurstScanner fresh;
        freshGrouped.push_back(scanned(fresh, nullptr, folder, after));
        BurstScanner freshWithScores;
        BurstScorer scorer(freshWithScores);
        freshScored.push_back(scanned(freshWithScores, &scorer, folder, after));
    }
    std::printf(
        "re-scan after a send %.1f ms (picks included, %d scored), fresh scan %.1f ms: %.1f times faster\n",
        median(rescan), scoredCount(window), median(freshGrouped), median(freshGrouped) / median(rescan));
    std::printf("fresh scan with every burst scored again %.1f ms: %.1f times the re-scan\n",
                median(freshScored), median(freshScored) / median(rescan));
    return 0;
}
