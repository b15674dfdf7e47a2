#include "platform/drivecombo.h"
#include "platform/errors.h"
#include "platform/filelist.h"
#include "platform/folderlist.h"
#include "tests/support/printers.h"
#include "tests/support/sandbox.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QKeySequence>
#include <QSignalSpy>
#include <QStorageInfo>
#include <QTest>

namespace quillo::platform {
namespace {

// The lists change the process's current folder; each test gets it back.
class ListsTest : public testing::Test {
protected:
    ListsTest() : FSavedCurrent(QDir::currentPath()) {}
    // Runs before the members are destroyed, so the process has left the sandbox folder by the
    // time the sandbox goes.
    ~ListsTest() override { QDir::setCurrent(FSavedCurrent); }

    test::Sandbox box;

private:
    QString FSavedCurrent;
};

TEST_F(ListsTest, FileListReadsItsFolderAndMakesItCurrent) {
    box.file("b.jpg");
    box.file("A.gif");
    box.file("C.jpg");
    box.file("c.txt");
    FileListBox list;
    list.setMask("*.jpg;*.gif");
    list.setDirectory(box.path());
    EXPECT_EQ(list.Items(), QStringList({"A.gif", "b.jpg", "C.jpg"}));
    // Opened with its first file selected, so that Home, Down and a digit act from there.
    EXPECT_EQ(list.ItemIndex(), 0);
    EXPECT_EQ(list.FileName(), box.at("A.gif"));
    EXPECT_EQ(QDir::currentPath(), box.path());

    QDir::setCurrent(QDir::tempPath());
    box.file("a0.jpg");
    list.Update();
    EXPECT_EQ(list.Items(), QStringList({"A.gif", "a0.jpg", "b.jpg", "C.jpg"}));
    EXPECT_EQ(QDir::currentPath(), box.path());
}

TEST_F(ListsTest, FileListMaskRereadsOnlyWhenItChanges) {
    box.file("a.jpg");
    FileListBox list;
    list.setMask("*.jpg");
    list.setDirectory(box.path());
    box.file("b.jpg");
    // The same mask again does not read the folder, so the new b.jpg stays unseen.
    list.setMask("*.jpg");
    EXPECT_EQ(list.Items(), QStringList({"a.jpg"}));
    // Another spelling counts as a change, although it matches the same files, and the read it
    // causes finds b.jpg.
    list.setMask("*.JPG");
    EXPECT_EQ(list.Items(), QStringList({"a.jpg", "b.jpg"}));
}

TEST_F(ListsTest, FileListSelectionByProgramIsQuietByKeyboardIsAClick) {
    box.file("a.jpg");
    box.file("b.jpg");
    FileListBox list;
    list.setMask("*.jpg");
    list.setDirectory(box.path());
    QSignalSpy clicks(&list, &FileListBox::Click);

    list.setItemIndex(1);
    EXPECT_EQ(list.ItemIndex(), 1);
    EXPECT_EQ(list.FileName(), box.at("b.jpg"));
    // A row past the end clears the selection; it is neither an error nor moved to the last row.
    list.setItemIndex(5);
    EXPECT_EQ(list.ItemIndex(), -1);
    EXPECT_EQ(clicks.count(), 0);

    list.setItemIndex(0);
    // From row 0 to row 1 by a real key press, the only change of selection here that gives a
    // click.
    QTest::keyClick(&list, Qt::Key_Down);
    EXPECT_EQ(list.ItemIndex(), 1);
    EXPECT_EQ(clicks.count(), 1);
}

TEST_F(ListsTest, FileListKeysWalkTheListAsAListDoes) {
    for (const char* name : {"a.jpg", "b.jpg", "c.jpg", "d.jpg"})
        box.file(name);
    FileListBox list;
    list.setMask("*.jpg");
    list.setDirectory(box.path());
    list.setItemIndex(1);
    const struct {
        Qt::Key key;
        int row;
    } keys[] = {{Qt::Key_End, 3},  {Qt::Key_Up, 2},   {Qt::Key_Home, 0},    {Qt::Key_Right, 0},
                {Qt::Key_Down, 1}, {Qt::Key_Left, 1}, {Qt::Key_PageDown, 3}};
    for (const auto& step : keys) {
        QTest::keyClick(&list, step.key);
        EXPECT_EQ(list.ItemIndex(), step.row) << QKeySequence(step.key).toString().toStdString();
    }
}

TEST_F(ListsTest, FileListRowsAreWhereTheirNumberSaysAndTheSelectionIsScrolledIntoView) {
    for (int i = 0; i < 100; ++i)
        box.file(QStringLiteral("p%1.jpg").arg(i, 3, 10, QLatin1Char('0')));
    FileListBox list;
    list.resize(145, 128);
    list.setMask("*.jpg");
    list.setDirectory(box.path());
    list.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&list));
    const QRect viewport = list.viewport()->rect();
    for (const int row : {99, 0, 50, 98}) {
        SCOPED_TRACE(row);
        list.setItemIndex(row);
        const QRect shown = list.visualRect(list.model()->index(row, 0));
        EXPECT_TRUE(viewport.contains(shown)) << shown.y();
        EXPECT_EQ(shown.height(), FileListBox::kRowHeight);
        EXPECT_EQ(list.indexAt(shown.center()).row(), row);
    }
    // A click selects the row under the mouse, and says so.
    QSignalSpy clicks(&list, &FileListBox::Click);
    const QRect next = list.visualRect(list.model()->index(99, 0));
    QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, next.center());
    EXPECT_EQ(list.ItemIndex(), 99);
    EXPECT_EQ(clicks.count(), 1);
    // Below the last row there is nothing to click.
    EXPECT_FALSE(list.indexAt(QPoint(10, next.bottom() + 1)).isValid());
}

