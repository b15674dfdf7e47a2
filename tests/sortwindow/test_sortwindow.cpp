#include "anigif/Anigif.h"
#include "anigif/frametimer.h"
#include "app/main.h"
#include "app/sorting.h"
#include "platform/filelist.h"
#include "platform/folderlist.h"
#include "platform/messages.h"
#include "platform/pictureview.h"
#include "platform/progress.h"
#include "store/layout.h"
#include "store/reginifile.h"
#include "store/storeerror.h"
#include "tests/store/rawdb.h"
#include "tests/support/logcapture.h"
#include "tests/support/printers.h"
#include "tests/support/sandbox.h"
#include "tests/support/scriptedmessages.h"
#include "tests/support/storefixture.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QProgressDialog>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <functional>

namespace quillo {
namespace {

const QString kEmptyCaption = QStringLiteral("Use the right mouse button to define action !");

// The main window over a source folder of pictures, with a fresh store and scripted boxes.
class SortWindowTest : public testing::Test {
protected:
    SortWindowTest() : FSavedCurrent(QDir::currentPath()) {
        for (const char* name : {"a.jpg", "B.jpg", "c.gif", "D.jpeg", "e.bmp"})
            files.file(QStringLiteral("src/") + name, name);
        QDir::setCurrent(files.at("src"));
        form = std::make_unique<TfmMain>();
        form->setMessages(&boxes);
        // The files hold their own names, no pictures: the first one, selected as the folder
        // opens, is not to be shown.
        form->cbPreview->setChecked(false);
        form->show(); // start-up: the page "Default" is current
        settle();
    }
    ~SortWindowTest() override {
        form.reset();
        QDir::setCurrent(FSavedCurrent);
    }

    void define(int n, const QString& caption, const QString& folder, const QString& prefix, int action) {
        store::RegIniFile ini;
        ini.WriteString(form->PageKey, store::ValueName(store::kButtom, n), caption);
        ini.WriteString(form->PageKey, store::ValueName(store::kDest, n), folder);
        ini.WriteString(form->PageKey, store::ValueName(store::kName, n), prefix);
        ini.WriteInteger(form->PageKey, store::ValueName(store::kDigit, n), 3);
        ini.WriteInteger(form->PageKey, store::ValueName(store::kAction, n), action);
        form->AfficheBouton();
    }
    platform::FileListBox& list() { return *form->FileListBox; }
    // Lets the list's background read and the preview's decode arrive.
    void settle() {
        EXPECT_TRUE(QTest::qWaitFor([this] { return !list().updating() && !form->previewPending(); }, 5000));
    }
    void key(QWidget* widget, char c) { QTest::keyClick(widget, c); }
    void click(int n, Qt::MouseButton button = Qt::LeftButton) {
        QTest::mouseClick(form->destinationButton(n), button);
    }

    test::StoreSandbox storeBox;
    test::Sandbox files;
    test::ScriptedMessages boxes;
    std::unique_ptr<TfmMain> form;

private:
    QString FSavedCurrent;
};

TEST_F(SortWindowTest, DigitKeyMovesTheFileAndTheListMovesOn) {
    define(3, "Pets", files.at("pics/"), "cat", 0);
    files.file("pics/cat001.JPG", "old");
    list().setItemIndex(0);
    key(&list(), '3');
    EXPECT_EQ(files.read("pics/cat002.JPG"), "a.jpg");
    EXPECT_EQ(list().Items(), (QStringList{"B.jpg", "c.gif", "D.jpeg", "e.bmp"}));
    EXPECT_EQ(list().ItemIndex(), 0) << "the same place now holds the next file";

    // The last file of the list: afterwards nothing is selected, and the preview shows nothing
    // rather than a picture that is no longer there.
    QImage picture(4, 3, QImage::Format_RGB32);
    picture.fill(Qt::red);
    ASSERT_TRUE(picture.save(files.at("src/e.bmp"), "BMP"));
    form->cbPreview->setChecked(true);
    list().setItemIndex(3);
    form->FileListBoxClick();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !form->previewPending(); }));
    ASSERT_EQ(form->Image1->naturalSize(), QSize(4, 3));
    key(form->destinationButton(1), '3');
    ASSERT_TRUE(QTest::qWaitFor([&] { return !form->previewPending(); }));
    EXPECT_TRUE(files.exists("pics/cat003.BMP"));
    EXPECT_EQ(list().count(), 3);
    EXPECT_EQ(list().ItemIndex(), -1);
    EXPECT_TRUE(form->Image1->picture().isNull());
    EXPECT_TRUE(form->AniGif->isHidden());
    EXPECT_TRUE(boxes.messages.isEmpty() && boxes.errors.isEmpty());
}

