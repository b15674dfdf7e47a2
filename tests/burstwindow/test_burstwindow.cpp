#include "app/bursts.h"
#include "app/main.h"
#include "app/main_fullview.h"
#include "fullview/compareview.h"
#include "fullview/fullview.h"
#include "platform/filelist.h"
#include "store/layout.h"
#include "store/reginifile.h"
#include "tests/support/sandbox.h"
#include "tests/support/scriptedmessages.h"
#include "tests/support/storefixture.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QSignalSpy>
#include <QTest>

#include <exiv2/exiv2.hpp>
#include <gtest/gtest.h>

#include <random>

namespace quillo {
namespace {

// A scene with fine detail; softer for a larger softness (shrunk and enlarged again).
QImage scene(int softness) {
    QImage image(640, 480, QImage::Format_RGB32);
    std::mt19937 random(7);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const int v = 50 + int(random() % 160);
            image.setPixel(x, y, qRgb(v, (v + x) % 256, (v + 2 * y) % 256));
        }
    if (softness == 0)
        return image;
    const int factor = softness + 1;
    return image.scaled(image.size() / factor, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
        .scaled(image.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

// A JPEG as the camera writes it: its make, model and capture time to the hundredth.
void writeShot(const QString& path, const QImage& image, const char* taken, const char* subSec) {
    ASSERT_TRUE(image.save(path, "JPEG", 92));
    auto file = Exiv2::ImageFactory::open(QFile::encodeName(path).toStdString());
    Exiv2::ExifData exif;
    exif["Exif.Image.Make"] = "Canon";
    exif["Exif.Image.Model"] = "EOS R5";
    exif["Exif.Photo.DateTimeOriginal"] = taken;
    exif["Exif.Photo.SubSecTimeOriginal"] = subSec;
    file->setExifData(exif);
    file->writeMetadata();
}

// The main window on a folder with two bursts: a1 to a3 (a2 the sharpest, then a3, then a1),
// b1 and b2 (the same picture twice, which the score cannot tell apart), and c, in no burst.
// Destination 1 moves into family/.
class BurstWindow : public testing::Test {
protected:
    BurstWindow() : FSavedCurrent(QDir::currentPath()) {
        files.folder("shoot");
        files.folder("family");
        writeShot(files.at("shoot/a1.jpg"), scene(3), "2024:05:01 12:00:00", "10");
        writeShot(files.at("shoot/a2.jpg"), scene(0), "2024:05:01 12:00:00", "40");
        writeShot(files.at("shoot/a3.jpg"), scene(1), "2024:05:01 12:00:00", "70");
        writeShot(files.at("shoot/b1.jpg"), scene(1), "2024:05:01 12:05:00", "00");
        writeShot(files.at("shoot/b2.jpg"), scene(1), "2024:05:01 12:05:00", "30");
        EXPECT_TRUE(scene(0).save(files.at("shoot/c.jpg"), "JPEG"));
        QDir::setCurrent(files.at("family"));
        store::RegIniFile ini;
        ini.WriteString(store::BaseKey(), QStringLiteral("Folder1"), QStringLiteral("Default"));
        const QString page = store::PageKeyOf(QStringLiteral("Default"));
        ini.WriteString(page, store::ValueName(store::kButtom, 1), QStringLiteral("family"));
        ini.WriteString(page, store::ValueName(store::kDest, 1), files.at("family") + '/');
        ini.WriteString(page, store::ValueName(store::kName, 1), QStringLiteral("fam"));
        ini.WriteInteger(page, store::ValueName(store::kDigit, 1), 3);
        ini.WriteInteger(page, store::ValueName(store::kAction, 1), 0);
    }
    ~BurstWindow() override {
        form.reset();
        QDir::setCurrent(FSavedCurrent);
    }

    void open(const QString& folder = QStringLiteral("shoot")) {
        if (!form) {
            form = std::make_unique<TfmMain>();
            form->setMessages(&boxes);
            form->show();
        }
        form->OpenFolder(files.at(folder));
    }
    // The rows' marks: E and the tone for a burst's bar, P for the pick, C for a candidate, - for none.
    QString marks() const {
        QStringList rows;
        for (const QString& name : form->FileListBox->Items()) {
            const platform::RowDecoration d = form->FileListBox->rowDecoration(name);
            QString mark = d.burstEdge ? QStringLiteral("E%1").arg(d.burstTone) : QString();
            mark += QString(d.pick ? "P" : "") + (d.candidate ? "C" : "");
            rows << (mark.isEmpty() ? QStringLiteral("-") : mark);
        }
        return rows.join(QLatin1Char(' '));
    }
    // Waits until the list's marks are these, which scores on workers bring.
    ::testing::AssertionResult marksBecome(const QString& wanted) {
        if (QTest::qWaitFor([&] { return marks() == wanted; }, 30000))
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure()
               << "marks " << marks().toStdString() << ", wanted " << wanted.toStdString();
    }
    static constexpr const char* kScored = "E0 E0P E0 E1PC E1C -";
    // Waits until every burst's frames are scored and the list shows it.
    ::testing::AssertionResult allScored() {
        ::testing::AssertionResult shown = marksBecome(QString::fromLatin1(kScored));
        if (!shown)
            return shown;
        if (QTest::qWaitFor([&] { return !form->burstScorer().busy(); }, 30000))
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << "the scores do not all come";
    }

    test::StoreSandbox storeBox;
    test::Sandbox files;
    test::ScriptedMessages boxes;
    std::unique_ptr<TfmMain> form;

private:
    QString FSavedCurrent;
};

TEST_F(BurstWindow, TheListMarksEachBurstAndItsSharpestAndThePickMovesWhenItGoes) {
    open();
    ASSERT_TRUE(marksBecome(QString::fromLatin1(kScored)));
    // The pick moved away: the list is read again, grouped again, and the next sharpest is the pick,
    // from the scores already known.
    form->sendFileTo(1, 1);
    ASSERT_TRUE(files.exists("family/fam001.JPG"));
    EXPECT_TRUE(marksBecome(QStringLiteral("E0 E0P E1PC E1C -")));
    EXPECT_EQ(form->FileListBox->Items().at(1), QStringLiteral("a3.jpg"));
}

TEST_F(BurstWindow, AChangedFileIsScoredAgain) {
    open();
    ASSERT_TRUE(marksBecome(QString::fromLatin1(kScored)));
    // The pick rewritten softer than the others: its old score must not stay with its name.
    writeShot(files.at("shoot/a2.jpg"), scene(5), "2024:05:01 12:00:00", "40");
    form->FileListBox->Update();
    EXPECT_TRUE(marksBecome(QStringLiteral("E0 E0 E0P E1PC E1C -")));
}

TEST_F(BurstWindow, AnotherFolderDropsTheMarksOfTheLastOne) {
    files.folder("other");
    // The same name as the first burst's pick, but no capture time.
    ASSERT_TRUE(scene(0).save(files.at("other/a2.jpg"), "JPEG"));
    ASSERT_TRUE(scene(0).save(files.at("other/d.jpg"), "JPEG"));
    open();
    ASSERT_TRUE(marksBecome(QString::fromLatin1(kScored)));
    open(QStringLiteral("other"));
    EXPECT_EQ(marks(), QStringLiteral("- -")); // at once, before the new folder is grouped
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return form->bursts().folder() == form->FileListBox->Directory() && !form->bursts().busy(); },
        30000));
    EXPECT_EQ(marks(), QStringLiteral("- -"));
}

// The scorer follows the scanner: a new scan drops the scoring of the last one at once, so none of
// its scores lands on a file of the same name in the next folder.
TEST_F(BurstWindow, ANewScanDropsTheScoringOfTheLast) {
    files.folder("other");
    writeShot(files.at("other/a2.jpg"), scene(4), "2024:05:01 13:00:00", "10");
    writeShot(files.at("other/a9.jpg"), scene(4), "2024:05:01 13:00:00", "20");
    const QStringList names = {"a1.jpg", "a2.jpg", "a3.jpg", "b1.jpg", "b2.jpg", "c.jpg"};
    BurstScanner scanner;
    BurstScorer scorer(scanner);
    QSignalSpy grouped(&scanner, &BurstScanner::grouped);
    scanner.scan(files.at("shoot"), names);
    ASSERT_TRUE(grouped.wait(30000));
    scanner.scan(files.at("other"), {"a2.jpg", "a9.jpg"});
    EXPECT_FALSE(scorer.busy());
    ASSERT_TRUE(grouped.wait(30000));
    // Each frame of the new burst gets its own score, from its own picture.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !scorer.busy(); }, 30000));
    const std::optional<double> a2 = scanner.scoreOf(QStringLiteral("a2.jpg"));
    const std::optional<double> a9 = scanner.scoreOf(QStringLiteral("a9.jpg"));
    ASSERT_TRUE(a2 && a9);
    EXPECT_DOUBLE_EQ(*a2, *a9);
    EXPECT_DOUBLE_EQ(*a2, sharpnessOfFile(files.at("other/a2.jpg")));
}

// The names a scan is given are the list's own, shared: its workers only read them, so that none
// makes a copy of its own while the others read (which corrupted the names and the heap).
TEST_F(BurstWindow, TheScansWorkersShareTheListsNames) {
    QStringList names;
    for (int i = 0; i < 4000; ++i)
        names << QStringLiteral("gone%1.jpg").arg(i);
    BurstScanner scanner;
    QSignalSpy grouped(&scanner, &BurstScanner::grouped);
    for (int round = 0; round < 10; ++round) {
        const QStringList shared = names;
        scanner.scan(files.at("shoot"), shared);
        ASSERT_TRUE(grouped.wait(30000));
        EXPECT_EQ(scanner.names(), names);
        EXPECT_EQ(scanner.grouping().members.size(), std::size_t(names.size()));
    }
}

TEST_F(BurstWindow, AStoredGapOfNothingTurnsBurstsOff) {
    store::RegIniFile().WriteString(store::BaseKey(), QString::fromLatin1(kBurstGap), QStringLiteral("0"));
    open();
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return form->bursts().folder() == form->FileListBox->Directory() && !form->bursts().busy(); },
        30000));
    EXPECT_EQ(marks(), QStringLiteral("- - - - - -"));
}