// A burst's bar at the row's left edge, in the tone of its burst, and the pick's mark at the right
// end; both follow their file's name, and a row without them is drawn plain, its name at the
// same place.
TEST_F(ListsTest, FileListDrawsEachRowsDecorationsByItsName) {
    for (const char* name : {"a.jpg", "b.jpg", "c.jpg", "d.jpg"})
        box.file(name);
    FileListBox list;
    list.resize(145, 128);
    list.setMask("*.jpg");
    list.setDirectory(box.path());
    list.setItemIndex(3);
    list.setRowDecorations({{"a.jpg", {true, 0, false, false}},
                            {"b.jpg", {true, 1, true, true}},
                            {"d.jpg", {true, 1, false, true}}});
    list.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&list));
    const auto row = [&](int r) { return list.visualRect(list.model()->index(r, 0)); };
    const QImage before = list.viewport()->grab().toImage();
    const auto bar = [&](const QImage& shot, int r) { return shot.pixelColor(1, row(r).center().y()); };
    const auto end = [&](const QImage& shot, int r) {
        const QRect at = row(r);
        return shot.copy(at.right() - at.height(), at.top(), at.height(), at.height());
    };
    const QColor plain = bar(before, 2);
    EXPECT_NE(bar(before, 0), plain);
    EXPECT_NE(bar(before, 1), plain);
    EXPECT_NE(bar(before, 0), bar(before, 1)); // neighbouring bursts are told apart
    EXPECT_NE(end(before, 1), end(before, 0)); // the pick's mark
    EXPECT_NE(bar(before, 3), list.palette().color(QPalette::Highlight)); // the selected row keeps its bar
    EXPECT_EQ(list.rowDecoration("b.jpg"), (RowDecoration{true, 1, true, true}));

    // The rows read again in another order: the decorations stay with their names.
    box.file("0.jpg");
    list.Update();
    EXPECT_EQ(list.Items().first(), "0.jpg");
    QApplication::processEvents();
    const QImage after = list.viewport()->grab().toImage();
    EXPECT_EQ(bar(after, 2), bar(before, 1));
    EXPECT_EQ(bar(after, 0), plain);
    list.setRowDecoration("b.jpg", {});
    EXPECT_EQ(bar(list.viewport()->grab().toImage(), 2), plain);
    // The marks' colour chip gives way to a pick's mark at the row's end, and neither covers the other.
    list.setRowDecoration("b.jpg", {true, 1, true, false});
    list.setRowMarks([](const QString& name) {
        RowMarks marks;
        if (name == "a.jpg" || name == "b.jpg")
            marks.chip = QColor(220, 30, 30);
        return marks;
    });
    const QImage both = list.viewport()->grab().toImage();
    const auto chipAt = [&](int r) {
        const QRect at = row(r);
        for (int x = at.right(); x >= at.left(); --x)
            if (both.pixelColor(x, at.center().y()) == QColor(220, 30, 30))
                return x;
        return -1;
    };
    ASSERT_GE(chipAt(1), 0); // a.jpg, no pick
    ASSERT_GE(chipAt(2), 0); // b.jpg, the pick
    EXPECT_LE(chipAt(2), chipAt(1) - (FileListBox::kRowHeight - 4));
    EXPECT_EQ(end(both, 2), end(after, 2)); // the pick's mark as it was without the chip
}