TEST_F(SortWindowTest, CopyKeepsTheSelectionOnTheCopiedFile) {
    define(10, "Backup", files.at("copies/"), "", 1);
    files.folder("copies");
    list().setItemIndex(2);
    key(&list(), '0'); // "0" is the tenth destination
    // The same file again: asked first, from the journal.
    boxes.answer = [] { return true; };
    key(form->cbPreview, '0');
    EXPECT_EQ(boxes.questions, QStringList{"c.gif was already copied to " + files.at("copies") +
                                           " as 001.GIF. Copy it again?"});
    EXPECT_EQ(files.read("copies/001.GIF"), "c.gif");
    EXPECT_EQ(files.read("copies/002.GIF"), "c.gif");
    EXPECT_EQ(list().count(), 5);
    EXPECT_EQ(list().ItemIndex(), 2);
}

// "Action" is read only once the file is in place: a value of the wrong type stops only an
// action that got that far, and then the file placed for it goes again.
TEST_F(SortWindowTest, ActionValueIsReadOnlyAfterTheCopy) {
    define(1, "Pets", files.at("pics/"), "cat", 0);
    test::RawDb(storeBox.fileName()).exec("UPDATE reg_value SET type = 4 WHERE name_folded = 'action1'");
    list().setItemIndex(0);
    boxes.answer = [] { return false; };
    EXPECT_NO_THROW(form->Action(1)) << "folder declined: nothing copied, Action not read";
    files.folder("pics");
    EXPECT_THROW(form->Action(1), store::StoreError);
    EXPECT_TRUE(files.entries("pics").isEmpty());
    EXPECT_EQ(list().count(), 5);
    EXPECT_EQ(files.read("src/a.jpg"), "a.jpg");
}

// A destination without a caption is not defined yet: its click and its digit say so alike.
TEST_F(SortWindowTest, EmptyCaptionStopsTheClickAndTheDigit) {
    define(2, "", files.at("pics/"), "cat", 0);
    files.folder("pics");
    list().setItemIndex(0);
    click(2);
    EXPECT_EQ(boxes.messages, QStringList{kEmptyCaption});
    key(&list(), '2');
    EXPECT_EQ(boxes.messages, (QStringList{kEmptyCaption, kEmptyCaption}));
    EXPECT_TRUE(files.entries("pics").isEmpty());
    EXPECT_TRUE(boxes.questions.isEmpty());

    define(2, "Pets", files.at("pics/"), "cat", 0);
    click(2);
    key(&list(), '2');
    EXPECT_EQ(files.entries("pics"), (QStringList{"cat001.JPG", "cat002.JPG"}));
    EXPECT_EQ(boxes.messages.size(), 2);
}

// A file gone since it was listed: the user is told which and why, and the list is read again.
TEST_F(SortWindowTest, VanishedFileIsReportedAndTheListReRead) {
    define(1, "Pets", files.at("pics/"), "cat", 0);
    files.folder("pics");
    list().setItemIndex(1);
    QFile::remove(files.at("src/B.jpg"));
    try {
        form->Action(1);
        ADD_FAILURE() << "no error";
    } catch (const std::exception& e) {
        EXPECT_EQ(QString::fromStdString(e.what()),
                  "Cannot read " + files.at("src/B.jpg") + ": No such file or directory");
    }
    EXPECT_EQ(list().Items(), (QStringList{"a.jpg", "c.gif", "D.jpeg", "e.bmp"}));
    EXPECT_EQ(list().ItemIndex(), 1);
    EXPECT_TRUE(files.entries("pics").isEmpty());
}