TEST_F(BurstWindow, TheComparedSetAndTheBandComeFromTheGrouping) {
    open();
    ASSERT_TRUE(allScored());
    const MainFullViewHost host(*form);
    const struct {
        int index;
        QList<int> indices;
        QList<int> ranks;
        int active;
        bool burst;
        QList<bool> candidates;
        const char* band;
    } cases[] = {
        // The burst in list order with its ranks, opening on its sharpest.
        {0, {0, 1, 2}, {3, 1, 2}, 1, true, {false, false, false}, "burst 1 of 2 · frame 1 of 3"},
        {1, {0, 1, 2}, {3, 1, 2}, 1, true, {false, false, false}, "burst 1 of 2 · frame 2 of 3 · sharpest"},
        {4, {3, 4}, {1, 2}, 0, true, {true, true}, "burst 2 of 2 · frame 2 of 2"},
        // In no burst: it and the next three, as far as the list goes.
        {5, {5}, {}, 0, false, {}, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.index);
        const fullview::CompareSet set = host.compareSet(c.index);
        EXPECT_EQ(set.indices, c.indices);
        EXPECT_EQ(set.ranks, c.ranks);
        EXPECT_EQ(set.active, c.active);
        EXPECT_EQ(set.burst, c.burst);
        EXPECT_EQ(set.candidates, c.candidates);
        EXPECT_EQ(host.burstText(c.index), QString::fromUtf8(c.band));
    }
}