TEST_F(ListsTest, FileListOfAFolderThatWentAwayIsEmptyAndSaysSo) {
    const QString folder = box.folder("shoot");
    box.file("shoot/a.jpg");
    FileListBox list;
    list.setMask("*.jpg");
    list.setDirectory(folder);
    list.setItemIndex(0);
    ASSERT_TRUE(QDir(folder).removeRecursively());
    // The error does not leave old rows behind: the list is empty and without a selection
    // afterwards.
    EXPECT_THROW(list.Update(), FileError);
    EXPECT_EQ(list.count(), 0);
    EXPECT_EQ(list.ItemIndex(), -1);
    // Going elsewhere is refused and leaves the list where it was.
    list.setDirectory(box.path());
    EXPECT_THROW(list.setDirectory(box.at("never")), FileError);
    EXPECT_EQ(list.Directory(), box.path());
}

TEST_F(ListsTest, FolderListShowsThePathThenTheSubfolders) {
    box.folder("pics/2024");
    box.folder("pics/Old");
    box.folder("pics/.cache");
    DirectoryListBox dirs;
    dirs.setDirectory(box.at("pics"));

    QStringList shown;
    for (int row = 0; row < dirs.count(); ++row)
        shown << dirs.item(row)->text();
    // One row for the root, one for each part of the path, then the subfolders in order; the
    // hidden .cache is left out.
    QStringList expected{"/"};
    expected << box.at("pics").split('/', Qt::SkipEmptyParts) << "2024"
             << "Old";
    EXPECT_EQ(shown, expected);
    EXPECT_EQ(dirs.folderOf(0), "/");
    EXPECT_EQ(dirs.folderOf(dirs.count() - 1), box.at("pics/Old"));
    // The selected row is the open folder itself, not its first subfolder.
    EXPECT_EQ(dirs.currentItem()->text(), "pics");
}

TEST_F(ListsTest, OpeningAFolderMovesTheFolderListAndTheFileList) {
    box.folder("pics/2024");
    box.file("pics/2024/x.jpg");
    DirectoryListBox dirs;
    FileListBox files;
    files.setMask("*.jpg");
    dirs.setFileList(&files);
    dirs.setDirectory(box.at("pics"));
    // The mouse events below need a window that is on screen and laid out, so that
    // visualItemRect() gives real positions.
    dirs.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dirs));
    QSignalSpy moved(&dirs, &DirectoryListBox::directoryChanged);

    // Enter on the last item (the subfolder 2024).
    dirs.setCurrentRow(dirs.count() - 1);
    QTest::keyClick(&dirs, Qt::Key_Return);
    EXPECT_EQ(dirs.Directory(), box.at("pics/2024"));
    EXPECT_EQ(files.Directory(), box.at("pics/2024"));
    EXPECT_EQ(files.Items(), QStringList({"x.jpg"}));
    EXPECT_EQ(moved.count(), 1);

    // Double click on a level of the path: up to pics.
    const QRect parentRow = dirs.visualItemRect(dirs.item(dirs.count() - 2));
    // A double click begins with an ordinary click, so both are sent. The folder 2024 has no
    // subfolders and is the last row itself, which puts pics on the row before it.
    QTest::mouseClick(dirs.viewport(), Qt::LeftButton, {}, parentRow.center());
    QTest::mouseDClick(dirs.viewport(), Qt::LeftButton, {}, parentRow.center());
    EXPECT_EQ(dirs.Directory(), box.at("pics"));
}

