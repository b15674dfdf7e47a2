// The batch "All in the same destination" through the main window, as a click on a destination
// button runs it (store reads, name search, the file operations, the list re-read; the window
// offscreen), against bare C loops over the same files in the same run:
//   moves within one file system       vs renameat2(RENAME_NOREPLACE)
//   moves across file systems          vs copy_file_range + fsync + unlink
//   copies                             vs copy_file_range
//   10,000 files into a folder that already holds 10,000 numbered files vs 1,000 into an empty one.
// And single sends (a digit key's action: store reads, name search, the move, the list re-read)
// into a folder that holds 100,000 numbered files vs into an empty one, with the free-name
// memory as it is after the first send, and with it cleared before each send (what the first
// send into a folder pays: one look at the whole folder).
// Times are per file. The ratios the design asks for are printed at the end.
#include "app/main.h"
#include "app/sorting.h"
#include "platform/filelist.h"
#include "platform/messages.h"
#include "store/layout.h"
#include "store/reginifile.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QPushButton>
#include <QTemporaryDir>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>

#include <cerrno>

#include <fcntl.h>
#include <sys/sendfile.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;
constexpr size_t kFileSize = 16 * 1024;

class QuietMessages : public quillo::platform::Messages {
public:
    void ShowMessage(const QString&) override {}
    bool ConfirmYesNo(const QString&) override { return true; }
    void ShowError(const QString& text) override { std::fprintf(stderr, "error: %s\n", qPrintable(text)); }
};

struct Places {
    QString disk;  // a folder on the build machine's temporary file system
    QString other; // one on another file system (/dev/shm), empty when there is none
};

Places& places() {
    static Places p;
    return p;
}

std::string path(const QString& folder, const char* format, int n) {
    char name[64];
    std::snprintf(name, sizeof name, format, n);
    return QFile::encodeName(folder).toStdString() + "/" + name;
}

void makeFiles(const QString& folder, const char* format, int first, int count, size_t size = kFileSize) {
    QDir().mkpath(folder);
    const std::string content(size, 'q');
    for (int i = first; i < first + count; ++i) {
        const std::string name = path(folder, format, i);
        const int fd = ::open(name.c_str(), O_CREAT | O_WRONLY | O_TRUNC, 0644);
        if (fd < 0 || (size > 0 && ::write(fd, content.data(), content.size()) != ssize_t(content.size()))) {
            std::perror(name.c_str());
            std::exit(1);
        }
        ::close(fd);
    }
}

void removeFolder(const QString& folder) {
    QDir(folder).removeRecursively();
}

// One main window for the whole run, as the user has it, with "All in the same destination".
std::unique_ptr<quillo::TfmMain> gForm;

quillo::TfmMain& form() {
    return *gForm;
}

void defineDestination(int n, const QString& folder, int action) {
    quillo::store::RegIniFile ini;
    using namespace quillo::store;
    ini.WriteString(form().PageKey, ValueName(kButtom, n), QStringLiteral("bench"));
    ini.WriteString(form().PageKey, ValueName(kDest, n), folder + "/");
    ini.WriteString(form().PageKey, ValueName(kName, n), QStringLiteral("cat"));
    ini.WriteInteger(form().PageKey, ValueName(kDigit, n), 4);
    ini.WriteInteger(form().PageKey, ValueName(kStart, n), 1);
    ini.WriteInteger(form().PageKey, ValueName(kAction, n), action);
    form().AfficheBouton();
}

// files in a source folder, existing numbered files in the destination; one click runs the batch.
void runBatch(benchmark::State& state, const QString& sourceRoot, const QString& destRoot, int action) {
    const int files = int(state.range(0));
    const int existing = int(state.range(1));
    const QString source = sourceRoot + "/src", dest = destRoot + "/dest";
    defineDestination(1, dest, action);
    for (auto _ : state) {
        removeFolder(source);
        removeFolder(dest);
        makeFiles(source, "IMG_%05d.JPG", 0, files);
        makeFiles(dest, "cat%04d.JPG", 1, existing);
        ::sync();
        form().FileListBox->setDirectory(source);
        QApplication::processEvents();

        const auto start = Clock::now();
        form().ButtonMouseUp(form().destinationButton(1), Qt::LeftButton);
        state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());

        const int left = form().FileListBox->count();
        if ((action == 0 && left != 0) || (action != 0 && left != files)) {
            state.SkipWithError("the batch did not handle every file");
            break;
        }
    }
    removeFolder(source);
    removeFolder(dest);
    state.counters["per_file"] = benchmark::Counter(files, benchmark::Counter::kIsIterationInvariantRate |
                                                               benchmark::Counter::kInvert);
}