// Sidecars and RAW pairs go with the picture unless the store's "Companions" says 0; the
// window's hooks hear each send.
TEST_F(SortWindowTest, CompanionsFollowUnlessTurnedOff) {
    define(1, "Pets", files.at("pics/"), "cat", 0);
    files.folder("pics");
    files.file("src/a.CR2", "raw");
    files.file("src/c.xmp", "sidecar");
    QList<int> heard;
    int prepared = 0;
    form->OnPrepareSorter = [&](Sorter&) { ++prepared; };
    form->OnSendOutcome = [&](const SendOutcome& outcome) { heard << int(outcome.files.size()); };
    list().setMask("*.jpg;*.cr2;*.gif");
    ASSERT_EQ(list().Items(), (QStringList{"a.CR2", "a.jpg", "B.jpg", "c.gif"}));
    list().setItemIndex(1);
    key(&list(), '1');
    EXPECT_EQ(files.entries("pics"), (QStringList{"cat001.CR2", "cat001.JPG"}));
    EXPECT_EQ(files.read("pics/cat001.CR2"), "raw");
    EXPECT_EQ(list().Items(), (QStringList{"B.jpg", "c.gif"}));
    EXPECT_EQ(list().ItemIndex(), 0) << "the file after the sent one, though its RAW was listed before it";

    store::RegIniFile().WriteString(store::BaseKey(), store::kCompanions, "0");
    list().setItemIndex(list().Items().indexOf("c.gif"));
    key(&list(), '1');
    EXPECT_EQ(files.entries("pics"), (QStringList{"cat001.CR2", "cat001.JPG", "cat002.GIF"}));
    EXPECT_TRUE(files.exists("src/c.xmp"));
    EXPECT_EQ(heard, (QList<int>{2, 1}));
    EXPECT_EQ(prepared, 2);
}

TEST_F(SortWindowTest, RightButtonDefinesOtherButtonsAndKeysDoNothing) {
    QList<int> defined;
    form->OnDefineButton = [&](int n) { defined << n; };
    define(4, "Pets", files.at("pics/"), "cat", 0);
    files.folder("pics");
    list().setItemIndex(0);
    click(4, Qt::RightButton);
    click(7, Qt::RightButton);
    click(4, Qt::MiddleButton);
    QTest::keyClick(form->destinationButton(4), Qt::Key_Space);
    key(&list(), 'x');
    EXPECT_EQ(defined, (QList<int>{4, 7}));
    EXPECT_TRUE(files.entries("pics").isEmpty());
    EXPECT_TRUE(boxes.messages.isEmpty());
}

TEST_F(SortWindowTest, NothingSelectedStillAsksForAMissingFolder) {
    define(5, "New", files.at("new/"), "x", 0);
    list().setItemIndex(-1);
    boxes.answer = [] { return true; };
    key(&list(), '5');
    EXPECT_EQ(boxes.questions, QStringList{"The folder " + files.at("new/") + " don't exit.\r\nMake it ?"});
    EXPECT_TRUE(QDir(files.at("new")).exists());
    EXPECT_TRUE(files.entries("new").isEmpty());
    EXPECT_EQ(list().count(), 5);
    // Not without a word: the status line says why nothing went.
    EXPECT_EQ(form->lbStatus->toolTip(), QString::fromLatin1(kNothingToSendText));
    EXPECT_FALSE(form->statusIsFailure());
}