TEST_F(ListsTest, OpeningAFolderThatWentAwayChangesNothing) {
    box.folder("pics/gone");
    DirectoryListBox dirs;
    FileListBox files;
    dirs.setFileList(&files);
    dirs.setDirectory(box.at("pics"));
    const int rows = dirs.count();
    ASSERT_TRUE(QDir(box.at("pics/gone")).removeRecursively());
    // Called directly, so that the exception comes straight to the test and does not have to pass
    // through Qt's event handling.
    EXPECT_THROW(dirs.openItem(rows - 1), FileError);
    EXPECT_EQ(dirs.Directory(), box.at("pics"));
    EXPECT_EQ(files.Directory(), box.at("pics"));
    EXPECT_EQ(dirs.count(), rows);
}

TEST_F(ListsTest, DriveBoxFollowsTheFolderListAndReturnsToTheLastFolderOfAVolume) {
    box.folder("a/b");
    DirectoryListBox dirs;
    DriveComboBox drives;
    drives.setDirList(&dirs);
    ASSERT_GT(drives.count(), 0);
    dirs.setDirectory(box.at("a/b"));
    // The root of whichever volume holds the sandbox, so the test does not depend on how the
    // machine's disks are mounted.
    const QString root = QStorageInfo(box.path()).rootPath();
    EXPECT_EQ(drives.Drive(), root);
    EXPECT_EQ(drives.currentFolderOf(root), box.at("a/b"));

    dirs.setDirectory(root);
    dirs.setDirectory(box.at("a"));
    // The last folder visited on the volume is now a, no longer a/b, and choosing the drive must
    // lead there and not to the root.
    drives.chooseDrive(drives.currentIndex());
    EXPECT_EQ(dirs.Directory(), box.at("a"));

    // A last folder that went away: the volume's root.
    ASSERT_TRUE(QDir(box.at("a")).removeRecursively());
    EXPECT_EQ(drives.currentFolderOf(root), root);
}

// The list as a full read of its folder would give it now.
QStringList fullRead(const FileListBox& list) {
    FileListBox fresh;
    fresh.setMask(list.Mask());
    fresh.setDirectory(list.Directory());
    return fresh.Items();
}

// An empty string stands for no selection, which matches the empty name in the table below.
QString selectedName(const FileListBox& list) {
    return list.ItemIndex() < 0 ? QString() : list.Items().at(list.ItemIndex());
}

// More names than the list takes one by one: c0000.jpg ... c0399.jpg.
QStringList manyNames() {
    QStringList names;
    for (int i = 0; i < 400; ++i)
        names << QStringLiteral("c%1.jpg").arg(i, 4, 10, QLatin1Char('0'));
    return names;
}