TEST_F(BurstWindow, CtrlEnterOnTheListOpensTheCompareViewOnTheBurstAtItsPick) {
    open();
    ASSERT_TRUE(allScored());
    form->FileListBox->setItemIndex(2);
    form->FileListBox->setFocus();
    QTest::keyClick(form->FileListBox, Qt::Key_Return, Qt::ControlModifier);
    ASSERT_TRUE(form->FullViewOpen());
    auto* compare = form->fullView()->findChild<fullview::CompareView*>();
    ASSERT_NE(compare, nullptr);
    EXPECT_TRUE(compare->isVisible());
    QStringList shown;
    for (const fullview::CompareView::Frame& frame : compare->frames())
        shown << QFileInfo(frame.path).fileName();
    EXPECT_EQ(shown, QStringList({"a1.jpg", "a2.jpg", "a3.jpg"}));
    EXPECT_EQ(compare->activeIndex(), 1);
    QList<int> ranks;
    for (const fullview::CompareView::Frame& frame : compare->frames())
        ranks << frame.rank;
    EXPECT_EQ(ranks, QList<int>({3, 1, 2}));
    // Scores that come while it is open rank its panes again; the active pane stays.
    form->bursts().setScores({{QStringLiteral("a1.jpg"), 1e6}});
    ranks.clear();
    for (const fullview::CompareView::Frame& frame : compare->frames())
        ranks << frame.rank;
    EXPECT_EQ(ranks, QList<int>({1, 2, 3}));
    EXPECT_EQ(compare->activeIndex(), 1);
    // Esc goes back to the full view on the active frame.
    QTest::keyClick(compare, Qt::Key_Escape);
    EXPECT_FALSE(compare->isVisible());
    EXPECT_TRUE(form->FullViewOpen());
}

} // namespace
} // namespace quillo