// One digit key at a time, as the user sorts: each send moves the selected file into a
// destination that holds existing numbered (empty) files. Only the action is timed.
void runSingle(benchmark::State& state, const QString& root, bool forget) {
    const int existing = int(state.range(0));
    constexpr int kSources = 100;
    const QString source = root + "/single-src", dest = root + "/single-dest";
    removeFolder(source);
    removeFolder(dest);
    makeFiles(dest, "cat%04d.JPG", 1, existing, 0);
    defineDestination(2, dest, 0);
    form().cbSame->setChecked(false);
    // The first send into the folder looks at it whole (that is the "first" row); the memory
    // then holds for the sends after it, as in a sorting session.
    removeFolder(source);
    makeFiles(source, "IMG_%05d.JPG", 0, 1);
    form().FileListBox->setDirectory(source);
    form().FileListBox->setItemIndex(0);
    form().Action(2);
    int left = 0;
    for (auto _ : state) {
        if (left == 0) {
            removeFolder(source);
            makeFiles(source, "IMG_%05d.JPG", 0, kSources);
            form().FileListBox->setDirectory(source);
            QApplication::processEvents();
            left = kSources;
        }
        if (forget)
            quillo::NameMemory::shared().clear();
        form().FileListBox->setItemIndex(0);
        const auto start = Clock::now();
        form().Action(2);
        state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
        if (form().FileListBox->count() != --left) {
            state.SkipWithError("the send did not move the file");
            break;
        }
    }
    form().cbSame->setChecked(true);
    removeFolder(source);
    removeFolder(dest);
    state.counters["per_file"] =
        benchmark::Counter(1, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

enum class Rival { Rename, Copy, CopyFsyncUnlink };

// copy_file_range, or sendfile where the kernel does not copy between these two file systems.
bool copyRange(int in, int out) {
    bool range = true;
    for (;;) {
        ssize_t n = range ? ::copy_file_range(in, nullptr, out, nullptr, size_t(1) << 30, 0)
                          : ::sendfile(out, in, nullptr, size_t(1) << 30);
        if (n < 0 && range && errno == EXDEV) {
            range = false;
            continue;
        }
        if (n < 0)
            return false;
        if (n == 0)
            return true;
    }
}

void runRival(benchmark::State& state, const QString& sourceRoot, const QString& destRoot, Rival rival) {
    const int files = int(state.range(0));
    const QString source = sourceRoot + "/src", dest = destRoot + "/dest";
    for (auto _ : state) {
        removeFolder(source);
        removeFolder(dest);
        makeFiles(source, "IMG_%05d.JPG", 0, files);
        QDir().mkpath(dest);
        ::sync();
        const auto start = Clock::now();
        bool ok = true;
        for (int i = 0; i < files && ok; ++i) {
            const std::string from = path(source, "IMG_%05d.JPG", i), to = path(dest, "cat%04d.JPG", i + 1);
            if (rival == Rival::Rename) {
                ok = ::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0;
                continue;
            }
            const int in = ::open(from.c_str(), O_RDONLY | O_CLOEXEC);
            const int out = ::open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
            ok = in >= 0 && out >= 0 && copyRange(in, out);
            if (rival == Rival::CopyFsyncUnlink)
                ok = ok && ::fsync(out) == 0 && ::unlink(from.c_str()) == 0;
            ::close(in);
            ::close(out);
        }
        state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
        if (!ok) {
            state.SkipWithError("the bare loop failed");
            break;
        }
    }
    removeFolder(source);
    removeFolder(dest);
    state.counters["per_file"] = benchmark::Counter(files, benchmark::Counter::kIsIterationInvariantRate |
                                                               benchmark::Counter::kInvert);
}

// Keeps each benchmark's time per file, to print the ratios after the table.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs)
            if (!run.error_occurred && run.counters.count("per_file"))
                perFile[run.run_name.function_name] = run.counters.at("per_file").value;
        ConsoleReporter::ReportRuns(runs);
    }
    std::map<std::string, double> perFile;
};