TEST_F(ListsTest, ABackgroundReadChangesOnlyWhatDiffersAndKeepsTheSelectionOnItsFile) {
    const struct {
        const char* name;
        QStringList add;
        QStringList remove;
        const char* selectedAfter; // the selected file's row when the file itself went
    } rows[] = {
        {"nothing changed", {}, {}, "c.jpg"},
        {"files came before and after the selection", {"b0.jpg", "A0.jpg", "z.jpg"}, {}, "c.jpg"},
        {"files went on both sides", {}, {"a.jpg", "e.jpg"}, "c.jpg"},
        {"the selected file was replaced by a name in its row", {"c1.jpg"}, {"c.jpg"}, "c1.jpg"},
        {"the selected file went", {}, {"c.jpg"}, "d.jpg"},
        {"everything went", {}, {"a.jpg", "b.jpg", "c.jpg", "d.jpg", "e.jpg"}, ""},
        {"another program added hundreds", manyNames(), {}, "c.jpg"},
        {"hundreds came and the selected file went", manyNames(), {"c.jpg"}, "c0000.jpg"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        test::Sandbox folder;
        for (const char* name : {"a.jpg", "b.jpg", "c.jpg", "d.jpg", "e.jpg", "notes.txt"})
            folder.file(name);
        FileListBox list;
        list.setMask("*.jpg");
        list.setDirectory(folder.path());
        list.setItemIndex(2);
        for (const QString& name : row.add)
            folder.file(name);
        for (const QString& name : row.remove)
            ASSERT_TRUE(QFile::remove(folder.at(name)));
        QSignalSpy clicks(&list, &FileListBox::Click);
        list.UpdateInBackground();
        EXPECT_TRUE(list.updating());
        ASSERT_TRUE(QTest::qWaitFor([&] { return !list.updating(); }, 5000));
        EXPECT_EQ(list.Items(), fullRead(list));
        EXPECT_EQ(selectedName(list), QString(row.selectedAfter));
        // The preview follows only when the file on show is another one.
        EXPECT_EQ(clicks.count(), QString(row.selectedAfter) != "c.jpg" ? 1 : 0);
    }
}

// A filter hides rows: Items(), the rows and the keys see only what it shows; AllItems() keeps all.
TEST_F(ListsTest, AFilterShowsOnlyItsFilesAndKeepsTheSelectionOnItsFileOrTheNextShown) {
    for (const char* name : {"a.jpg", "b.jpg", "c.jpg", "d.jpg", "e.jpg"})
        box.file(name);
    FileListBox list;
    list.setMask("*.jpg");
    list.setDirectory(box.path());
    list.setItemIndex(2); // c.jpg
    QStringList hidden{"b.jpg", "d.jpg"};
    QSignalSpy clicks(&list, &FileListBox::Click);
    list.setShownFilter([&](const QString& name) { return !hidden.contains(name); });
    EXPECT_EQ(list.Items(), (QStringList{"a.jpg", "c.jpg", "e.jpg"}));
    EXPECT_EQ(list.AllItems().size(), 5);
    EXPECT_EQ(selectedName(list), "c.jpg");
    EXPECT_EQ(clicks.count(), 0) << "the file on show stayed";
    // The selected file leaves the filter: the next shown one after it in the folder.
    hidden << "c.jpg";
    list.refilter();
    EXPECT_EQ(selectedName(list), "e.jpg");
    EXPECT_EQ(clicks.count(), 1);
    // The keys walk the shown rows.
    list.setFocus();
    QTest::keyClick(&list, Qt::Key_Up);
    EXPECT_EQ(selectedName(list), "a.jpg");
    // A hidden file that went away leaves every list; another program's new file is filtered too.
    ASSERT_TRUE(QFile::remove(box.at("d.jpg")));
    list.removeNames({"d.jpg"});
    box.file("f.jpg");
    list.UpdateInBackground();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !list.updating(); }, 5000));
    EXPECT_EQ(list.AllItems(), (QStringList{"a.jpg", "b.jpg", "c.jpg", "e.jpg", "f.jpg"}));
    EXPECT_EQ(list.Items(), (QStringList{"a.jpg", "e.jpg", "f.jpg"}));
    // Everything hidden, then shown again: the first file is selected.
    hidden = list.AllItems();
    list.refilter();
    EXPECT_EQ(list.count(), 0);
    hidden.clear();
    list.refilter();
    EXPECT_EQ(selectedName(list), "a.jpg");
    list.setShownFilter({});
    EXPECT_EQ(list.Items(), list.AllItems());
}

TEST_F(ListsTest, RemovingAMovedNameKeepsItsRowAndAnOlderReadNeverUndoesIt) {
    for (const char* name : {"a.jpg", "b.jpg", "c.jpg"})
        box.file(name);
    FileListBox list;
    list.setMask("*.jpg");
    list.setDirectory(box.path());
    list.setItemIndex(1);
    // A read begins while b is still there; then b is moved away and taken out of the list.
    list.UpdateInBackground();
    ASSERT_TRUE(QFile::remove(box.at("b.jpg")));
    list.removeItem(1);
    EXPECT_EQ(list.Items(), QStringList({"a.jpg", "c.jpg"}));
    // The row number stays the same and now means c.jpg, the file that moved up.
    EXPECT_EQ(list.ItemIndex(), 1);
    // Lets the older read finish first; only then does the next check show that its result did not
    // bring b.jpg back.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !list.updating(); }, 5000));
    EXPECT_EQ(list.Items(), QStringList({"a.jpg", "c.jpg"})) << "a read from before the move brought b back";

    // The last row: nothing is selected after it.
    list.removeItem(1);
    EXPECT_EQ(list.ItemIndex(), -1);
    EXPECT_EQ(list.Items(), QStringList({"a.jpg"}));
}

