/*
 * Drives the real main window over a sandbox folder and checks that the list, the selection, the
 * preview and the files on disk still agree after a move or a change of folder. A test fills src/
 * first, then calls open(), which starts the window there and stores destination 1. Pressing '1'
 * on the list sends the selected file. settle() runs the event loop until list and preview have
 * nothing pending, so a check before it sees the state right after the key press and one after it
 * sees the finished re-read.
 */
#include "app/main.h"
#include "pipeline/pipeline.h"
#include "platform/filelist.h"
#include "platform/folderlist.h"
#include "platform/pictureview.h"
#include "store/layout.h"
#include "store/reginifile.h"
#include "tests/support/printers.h"
#include "tests/support/sandbox.h"
#include "tests/support/scriptedmessages.h"
#include "tests/support/storefixture.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QTest>

#include <fcntl.h>
#include <unistd.h>

namespace quillo {
namespace {

// The main window over a source folder, with destination 1 moving files to pics/ as cat001...
class ListAfterMove : public testing::Test {
protected:
    ListAfterMove() : FSavedCurrent(QDir::currentPath()) {
        files.folder("src");
        files.folder("pics");
    }
    ~ListAfterMove() override {
        // The process leaves the sandbox folder here, before the sandbox member itself is
        // destroyed.
        form.reset();
        QDir::setCurrent(FSavedCurrent);
    }
    void open(bool preview = true) {
        // The window starts in the process's current folder, so this must come before it is
        // constructed.
        QDir::setCurrent(files.at("src"));
        form = std::make_unique<TfmMain>();
        form->setMessages(&boxes);
        form->cbPreview->setChecked(preview);
        form->show();
        settle();
        // PageKey names a page only after the first show() has run the start-up sequence, so the
        // values are written after it. Name cat with 3 digits gives cat001, and action 0 is the
        // move.
        store::RegIniFile ini;
        ini.WriteString(form->PageKey, store::ValueName(store::kButtom, 1), "Cats");
        ini.WriteString(form->PageKey, store::ValueName(store::kDest, 1), files.at("pics/"));
        ini.WriteString(form->PageKey, store::ValueName(store::kName, 1), "cat");
        ini.WriteInteger(form->PageKey, store::ValueName(store::kDigit, 1), 3);
        ini.WriteInteger(form->PageKey, store::ValueName(store::kAction, 1), 0);
        form->AfficheBouton();
    }
    platform::FileListBox& list() { return *form->FileListBox; }
    void settle() {
        // A timeout is recorded as a failure but ends only this function; the calling test goes
        // on.
        ASSERT_TRUE(QTest::qWaitFor([this] { return !list().updating() && !form->previewPending(); }, 5000));
    }
    // Empty when nothing is selected, which equals what before.value() gives past the last row.
    QString selected() { return list().ItemIndex() < 0 ? QString() : list().Items().at(list().ItemIndex()); }
    QStringList fullRead() {
        platform::FileListBox fresh;
        fresh.setMask(list().Mask());
        fresh.setDirectory(list().Directory());
        return fresh.Items();
    }
    // A file whose name is the given bytes, holding a 4x4 bitmap of one colour.
    void rawFile(const QByteArray& name, QRgb colour) {
        // The bitmap is saved under an ordinary name outside src/, then renamed with raw bytes,
        // because a QString path cannot carry bytes that are not valid UTF-8. The format is given
        // since .tmp names none.
        QImage image(4, 4, QImage::Format_RGB32);
        image.fill(colour);
        const QString temporary = files.at("colour.tmp");
        ASSERT_TRUE(image.save(temporary, "BMP"));
        const QByteArray path = QFile::encodeName(files.at("src")) + '/' + name;
        ASSERT_EQ(::rename(QFile::encodeName(temporary).constData(), path.constData()), 0);
    }
    // Takes the path as bytes for the same reason as rawFile(). A file that is missing or
    // unreadable gives an empty array, which the test below takes as the sign that it was moved
    // away.
    QByteArray rawRead(const QByteArray& path) {
        const int fd = ::open(path.constData(), O_RDONLY);
        if (fd < 0)
            return {};
        QByteArray bytes(1 << 16, '\0');
        const ssize_t got = ::read(fd, bytes.data(), bytes.size());
        ::close(fd);
        bytes.resize(got < 0 ? 0 : got);
        return bytes;
    }

