// What the journal adds to a send, against the same send without it, in the same run.
// Through the main window, as a digit key or a click runs it (store reads, the send, its record,
// the list re-read; the window offscreen; the rival is the same window with its sends
// unjournalled):
//   single moves within one file system, a batch of moves (per file)
// And the sort worker alone, with and without the window's journal part (SendJournal: its record,
// one transaction in WAL mode, and the intent around a move by copy; for a copy also the
// copy-again lookup), where the journal's share is the largest:
//   single moves within one file system, single copies of 256 KiB pictures, a batch of moves,
//   single moves from another file system (/dev/shm) onto the disk, with their intents
// Times are per file, files made outside the timed part. The ratios are printed at the end.
#include "app/journalsend.h"
#include "app/main.h"
#include "app/sorting.h"
#include "journal/journal.h"
#include "platform/filelist.h"
#include "platform/messages.h"
#include "store/layout.h"
#include "store/reginifile.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;
using quillo::Destination;
using quillo::SendOutcome;
using quillo::Sorter;

constexpr int kFilesPerRound = 400;

struct Places {
    QString disk, other, config;
};
Places& places() {
    static Places p;
    return p;
}

QStringList makeFiles(const QString& folder, int count, size_t size) {
    QDir(folder).removeRecursively();
    QDir().mkpath(folder);
    const std::string content(size, 'q');
    QStringList names;
    for (int i = 0; i < count; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "/IMG_%05d.JPG", i);
        const QString path = folder + QLatin1String(name);
        const int fd = ::open(QFile::encodeName(path).constData(), O_CREAT | O_WRONLY | O_TRUNC, 0644);
        if (fd < 0 || ::write(fd, content.data(), content.size()) != ssize_t(content.size())) {
            std::perror(name);
            std::exit(1);
        }
        ::close(fd);
        names << path;
    }
    ::sync();
    return names;
}

quillo::journal::Journal& theJournal() {
    static quillo::journal::Journal journal(places().config);
    return journal;
}

enum class Kind { Move, Copy };

