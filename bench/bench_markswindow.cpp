// Marks as the main window makes and reads them, each beside its rival in the same run:
//   a mark key: Ctrl+3 / Ctrl+4 in turn on the selected JPEG of a folder of 10,000 with sidecars,
//     the key event to the sidecar renamed into place and the journal's step written, beside
//     marks::writeMarks on the same file alone;
//   a folder opened: the list filled (what the first paint waits for) and then every mark known
//     (the filter complete), for 10,000 JPEGs with sidecars beside the same JPEGs without.
// Prints medians; the files are made once, outside the timings, and stay in the page cache.
#include "app/main.h"
#include "marks/markfiles.h"
#include "platform/filelist.h"
#include "platform/folderlist.h"
#include "tests/marks/fixtures.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QKeyEvent>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

using namespace quillo;

constexpr int kPictures = 10000;

double medianOf(std::vector<double> values) {
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

void write(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
}

// Opens folder in the window: the time to the list filled and to every mark known, in ms.
std::pair<double, double> open(TfmMain& form, const QString& folder) {
    QElapsedTimer timer;
    timer.start();
    form.DirectoryListBox1->setDirectory(folder);
    const double listed = double(timer.nsecsElapsed()) / 1e6;
    const QDeadlineTimer deadline(60000);
    while (form.marksScanning() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
    return {listed, double(timer.nsecsElapsed()) / 1e6};
}

} // namespace

int main(int argc, char** argv) {
    QTemporaryDir config;
    qputenv("XDG_CONFIG_HOME", config.path().toLocal8Bit()); // never the user's own store
    if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    int rounds = 40;
    for (int i = 1; i + 1 < argc; ++i)
        if (qstrcmp(argv[i], "--rounds") == 0)
            rounds = std::atoi(argv[++i]);

    QTemporaryDir root;
    const QString with = root.path() + "/with/", plain = root.path() + "/plain/",
                  empty = root.path() + "/empty/";
    for (const QString& folder : {with, plain, empty})
        QDir().mkpath(folder);
    const QByteArray jpeg = test::marks::jpegWith();
    for (int i = 0; i < kPictures; ++i) {
        const QString name = QStringLiteral("IMG_%1.JPG").arg(i, 5, 10, QLatin1Char('0'));
        write(with + name, jpeg);
        write(with + name + ".xmp", test::marks::darktableSidecar(i % 6, i % 3 ? "" : "2"));
        write(plain + name, jpeg);
    }

    TfmMain form;
    form.show();
    QApplication::processEvents();

    // A folder opened, in turns, each from an empty folder.
    std::vector<double> listedWith, knownWith, listedPlain, knownPlain;
    for (int round = 0; round < 5; ++round) {
        open(form, empty);
        const auto [l1, k1] = open(form, with);
        listedWith.push_back(l1);
        knownWith.push_back(k1);
        open(form, empty);
        const auto [l2, k2] = open(form, plain);
        listedPlain.push_back(l2);
        knownPlain.push_back(k2);
    }
    std::printf("%-44s median %8.2f ms\n", "10,000 JPEGs with sidecars: listed", medianOf(listedWith));
    std::printf("%-44s median %8.2f ms\n", "10,000 JPEGs without: listed", medianOf(listedPlain));
    std::printf("%-44s median %8.2f ms\n", "10,000 JPEGs with sidecars: marks known", medianOf(knownWith));
    std::printf("%-44s median %8.2f ms\n", "10,000 JPEGs without: marks known", medianOf(knownPlain));
    std::printf("listed with / without: %.2fx\n", medianOf(listedWith) / medianOf(listedPlain));

    // A mark key, beside the library's write alone on the same file.
    open(form, with);
    form.FileListBox->setItemIndex(5000);
    const QString picture = form.selectedFilePath();
    std::vector<double> keys, alone;
    for (int round = 0; round < rounds; ++round) {
        const int digit = 3 + round % 2;
        QKeyEvent press(QEvent::KeyPress, Qt::Key_0 + digit, Qt::ControlModifier, 10 + quint32(digit) - 1, 0,
                        0, QString());
        QElapsedTimer timer;
        timer.start();
        QCoreApplication::sendEvent(form.FileListBox, &press);
        keys.push_back(double(timer.nsecsElapsed()) / 1e6);
        timer.restart();
        marks::writeMarks(picture, marks::MarkChange::stars(digit == 3 ? 2 : 5));
        alone.push_back(double(timer.nsecsElapsed()) / 1e6);
    }
    std::printf("%-44s median %8.2f ms\n", "mark key (sidecar and journal step)", medianOf(keys));
    std::printf("%-44s median %8.2f ms\n", "marks::writeMarks alone", medianOf(alone));
    std::printf("key / write alone: %.2fx\n", medianOf(keys) / medianOf(alone));
    return 0;
}