void printRatio(const RatioReporter& r, const char* what, const std::string& ours, const std::string& rival,
                double bound) {
    const auto a = r.perFile.find(ours), b = r.perFile.find(rival);
    if (a == r.perFile.end() || b == r.perFile.end())
        return;
    const double ratio = a->second / b->second;
    std::printf("%-58s %8.1f us / %8.1f us = %5.2fx (bound %.0fx) %s\n", what, a->second * 1e6,
                b->second * 1e6, ratio, bound, ratio <= bound ? "ok" : "OVER");
}

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QTemporaryDir config(QDir::tempPath() + "/quillo-bench-config-XXXXXX");
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(config.path()));
    QApplication app(argc, argv);
    QuietMessages quiet;

    QTemporaryDir disk(QDir::tempPath() + "/quillo-bench-XXXXXX");
    places().disk = disk.path();
    std::unique_ptr<QTemporaryDir> shm;
    struct stat a, b;
    if (::stat(QFile::encodeName(disk.path()).constData(), &a) == 0 && ::stat("/dev/shm", &b) == 0 &&
        a.st_dev != b.st_dev) {
        shm = std::make_unique<QTemporaryDir>(QStringLiteral("/dev/shm/quillo-bench-XXXXXX"));
        if (shm->isValid())
            places().other = shm->path();
    }
    benchmark::Initialize(&argc, argv);
    // One main window for the whole run; its start-up is not part of any figure.
    gForm = std::make_unique<quillo::TfmMain>();
    gForm->setMessages(&quiet);
    gForm->show();
    QApplication::processEvents();
    gForm->cbSame->setChecked(true);

    const QString here = places().disk, other = places().other;
    auto reg = [](const char* name, auto fn) {
        return benchmark::RegisterBenchmark(name, fn)->UseManualTime();
    };
    reg("move_same_fs/1000_into_empty", [=](benchmark::State& s) { runBatch(s, here, here, 0); })
        ->Args({1000, 0})
        ->Iterations(5);
    reg("move_same_fs/10000_into_10000", [=](benchmark::State& s) { runBatch(s, here, here, 0); })
        ->Args({10000, 10000})
        ->Iterations(2);
    reg("single_send/into_empty", [=](benchmark::State& s) { runSingle(s, here, false); })
        ->Args({0})
        ->Iterations(300);
    reg("single_send/into_100000", [=](benchmark::State& s) { runSingle(s, here, false); })
        ->Args({100000})
        ->Iterations(300);
    reg("single_send/into_100000_first", [=](benchmark::State& s) { runSingle(s, here, true); })
        ->Args({100000})
        ->Iterations(20);
    reg("rival_renameat2/1000", [=](benchmark::State& s) { runRival(s, here, here, Rival::Rename); })
        ->Args({1000})
        ->Iterations(5);
    reg("copy/1000", [=](benchmark::State& s) { runBatch(s, here, here, 1); })
        ->Args({1000, 0})
        ->Iterations(5);
    reg("rival_copy_file_range/1000", [=](benchmark::State& s) { runRival(s, here, here, Rival::Copy); })
        ->Args({1000})
        ->Iterations(5);
    if (!other.isEmpty()) {
        // From the other file system (a memory card, say) onto the disk, where fsync costs.
        reg("move_across_fs/300", [=](benchmark::State& s) { runBatch(s, other, here, 0); })
            ->Args({300, 0})
            ->Iterations(3);
        reg("rival_copy_fsync_unlink/300",
            [=](benchmark::State& s) { runRival(s, other, here, Rival::CopyFsyncUnlink); })
            ->Args({300})
            ->Iterations(3);
    }

    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    std::printf("\nPer file, ours / rival:\n");
    printRatio(reporter, "10,000 into 10,000 vs 1,000 into an empty folder", "move_same_fs/10000_into_10000",
               "move_same_fs/1000_into_empty", 3);
    printRatio(reporter, "batch move, one file system vs renameat2 loop", "move_same_fs/1000_into_empty",
               "rival_renameat2/1000", 20);
    printRatio(reporter, "batch move across file systems vs copy+fsync+unlink", "move_across_fs/300",
               "rival_copy_fsync_unlink/300", 3);
    printRatio(reporter, "batch copy vs copy_file_range loop", "copy/1000", "rival_copy_file_range/1000", 3);
    printRatio(reporter, "one send into 100,000 numbered files vs into an empty folder",
               "single_send/into_100000", "single_send/into_empty", 2);
    printRatio(reporter, "the first send into that folder (the memory cleared)",
               "single_send/into_100000_first", "single_send/into_empty", 2);
    gForm.reset();
    return 0;
}