// A failure said on the status line stays while the user looks at the file it is about, and
// goes with the next send, with another folder, or once the timer (the test's own, run out by
// hand) has counted from the first file the user moved on to.
TEST_F(SortWindowTest, AFailureStaysUntilTheNextSendOrAnotherFolderOrAWhileAfterMovingOn) {
    auto owned = std::make_unique<anigif::ManualFrameTimer>();
    anigif::ManualFrameTimer& timer = *owned;
    form->setFailureTimer(std::move(owned));
    define(1, "Pets", files.at("pics/"), "cat", 1);
    files.folder("pics");
    const QString failure = QStringLiteral("Cannot read the JPEG file a.jpg");
    const struct {
        const char* what;
        std::function<void()> then;
        bool timerRunsOut;
    } cases[] = {
        {"moved on, then the time ran out", [&] { QTest::keyClick(&list(), Qt::Key_Down); }, true},
        {"the next send", [&] { key(&list(), '1'); }, false},
        {"another folder", [&] { form->DirectoryListBox1->setDirectory(files.at("pics")); }, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        form->DirectoryListBox1->setDirectory(files.at("src"));
        form->setStatusText(failure, true);
        // The user stays on the file: the failure stays, and nothing counts.
        form->FileListBoxClick();
        EXPECT_TRUE(form->statusIsFailure());
        EXPECT_FALSE(timer.IsActive());
        c.then();
        if (c.timerRunsOut) {
            EXPECT_TRUE(form->statusIsFailure());
            ASSERT_TRUE(timer.IsActive());
            EXPECT_EQ(timer.periodMs(), TfmMain::kFailureShownMs);
            const int starts = timer.starts();
            QTest::keyClick(&list(), Qt::Key_Down); // counted from the first move, not the last
            EXPECT_EQ(timer.starts(), starts);
            timer.Fire();
        }
        EXPECT_FALSE(form->statusIsFailure());
        EXPECT_NE(form->lbStatus->toolTip(), failure);
        EXPECT_FALSE(timer.IsActive());
    }
}

// A bug report finds in the log what each send and undo did: one line per send naming the file
// and its new name, and the undo's own words.
TEST_F(SortWindowTest, SendsAndUndoesSayInTheLogWhatTheyDid) {
    define(1, "Pets", files.at("pics/"), "cat", 0);
    files.folder("pics");
    files.file("src/a.xmp", "sidecar");
    test::LogCapture log;
    list().setItemIndex(0);
    key(&list(), '1');
    const QStringList sends = log.of("quillo.send");
    ASSERT_EQ(sends.size(), 1) << log.lines.join('\n').toStdString();
    EXPECT_EQ(sends.first(), files.at("src/a.jpg") + " moved to " + files.at("pics/cat001.JPG") + " + XMP");
    QTest::keyClick(&list(), Qt::Key_Z, Qt::ControlModifier);
    ASSERT_TRUE(files.exists("src/a.jpg"));
    const QStringList undoes = log.of("quillo.undo");
    ASSERT_EQ(undoes.size(), 1) << log.lines.join('\n').toStdString();
    EXPECT_TRUE(undoes.first().contains("a.jpg")) << undoes.first().toStdString();
    key(&list(), '4');
    EXPECT_TRUE(log.of("quillo.send").last().contains("not defined")) << log.lines.join('\n').toStdString();
}

// A mask that lists nothing says so; "Folder sorted" is for a folder whose files were sent.
TEST_F(SortWindowTest, AMaskThatMatchesNothingSaysSo) {
    form->eFiltre->setText("*.xyz");
    QTest::keyClick(form->eFiltre, Qt::Key_Return);
    EXPECT_EQ(list().count(), 0);
    EXPECT_EQ(form->lbStatus->toolTip(), "No file matches *.xyz");
    EXPECT_NE(form->lbPosition->text(), "Folder sorted");

    define(1, "Pets", files.at("pics/"), "cat", 0);
    files.folder("pics");
    form->eFiltre->setText("*.gif");
    QTest::keyClick(form->eFiltre, Qt::Key_Return);
    ASSERT_EQ(list().Items(), QStringList{"c.gif"});
    EXPECT_FALSE(form->lbStatus->toolTip().startsWith("No file matches"))
        << form->lbStatus->toolTip().toStdString();
    list().setItemIndex(0);
    key(&list(), '1');
    EXPECT_EQ(list().count(), 0);
    EXPECT_EQ(form->lbPosition->text(), "Folder sorted");
    EXPECT_TRUE(form->lbStatus->toolTip().startsWith("c.gif → ")) << form->lbStatus->toolTip().toStdString();
}

TEST_F(SortWindowTest, SameDestinationCheckBoxWarnsWhenChecked) {
    QTest::mouseClick(form->cbSame, Qt::LeftButton, {}, QPoint(5, form->cbSame->height() / 2));
    ASSERT_TRUE(form->cbSame->isChecked());
    QTest::mouseClick(form->cbSame, Qt::LeftButton, {}, QPoint(5, form->cbSame->height() / 2));
    EXPECT_FALSE(form->cbSame->isChecked());
    EXPECT_EQ(boxes.messages, QStringList{"If is checked, all the files will be converts when you click on a "
                                          "destination button"});
}

TEST_F(SortWindowTest, BatchMovesEveryFileInSortedOrder) {
    define(1, "Pets", files.at("pics/"), "cat", 0);
    files.file("pics/cat002.JPG", "old");
    form->cbSame->setChecked(true);
    boxes.answer = [] { return false; };
    QFile::rename(files.at("pics"), files.at("elsewhere"));
    click(1); // the folder is missing: declined, nothing happens
    EXPECT_EQ(list().count(), 5);
    QFile::rename(files.at("elsewhere"), files.at("pics"));
    files.file("pics/keep.txt");
    // The batch says what it will do, with the first and the last name, and No changes nothing.
    boxes.questions.clear();
    click(1);
    EXPECT_EQ(boxes.questions,
              QStringList{"Move 5 files to " + files.at("pics") + " as cat001.JPG \u2026 cat006.BMP?"});
    EXPECT_EQ(list().count(), 5);
    boxes.answer = [] { return true; };
    click(1);
    // One count of numbers for every extension.
    EXPECT_EQ(files.entries("pics"), (QStringList{"cat001.JPG", "cat002.JPG", "cat003.JPG", "cat004.GIF",
                                                  "cat005.JPG", "cat006.BMP", "keep.txt"}));
    EXPECT_EQ(files.read("pics/cat001.JPG"), "a.jpg");
    EXPECT_EQ(files.read("pics/cat003.JPG"), "B.jpg");
    EXPECT_EQ(files.read("pics/cat005.JPG"), "D.jpeg");
    EXPECT_EQ(list().count(), 0);
    EXPECT_EQ(list().ItemIndex(), -1);
    EXPECT_FALSE(form->FBatchRunning);
    EXPECT_TRUE(boxes.messages.isEmpty() && boxes.errors.isEmpty());
}

TEST_F(SortWindowTest, BatchOfCopiesHandlesEachFileOnce) {
    define(6, "Backup", files.at("copies/"), "", 1);
    form->cbSame->setChecked(true);
    bool runningAtPrompt = false;
    boxes.answer = [&] { return runningAtPrompt = form->FBatchRunning, true; };
    click(6);
    EXPECT_TRUE(runningAtPrompt) << "the preview waits while the batch runs";
    EXPECT_EQ(boxes.questions,
              (QStringList{"The folder " + files.at("copies/") + " don't exit.\r\nMake it ?",
                           "Copy 5 files to " + files.at("copies") + " as 001.JPG \u2026 005.BMP?"}));
    EXPECT_EQ(files.entries("copies"), (QStringList{"001.JPG", "002.JPG", "003.GIF", "004.JPG", "005.BMP"}));
    EXPECT_EQ(files.read("copies/004.JPG"), "D.jpeg");
    EXPECT_EQ(list().count(), 5);
    EXPECT_EQ(list().ItemIndex(), 4);
    EXPECT_FALSE(form->FBatchRunning);
}

// The question comes first and alone. A progress window made before it would come up over it
// (a progress window shows itself within seconds of being made, whatever its minimum duration)
// and take its keys: none may exist, shown or waiting to be shown, while the question waits.
TEST_F(SortWindowTest, TheBatchQuestionIsNotCoveredByTheProgressWindow) {
    define(1, "Pets", files.at("pics/"), "cat", 0);
    files.folder("pics");
    form->cbSame->setChecked(true);
    bool progressMade = false;
    boxes.answer = [&] {
        progressMade = form->findChild<QProgressDialog*>() != nullptr;
        return true;
    };
    click(1);
    EXPECT_EQ(boxes.questions.size(), 1);
    EXPECT_FALSE(progressMade);
    EXPECT_EQ(files.entries("pics").size(), 5u);
}

// A long batch shows its window, which keeps the main window from input, and Cancel stops it
// after the current file.
TEST_F(SortWindowTest, BatchCancelStopsAfterTheCurrentFile) {
    define(1, "Pets", files.at("pics/"), "cat", 0);
    files.folder("pics");
    form->cbSame->setChecked(true);
    boxes.answer = [] { return true; };
    form->FBatchTiming = {0, 0};
    bool blocked = false;
    QTimer::singleShot(0, [&] {
        auto* dialog = qobject_cast<QProgressDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        // The progress window is modal over the main window itself, so the window takes no input.
        blocked = dialog->windowModality() != Qt::NonModal && dialog->parentWidget() == form.get() &&
                  dialog->isVisible();
        dialog->cancel();
    });
    click(1);
    EXPECT_TRUE(blocked);
    const int moved = int(files.entries("pics").size());
    EXPECT_GE(moved, 1);
    EXPECT_LT(moved, 5);
    EXPECT_EQ(list().count(), 5 - moved);
    EXPECT_EQ(list().ItemIndex(), 0) << "the first file not sent";
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}

} // namespace
} // namespace quillo
