// The file list on a folder of 100,000 pictures with the default mask: read, match, sort, fill
// and paint, against a plain C lister (readdir, fnmatch with FNM_CASEFOLD over the four
// patterns, case-insensitive sort) over the same folder in the same run.
#include "platform/filelist.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDir>
#include <QMap>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <fnmatch.h>
#include <strings.h>
#include <unistd.h>

namespace {

constexpr int kFiles = 100000;
const char* const kMask = "*.bmp;*.gif;*.jpg;*.jpeg";
const char* const kPatterns[] = {"*.bmp", "*.gif", "*.jpg", "*.jpeg"};

// Set once by main before the benchmarks run. Both benchmarks read it, so they list the same
// folder.
QString& folder() {
    static QString path;
    return path;
}

// Camera-like names in mixed case and order, every one a picture.
void makeFolder(const QString& path) {
    const char* const extensions[] = {".JPG", ".jpg", ".jpeg", ".gif", ".Bmp"};
    const QByteArray base = QFile::encodeName(path);
    char name[64];
    for (int i = 0; i < kFiles; ++i) {
        // 7919 shares no factor with kFiles, so each n from 0 to 99999 comes up exactly once, in
        // scattered order: 0, 7919, 15838 and so on. A repeated n would reopen an existing file
        // and leave the folder short of kFiles.
        const int n = int((i * 7919L) % kFiles);
        // For n = 7919, n % 3 is 2 and n % 5 is 4, which gives IMG_07919.Bmp.
        std::snprintf(name, sizeof name, "%s/%s_%05d%s", base.constData(), (n % 3) ? "IMG" : "dsc", n,
                      extensions[n % 5]);
        const int fd = open(name, O_CREAT | O_WRONLY, 0644);
        if (fd < 0) {
            std::perror(name);
            std::exit(1);
        }
        close(fd);
    }
}

void BM_FileListBox(benchmark::State& state) {
    quillo::platform::FileListBox list;
    list.resize(145, 128);
    list.setMask(kMask);
    list.show();
    QApplication::processEvents();
    for (auto _ : state) {
        list.setDirectory(folder());
        list.viewport()->repaint(); // shown: the visible rows painted
        benchmark::DoNotOptimize(list.count());
    }
    // A list that is short of files would have done less work, so its time must not count as a
    // result.
    if (list.count() != kFiles)
        state.SkipWithError("the list does not hold every file");
}

int compareNoCase(const void* a, const void* b) {
    // qsort passes pointers to the array's elements, which are themselves char*, hence the extra
    // dereference.
    return strcasecmp(*static_cast<char* const*>(a), *static_cast<char* const*>(b));
}

void BM_PlainC(benchmark::State& state) {
    const QByteArray path = QFile::encodeName(folder());
    size_t count = 0;
    for (auto _ : state) {
        DIR* dir = opendir(path.constData());
        std::vector<char*> names;
        while (const dirent* entry = readdir(dir)) {
            // The dot test also drops "." and ".." before any pattern is tried.
            if (entry->d_name[0] == '.' || entry->d_type != DT_REG)
                continue;
            for (const char* pattern : kPatterns)
                if (fnmatch(pattern, entry->d_name, FNM_CASEFOLD) == 0) {
                    // The entry's buffer may be overwritten by the next readdir, so the name is
                    // copied. The copies are freed inside the timed loop, and the break keeps a
                    // name from being listed twice.
                    names.push_back(strdup(entry->d_name));
                    break;
                }
        }
        closedir(dir);
        qsort(names.data(), names.size(), sizeof(char*), compareNoCase);
        count = names.size();
        benchmark::DoNotOptimize(names.data());
        for (char* name : names)
            free(name);
    }
    if (count != size_t(kFiles))
        state.SkipWithError("the C lister missed files");
}

BENCHMARK(BM_FileListBox)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_PlainC)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// Prints the ratio of the two after the usual table.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs)
            if (run.run_type == Run::RT_Iteration)
                times[QString::fromStdString(run.run_name.function_name)] = run.GetAdjustedRealTime();
        // The base class still has to be called, or the usual table would not be printed.
        ConsoleReporter::ReportRuns(runs);
    }
    QMap<QString, double> times;
};

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    // Lives until main returns, then removes the folder with all its files.
    QTemporaryDir dir(QDir::tempPath() + "/quillo-bench-list-XXXXXX");
    folder() = dir.path();
    std::fprintf(stderr, "making %d files in %s ...\n", kFiles, qPrintable(dir.path()));
    makeFolder(dir.path());

    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // A benchmark left out by a filter flag has no entry, so value() gives 0 and the ratio below
    // is not printed.
    const double ours = reporter.times.value("BM_FileListBox");
    const double rival = reporter.times.value("BM_PlainC");
    if (ours > 0 && rival > 0)
        std::printf("FileListBox / plain C lister: %.2f (target <= 1.5)\n", ours / rival);
    benchmark::Shutdown();
    return 0;
}
