// What a mark costs, beside its rivals in the same run:
//   Mark: writeMarks on a RAW file whose darktable sidecar holds a history stack, in a folder of
//         10,000 pictures with their sidecars (the folder listed, the sidecar read, merged, written
//         to a new file, flushed and renamed into place); the stars alternate so every call writes.
//   MarkSmallFolder: the same in a folder of three files.
//   PlainWrite: the same bytes written to a new file, flushed and renamed over, nothing else.
//   Exiv2Sidecar: exiv2's own path (ImageFactory::open on the sidecar, readMetadata, the rating
//         set, writeMetadata), which writes the file in place.
// And the folder scan, start to all marks known, for 10,000 JPEGs with darktable sidecars and the
// same 10,000 JPEGs without (each JPEG then looked into for embedded XMP). The files are made
// once, outside the timed part, and stay in the page cache.
#include "marks/markfiles.h"
#include "marks/scan.h"
#include "platform/exiv2gate.h"
#include "tests/marks/fixtures.h"

#include <benchmark/benchmark.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <exiv2/exiv2.hpp>

#include <cstdio>

#include <fcntl.h>
#include <unistd.h>

namespace {

using namespace quillo;

constexpr int kPictures = 10000;

struct Folders {
    QTemporaryDir root;
    QString marked;  // 10,000 RAW files with darktable sidecars
    QString withXmp; // 10,000 JPEGs, each with NAME.JPG.xmp
    QString plain;   // the same JPEGs, no sidecars
    QStringList withXmpPictures, plainPictures;
};

void write(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
}

Folders& folders() {
    static Folders* f = [] {
        auto* made = new Folders;
        const QString root = made->root.path() + "/";
        made->marked = root + "marked/";
        made->withXmp = root + "with/";
        made->plain = root + "plain/";
        for (const QString& folder : {made->marked, made->withXmp, made->plain})
            QDir().mkpath(folder);
        const QByteArray jpeg = test::marks::jpegWith();
        for (int i = 0; i < kPictures; ++i) {
            const QString name = QStringLiteral("IMG_%1").arg(i, 5, 10, QLatin1Char('0'));
            write(made->marked + name + ".CR2", "raw");
            write(made->marked + name + ".CR2.xmp", test::marks::darktableSidecar(i % 6, "1"));
            write(made->withXmp + name + ".JPG", jpeg);
            write(made->withXmp + name + ".JPG.xmp", test::marks::darktableSidecar(i % 6, i % 3 ? "" : "2"));
            write(made->plain + name + ".JPG", jpeg);
            made->withXmpPictures << made->withXmp + name + ".JPG";
            made->plainPictures << made->plain + name + ".JPG";
        }
        return made;
    }();
    return *f;
}

void Mark(benchmark::State& state) {
    const QString picture = folders().marked + "IMG_04242.CR2";
    int stars = 0;
    for (auto _ : state) {
        const auto outcome = marks::writeMarks(picture, marks::MarkChange::stars(stars++ % 5 + 1));
        benchmark::DoNotOptimize(outcome.files.size());
    }
}

// The same mark in a folder of three files: what the listing of a large folder adds.
void MarkSmallFolder(benchmark::State& state) {
    const QString folder = folders().root.path() + "/small/";
    QDir().mkpath(folder);
    write(folder + "IMG_0001.CR2", "raw");
    write(folder + "IMG_0001.CR2.xmp", test::marks::darktableSidecar(2, "1"));
    write(folder + "IMG_0002.CR2", "raw");
    int stars = 0;
    for (auto _ : state) {
        const auto outcome =
            marks::writeMarks(folder + "IMG_0001.CR2", marks::MarkChange::stars(stars++ % 5 + 1));
        benchmark::DoNotOptimize(outcome.files.size());
    }
}

void PlainWrite(benchmark::State& state) {
    const QString sidecar = folders().marked + "IMG_04243.CR2.xmp";
    QFile in(sidecar);
    in.open(QIODevice::ReadOnly);
    const QByteArray bytes = in.readAll();
    const QByteArray target = QFile::encodeName(sidecar);
    const QByteArray temp = QFile::encodeName(folders().marked + ".quillo-tmp-bench");
    for (auto _ : state) {
        const int fd = ::open(temp.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        if (::write(fd, bytes.constData(), size_t(bytes.size())) != bytes.size() || ::fsync(fd) != 0)
            state.SkipWithError("write failed");
        ::close(fd);
        ::rename(temp.constData(), target.constData());
    }
}

void Exiv2Sidecar(benchmark::State& state) {
    const std::string sidecar = QFile::encodeName(folders().marked + "IMG_04244.CR2.xmp").toStdString();
    int stars = 0;
    for (auto _ : state) {
        auto lock = platform::lockExiv2();
        auto image = Exiv2::ImageFactory::open(sidecar);
        image->readMetadata();
        image->xmpData()["Xmp.xmp.Rating"] = std::to_string(stars++ % 5 + 1);
        image->writeMetadata();
    }
}

void Scan(benchmark::State& state, bool sidecars) {
    const QStringList& pictures = sidecars ? folders().withXmpPictures : folders().plainPictures;
    qsizetype rated = 0;
    for (auto _ : state) {
        const marks::MarksByPath all = marks::allMarks(marks::scanMarks(pictures));
        rated = std::count_if(all.begin(), all.end(), [](const marks::Marks& m) { return m.rating != 0; });
    }
    state.counters["rated"] = double(rated);
}

void ScanWithSidecars(benchmark::State& state) {
    Scan(state, true);
}
void ScanWithout(benchmark::State& state) {
    Scan(state, false);
}

BENCHMARK(Mark)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(MarkSmallFolder)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(PlainWrite)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(Exiv2Sidecar)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(ScanWithSidecars)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3)->Repetitions(3);
BENCHMARK(ScanWithout)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3)->Repetitions(3);

} // namespace

BENCHMARK_MAIN();