TEST_F(ListsTest, MovedNamesLeaveTheListAndTheSelectionGoesToTheFirstFileLeftFromItOn) {
    const struct {
        const char* name;
        QStringList gone;
        const char* selectedAfter;
    } rows[] = {
        {"the selected file", {"c.jpg"}, "c.xmp"},
        {"with a companion listed before it", {"c.jpg", "b.cr2"}, "c.xmp"},
        {"with companions after it", {"c.jpg", "c.xmp", "d.jpg"}, "e.jpg"},
        {"kept, its companion moved", {"b.cr2"}, "c.jpg"},
        {"the last ones", {"c.jpg", "c.xmp", "d.jpg", "e.jpg"}, ""},
        {"a name not listed", {"z.jpg"}, "c.jpg"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        test::Sandbox folder;
        for (const char* name : {"a.jpg", "b.cr2", "c.jpg", "c.xmp", "d.jpg", "e.jpg"})
            folder.file(name);
        FileListBox list;
        list.setMask("*.*");
        list.setDirectory(folder.path());
        list.setItemIndex(list.rowOf("c.jpg"));
        QSignalSpy clicks(&list, &FileListBox::Click);
        list.removeNames(row.gone);
        EXPECT_EQ(selectedName(list), QString(row.selectedAfter));
        for (const QString& name : row.gone)
            EXPECT_EQ(list.rowOf(name), -1) << name.toStdString();
        EXPECT_EQ(clicks.count(), 0);
    }
}

TEST_F(ListsTest, AFolderReadInTheBackgroundArrivesLaterAndAnUnreadableOneFailsAtOnce) {
    for (int i = 0; i < 50; ++i)
        box.file(QStringLiteral("p%1.jpg").arg(i, 2, 10, QLatin1Char('0')));
    FileListBox list;
    list.setMask("*.jpg");
    QSignalSpy moved(&list, &FileListBox::DirectoryChanged);
    // The folder, the process's current folder and the signal change within the call; only the
    // rows come later, so the checks on them wait for updating().
    list.setDirectoryInBackground(box.path());
    EXPECT_EQ(list.Directory(), box.path());
    EXPECT_EQ(QDir::currentPath(), box.path());
    EXPECT_EQ(moved.count(), 1);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !list.updating(); }, 5000));
    EXPECT_EQ(list.count(), 50);
    EXPECT_EQ(list.Items(), fullRead(list));

    // The failure comes out of the call itself and not from the later read, so the caller can
    // catch it, and the list keeps its old folder and all 50 rows.
    EXPECT_THROW(list.setDirectoryInBackground(box.at("missing")), FileError);
    EXPECT_EQ(list.Directory(), box.path());
    EXPECT_EQ(list.count(), 50);
}

TEST_F(ListsTest, AFolderListInTheBackgroundShowsThePathAtOnceAndItsSubfoldersLater) {
    box.folder("pics/b");
    box.folder("pics/a");
    box.file("pics/x.jpg");
    DirectoryListBox dirs;
    FileListBox files;
    files.setMask("*.jpg");
    dirs.setFileList(&files);
    dirs.setDirectory(box.at("pics"), true);
    EXPECT_EQ(dirs.Directory(), box.at("pics"));
    EXPECT_EQ(files.Directory(), box.at("pics"));
    const int levels = dirs.count();
    EXPECT_EQ(dirs.item(levels - 1)->text(), "pics");
    ASSERT_TRUE(QTest::qWaitFor([&] { return dirs.count() == levels + 2 && !files.updating(); }, 5000));
    EXPECT_EQ(dirs.item(levels)->text(), "a");
    EXPECT_EQ(dirs.folderOf(levels + 1), box.at("pics/b"));
    EXPECT_EQ(files.Items(), QStringList({"x.jpg"}));
    EXPECT_EQ(dirs.currentRow(), levels - 1);

    // A folder left before its read arrives: the late subfolders are not added to the new one.
    dirs.setDirectory(box.at("pics"), true);
    dirs.setDirectory(box.at("pics/a"));
    const int rows = dirs.count();
    QTest::qWait(50);
    EXPECT_EQ(dirs.count(), rows);
}

} // namespace
} // namespace quillo::platform
