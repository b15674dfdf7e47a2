// One send in a large folder against the same send in a small one, in the main window (offscreen):
// the time the GUI thread is held by the digit key's handler, the move included, until the next
// file is selected. Ours takes the moved name out of the list and re-reads the folder on a worker;
// the rival is the full re-read on the GUI thread the window made before, timed on the same lists.
// Each send waits for the background read before the next, as at a human pace.
#include "app/main.h"
#include "platform/filelist.h"
#include "store/layout.h"
#include "store/reginifile.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// Handles events until done() or the timeout.
template <typename Done> bool waitFor(Done done, int timeoutMs) {
    const auto until = Clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!done()) {
        if (Clock::now() > until)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QThread::usleep(100);
    }
    return true;
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

struct Parts {
    double remove = 0, reread = 0, select = 0;
};

struct Figures {
    double send = 0;    // ours: the key's handler
    double reread = 0;  // the rival: a full re-read and reselect on the GUI thread
    double settled = 0; // ours: until the background read has been applied
    Parts parts;        // ours, the list's own part: the name taken out, the read started, the reselect
};

Figures measure(int count, int sends) {
    QTemporaryDir root(QDir::tempPath() + "/quillo-bench-send-XXXXXX");
    const QString src = root.path() + "/src", dst = root.path() + "/dst";
    QDir().mkpath(src);
    QDir().mkpath(dst);
    for (int i = 0; i < count; ++i) {
        QFile file(src + QStringLiteral("/IMG_%1.JPG").arg(i, 6, 10, QLatin1Char('0')));
        if (!file.open(QIODevice::WriteOnly))
            std::abort();
    }
    const QString page = quillo::store::PageKeyOf(QStringLiteral("Default"));
    {
        quillo::store::RegIniFile ini;
        ini.WriteString(page, quillo::store::ValueName(quillo::store::kButtom, 1), QStringLiteral("Move"));
        ini.WriteString(page, quillo::store::ValueName(quillo::store::kDest, 1), dst + '/');
        ini.WriteString(page, quillo::store::ValueName(quillo::store::kName, 1), QStringLiteral("k"));
        ini.WriteInteger(page, quillo::store::ValueName(quillo::store::kDigit, 1), 4);
        ini.WriteInteger(page, quillo::store::ValueName(quillo::store::kAction, 1), 0);
    }
    QDir::setCurrent(src);
    quillo::TfmMain form;
    form.show();
    form.cbPreview->setChecked(false); // the send alone: the files are empty
    waitFor([&] { return !form.FileListBox->updating() && form.FileListBox->count() == count; }, 60000);
    std::vector<double> send, reread, settled;
    for (int k = 0; k < sends; ++k) {
        const int row = count / 2;
        form.FileListBox->setItemIndex(row);
        const auto t0 = Clock::now();
        form.Action(1);
        const auto t1 = Clock::now();
        waitFor([&] { return !form.FileListBox->updating(); }, 60000);
        const auto t2 = Clock::now();
        send.push_back(std::chrono::duration<double, std::milli>(t1 - t0).count());
        settled.push_back(std::chrono::duration<double, std::milli>(t2 - t0).count());
        // The rival on the same list: what the handler did after the move before.
        const auto r0 = Clock::now();
        form.FileListBox->Update();
        form.FileListBox->setItemIndex(row);
        const auto r1 = Clock::now();
        reread.push_back(std::chrono::duration<double, std::milli>(r1 - r0).count());
        QCoreApplication::processEvents();
    }
    // The list's share of ours, without the move.
    std::vector<double> remove, start, select;
    for (int k = 0; k < sends; ++k) {
        const int row = form.FileListBox->count() / 2;
        form.FileListBox->setItemIndex(row);
        const auto t0 = Clock::now();
        form.FileListBox->removeItem(row);
        const auto t1 = Clock::now();
        form.FileListBox->UpdateInBackground();
        const auto t2 = Clock::now();
        form.FileListBox->setItemIndex(row);
        const auto t3 = Clock::now();
        waitFor([&] { return !form.FileListBox->updating(); }, 60000);
        remove.push_back(std::chrono::duration<double, std::milli>(t1 - t0).count());
        start.push_back(std::chrono::duration<double, std::milli>(t2 - t1).count());
        select.push_back(std::chrono::duration<double, std::milli>(t3 - t2).count());
    }
    QDir::setCurrent(QDir::tempPath());
    return {median(send), median(reread), median(settled), {median(remove), median(start), median(select)}};
}

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QTemporaryDir config(QDir::tempPath() + "/quillo-bench-config-XXXXXX");
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(config.path()));
    QApplication app(argc, argv);
    const int sends = argc > 1 ? std::max(3, std::atoi(argv[1])) : 21;
    measure(100, 3); // warms the program and the file system
    const Figures small = measure(100, sends);
    const Figures large = measure(100'000, sends);
    std::printf("one send (move), median of %d, the GUI thread held by the key's handler:\n", sends);
    std::printf(
        "  folder of 100 files:      ours %7.2f ms   rival (full re-read on the GUI thread) %8.2f ms\n",
        small.send, small.reread);
    std::printf(
        "  folder of 100,000 files:  ours %7.2f ms   rival (full re-read on the GUI thread) %8.2f ms\n",
        large.send, large.reread);
    std::printf("  ratio 100,000 / 100:      ours %7.2f      rival %.2f   (target <= 2)\n",
                large.send / small.send, large.reread / small.reread);
    std::printf("  the list's part (100 / 100,000): name out %.3f / %.3f ms, read started %.3f / %.3f ms, "
                "reselect %.3f / %.3f ms\n",
                small.parts.remove, large.parts.remove, small.parts.reread, large.parts.reread,
                small.parts.select, large.parts.select);
    std::printf("  until the background read is applied: %.1f ms (100 files), %.1f ms (100,000 files)\n",
                small.settled, large.settled);
    return 0;
}