// One round: kFilesPerRound files, each sent on its own (as a digit key does) or all as one batch.
void runSends(benchmark::State& state, const QString& sourceRoot, Kind kind, bool batch, bool withJournal,
              size_t size) {
    const QString source = sourceRoot + "/src", dest = places().disk + "/dest";
    Destination destination;
    destination.folder = dest + "/";
    destination.prefix = QStringLiteral("cat");
    destination.width = 5;
    const Sorter::IsMove isMove = [kind] { return kind == Kind::Move; };
    for (auto _ : state) {
        const QStringList files = makeFiles(source, kFilesPerRound, size);
        QDir(dest).removeRecursively();
        QDir().mkpath(dest);
        quillo::NameMemory memory;
        bool ok = true;
        const auto start = Clock::now();
        if (batch) {
            Sorter sorter({}, &memory);
            quillo::SendJournal journal(theJournal, destination);
            if (withJournal) {
                journal.attach(sorter);
                journal.beginBatch();
                sorter.afterSend = [&](const SendOutcome& outcome) { journal.record(outcome); };
            }
            const Sorter::BatchResult result = sorter.sendAll(files, destination, isMove, {});
            if (withJournal)
                journal.endBatch(); // every record written
            ok = result.sent == files.size() && !result.failure;
        } else {
            for (const QString& file : files) {
                Sorter sorter({}, &memory);
                quillo::SendJournal journal(theJournal, destination);
                if (withJournal) {
                    journal.attach(sorter);
                    // The window asks the journal about an earlier copy before each copy.
                    if (kind == Kind::Copy)
                        benchmark::DoNotOptimize(theJournal().copiesOf(file));
                }
                const SendOutcome outcome = sorter.send(destination, file, isMove);
                if (withJournal)
                    journal.record(outcome);
                ok = ok && outcome.files.size() == 1;
            }
        }
        state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
        if (!ok) {
            state.SkipWithError("a send failed");
            break;
        }
    }
    QDir(source).removeRecursively();
    QDir(dest).removeRecursively();
    state.counters["per_file"] = benchmark::Counter(
        kFilesPerRound, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

class QuietMessages : public quillo::platform::Messages {
public:
    void ShowMessage(const QString&) override {}
    bool ConfirmYesNo(const QString&) override { return true; }
    void ShowError(const QString& text) override { std::fprintf(stderr, "error: %s\n", qPrintable(text)); }
};

std::unique_ptr<quillo::TfmMain> gForm;

// Destination 2 of the window's page moves into dest, as "cat" + five digits.
void defineDestination(const QString& dest) {
    using namespace quillo::store;
    RegIniFile ini;
    ini.WriteString(gForm->PageKey, ValueName(kButtom, 2), QStringLiteral("Bench"));
    ini.WriteString(gForm->PageKey, ValueName(kDest, 2), dest + "/");
    ini.WriteString(gForm->PageKey, ValueName(kName, 2), QStringLiteral("cat"));
    ini.WriteInteger(gForm->PageKey, ValueName(kDigit, 2), 5);
    ini.WriteInteger(gForm->PageKey, ValueName(kAction, 2), 0);
    gForm->AfficheBouton();
}

// Through the window: each file sent by the action of a digit key, or all by one click.
void runWindow(benchmark::State& state, bool batch, bool withJournal) {
    const QString source = places().disk + "/wsrc", dest = places().disk + "/wdest";
    defineDestination(dest);
    gForm->FUnjournalledSends = !withJournal;
    gForm->cbSame->setChecked(batch);
    for (auto _ : state) {
        makeFiles(source, kFilesPerRound, 16384);
        QDir(dest).removeRecursively();
        QDir().mkpath(dest);
        gForm->FileListBox->setDirectory(source);
        QApplication::processEvents();
        const auto start = Clock::now();
        if (batch) {
            gForm->ButtonMouseUp(gForm->destinationButton(2), Qt::LeftButton);
        } else {
            for (int i = 0; i < kFilesPerRound; ++i) {
                gForm->FileListBox->setItemIndex(0);
                gForm->Action(2);
            }
        }
        state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
        QApplication::processEvents();
        if (gForm->FileListBox->count() != 0) {
            state.SkipWithError("not every file was sent");
            break;
        }
    }
    gForm->FUnjournalledSends = false;
    QDir(source).removeRecursively();
    QDir(dest).removeRecursively();
    state.counters["per_file"] = benchmark::Counter(
        kFilesPerRound, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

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

void printRatio(const RatioReporter& r, const char* what, const std::string& name) {
    const auto a = r.perFile.find(name + "/journal"), b = r.perFile.find(name + "/plain");
    if (a == r.perFile.end() || b == r.perFile.end())
        return;
    const double ratio = a->second / b->second;
    std::printf("%-44s %8.1f us / %8.1f us = %5.2fx (bound 1.3x) %s\n", what, a->second * 1e6,
                b->second * 1e6, ratio, ratio <= 1.3 ? "ok" : "OVER");
}

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QTemporaryDir config(QDir::tempPath() + "/quillo-bench-journal-XXXXXX");
    QTemporaryDir disk(QDir::tempPath() + "/quillo-bench-XXXXXX");
    // The window's store and journal live in the temporary folder, the worker's journal beside them.
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(config.path()));
    places().config = config.path() + "/worker";
    QApplication app(argc, argv);
    QuietMessages quiet;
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
    gForm = std::make_unique<quillo::TfmMain>();
    gForm->setMessages(&quiet);
    gForm->show();
    QApplication::processEvents();
    const QString here = places().disk, other = places().other;
    const auto reg = [](const std::string& name, auto fn, int rounds) {
        benchmark::RegisterBenchmark(name.c_str(), fn)->UseManualTime()->Iterations(rounds);
    };
    // Plain and journalled alternate, so that a drift of the machine touches both alike.
    for (const bool journal : {false, true}) {
        const std::string tail = journal ? "/journal" : "/plain";
        reg(
            "window_single_move" + tail, [=](benchmark::State& s) { runWindow(s, false, journal); }, 6);
        reg(
            "window_batch_move" + tail, [=](benchmark::State& s) { runWindow(s, true, journal); }, 6);
        reg(
            "single_move" + tail,
            [=](benchmark::State& s) { runSends(s, here, Kind::Move, false, journal, 16384); }, 8);
        reg(
            "single_copy" + tail,
            [=](benchmark::State& s) { runSends(s, here, Kind::Copy, false, journal, 262144); }, 4);
        reg(
            "batch_move" + tail,
            [=](benchmark::State& s) { runSends(s, here, Kind::Move, true, journal, 16384); }, 8);
        if (!other.isEmpty())
            reg(
                "single_move_across_fs" + tail,
                [=](benchmark::State& s) { runSends(s, other, Kind::Move, false, journal, 262144); }, 2);
    }
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    std::printf("\nPer file, with the journal / without:\n");
    printRatio(reporter, "window: single move (digit key's action)", "window_single_move");
    printRatio(reporter, "window: batch of moves (one click)", "window_batch_move");
    printRatio(reporter, "single move, one file system", "single_move");
    printRatio(reporter, "single copy, 256 KiB", "single_copy");
    printRatio(reporter, "batch of moves, per file", "batch_move");
    printRatio(reporter, "single move onto the disk from /dev/shm", "single_move_across_fs");
    std::printf("history rows written: %lld\n", static_cast<long long>(theJournal().sendCount()));
    gForm.reset();
    return 0;
}