    test::StoreSandbox storeBox;
    test::Sandbox files;
    test::ScriptedMessages boxes;
    std::unique_ptr<TfmMain> form;

private:
    QString FSavedCurrent;
};

// Each step works on the list the previous one left. From a to g, row 1 sends b, then c while x
// and y appear; row 2 of a d e f g x y sends e while a and y vanish; row 0 of d f g x sends d; the
// last row of f g x z sends z and leaves no selection.
TEST_F(ListAfterMove, TheListAfterEachMoveIsWhatAFullReadGivesWithTheSelectionOnTheNextFile) {
    for (const char* name : {"a.jpg", "b.jpg", "c.jpg", "d.jpg", "e.jpg", "f.jpg", "g.jpg"})
        files.file(QStringLiteral("src/") + name);
    open(false); // the files are no pictures
    const struct {
        const char* step;
        int select;
        QStringList addOutside;
        QStringList removeOutside;
    } steps[] = {
        {"a plain move", 1, {}, {}},
        {"another program added files after the selection", 1, {"x.jpg", "y.jpg"}, {}},
        {"another program removed files", 2, {}, {"a.jpg", "y.jpg"}},
        {"the first file", 0, {"z.jpg"}, {}},
        {"the last file", -1, {}, {}},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.step);
        const int index = step.select < 0 ? list().count() - 1 : step.select;
        list().setItemIndex(index);
        const QStringList before = list().Items();
        const QString next = before.value(index + 1);
        // Changed after the names were noted and before the key press, so the window's list is out
        // of date when the move starts.
        for (const QString& name : step.addOutside)
            files.file("src/" + name);
        for (const QString& name : step.removeOutside)
            ASSERT_TRUE(QFile::remove(files.at("src/" + name)));
        QTest::keyClick(&list(), '1');
        // At once, before any read: the moved name is out and its row holds the next file.
        EXPECT_FALSE(list().Items().contains(before.at(index)));
        EXPECT_EQ(selected(), next);
        settle();
        EXPECT_EQ(list().Items(), fullRead());
        EXPECT_EQ(selected(), next);
        EXPECT_TRUE(boxes.errors.isEmpty()) << boxes.errors.join('\n').toStdString();
    }
    EXPECT_EQ(files.entries("pics"),
              QStringList({"cat001.JPG", "cat002.JPG", "cat003.JPG", "cat004.JPG", "cat005.JPG"}));
}

TEST_F(ListAfterMove, NamesThatAreNotUtf8AreLeftOutAndTheListedFileIsTheOneShownAndSent) {
    // Three names that all read as "\uFFFD.jpg"; only the last is really that name.
    rawFile("\xff.jpg", qRgb(0, 0, 255));
    rawFile("\xfe.jpg", qRgb(0, 255, 0));
    rawFile("\xef\xbf\xbd.jpg", qRgb(255, 0, 0));
    files.file("src/plain.jpg", "not a picture");
    open();
    QTest::qWait(1); // the message waits for the event loop
    QCoreApplication::processEvents();

    EXPECT_EQ(list().Items(), QStringList({"plain.jpg", QStringLiteral("\uFFFD.jpg")}));
    ASSERT_EQ(boxes.messages.size(), 1);
    EXPECT_TRUE(boxes.messages[0].contains(QStringLiteral("\\xFE.jpg, \\xFF.jpg")))
        << boxes.messages[0].toStdString();
    EXPECT_TRUE(boxes.messages[0].contains("not valid UTF-8"));
    EXPECT_TRUE(boxes.messages[0].contains(files.at("src")));

    // Row 1 is the name whose bytes really are EF BF BD, the UTF-8 form of U+FFFD; red below
    // proves that its picture was loaded and not one of the two others.
    list().setItemIndex(1);
    form->FileListBoxClick();
    settle();
    ASSERT_FALSE(form->Image1->picture().isNull());
    EXPECT_EQ(form->Image1->picture().pixel(0, 0), qRgb(255, 0, 0));

    const QByteArray src = QFile::encodeName(files.at("src")) + '/';
    const QByteArray blue = rawRead(src + "\xff.jpg");
    const QByteArray green = rawRead(src + "\xfe.jpg");
    const QByteArray red = rawRead(src + "\xef\xbf\xbd.jpg");
    QTest::keyClick(&list(), '1');
    settle();
    EXPECT_EQ(files.read("pics/cat001.JPG"), red);
    EXPECT_TRUE(rawRead(src + "\xef\xbf\xbd.jpg").isEmpty());
    EXPECT_EQ(rawRead(src + "\xff.jpg"), blue);
    EXPECT_EQ(rawRead(src + "\xfe.jpg"), green);
    EXPECT_EQ(list().Items(), QStringList({"plain.jpg"}));
    // A re-read that finds the same names left out says nothing again.
    EXPECT_EQ(boxes.messages.size(), 1);
}

TEST_F(ListAfterMove, LeavingTheFolderDropsItsPictures) {
    QImage image(40, 30, QImage::Format_RGB32);
    image.fill(Qt::red);
    for (const char* name : {"a.bmp", "b.bmp", "c.bmp"})
        ASSERT_TRUE(image.save(files.at(QStringLiteral("src/") + name), "BMP"));
    open();
    list().setItemIndex(1);
    form->FileListBoxClick();
    settle();
    // Something must be cached first, or the zero at the end would prove nothing.
    EXPECT_GT(form->previewPipeline().cachedBytes(), 0);
    EXPECT_LE(form->previewPipeline().peakCachedBytes(), form->previewPipeline().budget());
    // No settle() follows: the cache has to be empty as soon as setDirectory() returns.
    form->DirectoryListBox1->setDirectory(files.at("pics"));
    EXPECT_EQ(form->previewPipeline().cachedBytes(), 0);
}

} // namespace
} // namespace quillo
