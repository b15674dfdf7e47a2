/*
 * Drives a real main window together with the full view it opens, using synthesized keys and
 * clicks, and checks what comes out on disk, in the marks, in the store and in both windows. The
 * fixture prepares a sandboxed folder and store first, then builds the window over them and waits
 * for its list to fill. Most tests select a row, open the view and wait in shows() before pressing
 * the next key, because pictures are decoded on worker threads and a key acts on the file on show.
 * Some tests also ask a MainFullViewHost over the same window directly, without going through the
 * view.
 */
#include "app/main.h"
#include "app/main_fullview.h"
#include "fullview/fullview.h"
#include "marks/markfiles.h"
#include "platform/filelist.h"
#include "platform/pictureview.h"
#include "store/layout.h"
#include "store/reginifile.h"
#include "tests/support/printers.h"
#include "tests/support/sandbox.h"
#include "tests/support/scriptedmessages.h"
#include "tests/support/storefixture.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QDeadlineTimer>
#include <QDir>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QTest>
#include <QThread>

namespace quillo {
namespace {

// The main window over a folder of small JPEGs, a fresh store, one move and one copy destination.
class FullViewMainTest : public testing::Test {
protected:
    // Order matters here: the pictures, the current directory and the stored page must be in place
    // before TfmMain is constructed, as the window is given no path and no page by this code.
    FullViewMainTest() : FSavedCurrent(QDir::currentPath()) {
        files.folder("src");
        for (const char* name : {"a.jpg", "b.jpg", "c.jpg", "d.jpg"}) {
            QImage image(64, 48, QImage::Format_RGB32);
            image.fill(Qt::darkGreen);
            image.save(files.at(QStringLiteral("src/") + name), "JPG");
        }
        files.folder("family");
        QDir::setCurrent(files.at("src"));
        {
            // The inner block ends the life of the store object before the window is constructed,
            // so the two do not overlap.
            store::RegIniFile ini;
            ini.WriteString(store::BaseKey(), QStringLiteral("Folder1"), QStringLiteral("Default"));
            ini.WriteString(store::BaseKey(), QStringLiteral("Folder2"), QStringLiteral("travel"));
            const QString page = store::PageKeyOf(QStringLiteral("Default"));
            // Both destinations share one folder and differ in prefix and action, so a result
            // tells by its name which key made it: destination 1 moves (action 0) to fam001,
            // destination 2 copies (action 1) to print001.
            define(ini, page, 1, QStringLiteral("family"), files.at("family") + '/', QStringLiteral("fam"),
                   0);
            define(ini, page, 2, QStringLiteral("prints"), files.at("family") + '/', QStringLiteral("print"),
                   1);
        }
        form = std::make_unique<TfmMain>();
        form->setMessages(&boxes);
        form->show();
        // The folder is listed on a worker.
        const QDeadlineTimer deadline(10000);
        // No event loop runs during a test, so events are pumped by hand. Four is the number of
        // JPEGs written above. When the ten seconds run out the constructor just goes on, and a
        // list that did not fill shows up in the checks of the test itself.
        while (form->FileListBox->count() < 4 && !deadline.hasExpired()) {
            QApplication::processEvents();
            QThread::msleep(2);
        }
    }
    // The window goes first, while the message script and the sandboxes it works with still exist.
    // The current directory is left next, because the sandbox that holds src is destroyed only
    // after this body, with the other members.
    ~FullViewMainTest() override {
        form.reset();
        QDir::setCurrent(FSavedCurrent);
    }
    // Writes the five values of destination n, counted from 1 as the digit keys are. The digit
    // count is fixed at 3, which is why the first file sent with prefix fam is expected as fam001.
    static void define(store::RegIniFile& ini, const QString& page, int n, const QString& caption,
                       const QString& folder, const QString& prefix, int action) {
        ini.WriteString(page, store::ValueName(store::kButtom, n), caption);
        ini.WriteString(page, store::ValueName(store::kDest, n), folder);
        ini.WriteString(page, store::ValueName(store::kName, n), prefix);
        ini.WriteInteger(page, store::ValueName(store::kDigit, n), 3);
        ini.WriteInteger(page, store::ValueName(store::kAction, n), action);
    }
    // Dereferences without a check, so the view must have been opened before. shows() tests the
    // pointer first for this reason.
    fullview::FullView& view() { return *form->fullView(); }
    // Waits (for the worker threads' decode) until the view shows name.
    bool shows(const QString& name) {
        const QDeadlineTimer deadline(10000);
        while (!deadline.hasExpired()) {
            QApplication::processEvents();
            // Compares the file on show, not the one wanted, since the wanted file may still be
            // decoding. Only the bare name counts, which is enough with all pictures in one
            // folder.
            if (form->fullView() && QFileInfo(view().shownPath()).fileName() == name)
                return true;
            QThread::msleep(2);
        }
        // The failure is recorded here, so a caller needs no message of its own. Shown path,
        // decode error and wanted path together tell a failed or slow decode from a step to the
        // wrong file.
        ADD_FAILURE() << "shows " << (form->fullView() ? view().shownPath().toStdString() : "no view") << " "
                      << (form->fullView() ? view().shown().error.toStdString() : "") << ", wanted "
                      << (form->fullView() ? view().wantedPath().toStdString() : "");
        return false;
    }
    // A key press as X11 delivers it, with its key code.
    void press(int key, Qt::KeyboardModifiers mods, quint32 code, bool repeat = false) {
        // Built by hand because QTest::keyClick has no parameter for a native scan code or for
        // auto-repeat. The two zeros are the native virtual key and modifiers. sendEvent returns
        // after the event was handled, so the effect can be checked at once; no release follows.
        QKeyEvent event(QEvent::KeyPress, key, mods, code, 0, 0, QString(), repeat);
        QCoreApplication::sendEvent(&view(), &event);
    }
    // Asks readMarks for the file instead of asking the window, so the checks do not rest on what
    // the window believes it has written.
    marks::Marks marksOf(const char* name) {
        return marks::readMarks(files.at(QStringLiteral("src/") + name));
    }
    QString selectedName() const { return QFileInfo(form->selectedFilePath()).fileName(); }

    // Members are built in this order and destroyed in reverse. The store sandbox must exist
    // before the constructor writes to the store, and the messages must outlive the window, which
    // holds a pointer to them.
    test::StoreSandbox storeBox;
    test::Sandbox files;
    test::ScriptedMessages boxes;
    std::unique_ptr<TfmMain> form;

private:
    QString FSavedCurrent;
};

TEST_F(FullViewMainTest, OpensFromEnterOnTheListAndFromADoubleClickOnThePreview) {
    form->FileListBox->setItemIndex(1);
    QTest::keyClick(form->FileListBox, Qt::Key_Return);
    // Fatal on purpose: view() below would dereference a null pointer. That no wait comes before
    // it also shows that Enter opens the view before the key event returns.
    ASSERT_NE(form->fullView(), nullptr);
    EXPECT_TRUE(form->FullViewOpen());
    EXPECT_TRUE(shows(QStringLiteral("b.jpg")));
    QTest::keyClick(&view(), Qt::Key_Escape);
    EXPECT_FALSE(form->FullViewOpen());

    // A different row than before, so the second opening has to take up the current selection and
    // cannot pass by still showing b.jpg.
    form->FileListBox->setItemIndex(2);
    QTest::mouseDClick(form->Image1, Qt::LeftButton);
    EXPECT_TRUE(form->FullViewOpen());
    EXPECT_TRUE(shows(QStringLiteral("c.jpg")));
}

TEST_F(FullViewMainTest, F11OpensItAlsoWhileTheMainWindowIsNotTheActiveWindow) {
    // A closed message box can leave no window active, while the keys still come to the list.
    QWidget other;
    other.show();
    QApplication::setActiveWindow(&other);
    // Guards the premise: with the main window active, the rest would pass without proving
    // anything about an inactive one.
    ASSERT_NE(QApplication::activeWindow(), form.get());
    form->FileListBox->setItemIndex(2);
    QTest::keyClick(form->FileListBox, Qt::Key_F11);
    EXPECT_TRUE(form->FullViewOpen());
    EXPECT_TRUE(shows(QStringLiteral("c.jpg")));
}

TEST_F(FullViewMainTest, SendsAsTheMainWindowDoesAndHandsBackTheFileOnShow) {
    form->FileListBox->setItemIndex(0);
    form->OpenFullView();
    ASSERT_TRUE(shows(QStringLiteral("a.jpg")));
    // The band has the page of the main window, copy destinations marked.
    const fullview::DestinationPage page = MainFullViewHost(*form).page();
    EXPECT_EQ(page.name, QStringLiteral("Default"));
    // The page's array counts from 0 while keys and stored value names count from 1, so
    // destinations[0] is what key 1 sends to.
    EXPECT_EQ(page.destinations[0].caption, QStringLiteral("family"));
    EXPECT_FALSE(page.destinations[0].copy);
    EXPECT_TRUE(page.destinations[1].copy);

    QTest::keyClick(&view(), Qt::Key_1); // move a.jpg
    // The sent file takes prefix, number and an upper-case extension: a.jpg becomes fam001.JPG. As
    // it was moved, the view has to go on to b.jpg by itself.
    EXPECT_TRUE(files.exists("family/fam001.JPG"));
    EXPECT_FALSE(files.exists("src/a.jpg"));
    EXPECT_EQ(view().feedback(), QStringLiteral("→ family/fam001.JPG · Ctrl+Z undoes"));
    ASSERT_TRUE(shows(QStringLiteral("b.jpg")));
    EXPECT_EQ(selectedName(), QStringLiteral("b.jpg")); // the main list shows the next too
    // Copy b.jpg: both views stay on it, so that a move to another destination next takes it too.
    QTest::keyClick(&view(), Qt::Key_2);
    EXPECT_TRUE(files.exists("family/print001.JPG"));
    EXPECT_TRUE(files.exists("src/b.jpg"));
    EXPECT_EQ(view().wantedPath(), files.at("src/b.jpg"));
    EXPECT_EQ(selectedName(), QStringLiteral("b.jpg"));
    QTest::keyClick(&view(), Qt::Key_1);
    // The number runs on per prefix: fam001 is taken, so this is fam002, and print001 in the same
    // folder does not count.
    EXPECT_TRUE(files.exists("family/fam002.JPG"));
    EXPECT_FALSE(files.exists("src/b.jpg"));
    ASSERT_TRUE(shows(QStringLiteral("c.jpg")));
    QTest::keyClick(&view(), Qt::Key_Right);
    ASSERT_TRUE(shows(QStringLiteral("d.jpg")));

    QTest::keyClick(&view(), Qt::Key_Escape);
    EXPECT_FALSE(form->FullViewOpen());
    // Right moved from c.jpg to d.jpg inside the view only, so this proves that the list followed.
    EXPECT_EQ(selectedName(), QStringLiteral("d.jpg"));
    // The preview catches up with the selection once the view has gone.
    const QDeadlineTimer deadline(10000);
    while (form->Image1->picture().isNull() && !deadline.hasExpired()) {
        QApplication::processEvents();
        QThread::msleep(2);
    }
    // The size of the images the fixture wrote, so the preview holds a decoded picture and not a
    // placeholder.
    EXPECT_EQ(form->Image1->naturalSize(), QSize(64, 48));
}

TEST_F(FullViewMainTest, NamesTheCompanionsThatWentAlongAndUndoesThroughTheJournal) {
    files.file("src/a.CR2", "raw");
    files.file("src/a.xmp", "sidecar");
    // The two companions were written after the window had listed the folder, so it must list
    // again. The row is then looked up by name, since new entries could shift it.
    form->FileListBox->Update();
    form->FileListBox->setItemIndex(form->FileListBox->rowOf(QStringLiteral("a.jpg")));
    form->OpenFullView();
    ASSERT_TRUE(shows(QStringLiteral("a.jpg")));

    QTest::keyClick(&view(), Qt::Key_1);
    EXPECT_TRUE(files.exists("family/fam001.JPG"));
    // Files with the same base name travel as one group and share one number. The feedback names
    // the JPEG in full and the others by extension only.
    EXPECT_TRUE(files.exists("family/fam001.CR2"));
    EXPECT_TRUE(files.exists("family/fam001.XMP"));
    EXPECT_EQ(view().feedback(), QStringLiteral("→ family/fam001.JPG + CR2, XMP · Ctrl+Z undoes"));

    // Ctrl+Z in the view undoes through the main window's journal: the whole group comes back.
    QTest::keyClick(&view(), Qt::Key_Z, Qt::ControlModifier);
    // Undo restores the original names with their case: CR2 was upper-case and xmp lower-case
    // before the move made both upper-case.
    EXPECT_TRUE(files.exists("src/a.jpg"));
    EXPECT_TRUE(files.exists("src/a.CR2"));
    EXPECT_TRUE(files.exists("src/a.xmp"));
    EXPECT_FALSE(files.exists("family/fam001.JPG"));
    EXPECT_FALSE(view().feedbackIsError()) << view().feedback().toStdString();
}

// Destination 3 has no caption: the band says what the main window says, nothing is asked (no
// folder prompt with an empty name) and nothing is sent.
TEST_F(FullViewMainTest, AnUndefinedDestinationSaysSoAndAsksNothing) {
    form->FileListBox->setItemIndex(0);
    form->OpenFullView();
    ASSERT_TRUE(shows(QStringLiteral("a.jpg")));
    // The fixture defines destinations 1 and 2 only, so 3 is the first without a caption.
    QTest::keyClick(&view(), Qt::Key_3);
    EXPECT_EQ(view().feedback(), QStringLiteral("Use the right mouse button to define action !"));
    EXPECT_TRUE(view().feedbackIsError());
    // The scripted messages record what would have been dialogs. All three lists must stay empty,
    // since the answer belongs in the band alone.
    EXPECT_TRUE(boxes.questions.isEmpty()) << boxes.questions.join('\n').toStdString();
    EXPECT_TRUE(boxes.messages.isEmpty());
    EXPECT_TRUE(boxes.errors.isEmpty());
    EXPECT_TRUE(files.entries("family").isEmpty());
    EXPECT_EQ(form->FileListBox->count(), 4);
    EXPECT_EQ(view().wantedPath(), files.at("src/a.jpg"));
}

// The last file moved from the full view: back in the main window, the preview shows nothing,
// not the picture that left.
TEST_F(FullViewMainTest, TheLastFileMovedFromTheViewLeavesThePreviewEmpty) {
    form->FileListBox->setItemIndex(0);
    form->FileListBoxClick();
    // The preview must hold a picture before the view opens; otherwise finding it empty at the end
    // would prove nothing.
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return !form->Image1->picture().isNull() && !form->previewPending(); }));
    form->OpenFullView();
    for (const char* name : {"a.jpg", "b.jpg", "c.jpg", "d.jpg"}) {
        // Each key moves the file on show, so the wait keeps the four moves apart. After d.jpg no
        // file is left and the view turns to its sorted state.
        ASSERT_TRUE(shows(QString::fromLatin1(name)));
        QTest::keyClick(&view(), Qt::Key_1);
    }
    EXPECT_TRUE(view().showsSorted());
    QTest::keyClick(&view(), Qt::Key_Escape);
    // A preview still on its way could arrive after the check and put a picture back, so pending
    // work is waited out first.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !form->previewPending(); }));
    QApplication::processEvents();
    EXPECT_TRUE(form->Image1->picture().isNull());
    EXPECT_EQ(form->lbPosition->text(), QStringLiteral("Folder sorted"));
}

TEST_F(FullViewMainTest, TabMovesTheMainWindowsPageSelector) {
    form->OpenFullView();
    QTest::keyClick(&view(), Qt::Key_Tab);
    // The store names two pages, Default and travel, so one Tab goes forward and a second wraps
    // round to Default. Backtab from Default wraps the other way, to travel again.
    EXPECT_EQ(form->cbFolder->currentText(), QStringLiteral("travel"));
    EXPECT_EQ(form->PageKey, store::PageKeyOf(QStringLiteral("travel")));
    QTest::keyClick(&view(), Qt::Key_Tab);
    EXPECT_EQ(form->cbFolder->currentText(), QStringLiteral("Default"));
    QTest::keyClick(&view(), Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_EQ(form->cbFolder->currentText(), QStringLiteral("travel"));
}

TEST_F(FullViewMainTest, TheWindowedPlaceIsKeptInTheStore) {
    MainFullViewHost host(*form);
    EXPECT_TRUE(host.windowedGeometry().isEmpty());
    host.setWindowedGeometry(QRect(40, 30, 900, 600));
    // Read back through a new store object and a new host, so the value cannot come from memory
    // kept in the first host.
    const store::RegIniFile ini;
    EXPECT_EQ(ini.ReadInteger(store::BaseKey(), QLatin1String(kFullViewWidth), 0), 900);
    EXPECT_EQ(MainFullViewHost(*form).windowedGeometry(), QRect(40, 30, 900, 600));
}

// The mark keys on the file on show, one journal step each, as the main window makes them.
struct ViewMarkStep {
    const char* name;
    int key;
    Qt::KeyboardModifiers mods;
    // X11 key code, from which the digit is taken: 10 to 18 are the top row's 1 to 9, and 19 is 0.
    quint32 code;
    bool repeat;
    // Rating expected after this step: 1 to 5 stars, 0 for none, -1 for rejected.
    int rating;
    const char* label;
    const char* feedback;
};

TEST_F(FullViewMainTest, MarkKeysMarkTheFileOnShowAndTheBandSaysSo) {
    const Qt::KeyboardModifiers ctrl = Qt::ControlModifier;
    // The steps build on each other on one file, so their order counts. The held Ctrl+5 changes
    // nothing and leaves 3 stars and the old feedback; Ctrl+7 sets a label beside the 2 stars;
    // Ctrl+X replaces the rating by -1, and a second Ctrl+X gives 0, not the earlier 2.
    const ViewMarkStep steps[] = {
        {"Ctrl+3", Qt::Key_3, ctrl, 12, false, 3, "", "a.jpg: ★★★"},
        {"held Ctrl+5 once only", Qt::Key_5, ctrl, 14, true, 3, "", "a.jpg: ★★★"},
        {"AZERTY Ctrl+' is four", Qt::Key_Apostrophe, ctrl, 13, false, 4, "", "a.jpg: ★★★★"},
        {"keypad Ctrl+2 without NumLock", Qt::Key_Down, ctrl | Qt::KeypadModifier, 88, false, 2, "",
         "a.jpg: ★★"},
        {"Ctrl+7 Yellow", Qt::Key_7, ctrl, 16, false, 2, "Yellow", "a.jpg: ★★ · Yellow"},
        {"Ctrl+7 again: none", Qt::Key_7, ctrl, 16, false, 2, "", "a.jpg: ★★"},
        {"Ctrl+X rejects", Qt::Key_X, ctrl, 53, false, -1, "", "a.jpg: rejected"},
        {"Ctrl+X again", Qt::Key_X, ctrl, 53, false, 0, "", "a.jpg: no stars"},
    };
    form->FileListBox->setItemIndex(0);
    form->OpenFullView();
    ASSERT_TRUE(shows(QStringLiteral("a.jpg")));
    MainFullViewHost host(*form);
    for (const ViewMarkStep& step : steps) {
        SCOPED_TRACE(step.name);
        press(step.key, step.mods, step.code, step.repeat);
        EXPECT_EQ(marksOf("a.jpg").rating, step.rating);
        EXPECT_EQ(marksOf("a.jpg").label, QString::fromUtf8(step.label));
        EXPECT_EQ(view().feedback(), QString::fromUtf8(step.feedback));
        EXPECT_EQ(view().shownPath(), files.at("src/a.jpg"));
    }
    // The last step left the rating at 0, so one undo must lead from four stars back to exactly
    // that.
    press(Qt::Key_4, ctrl, 13);
    EXPECT_EQ(host.marksText(0), QStringLiteral("★★★★"));
    // Ctrl+Z in the view takes the mark back.
    press(Qt::Key_Z, ctrl, 52);
    EXPECT_EQ(marksOf("a.jpg").rating, 0);
    EXPECT_FALSE(view().feedbackIsError()) << view().feedback().toStdString();
}

TEST_F(FullViewMainTest, TheStarFilterKeysNarrowWhatTheViewWalksThrough) {
    const Qt::KeyboardModifiers ctrl = Qt::ControlModifier;
    form->FileListBox->setItemIndex(0);
    form->OpenFullView();
    ASSERT_TRUE(shows(QStringLiteral("a.jpg")));
    press(Qt::Key_3, ctrl, 12);
    press(Qt::Key_Right, Qt::NoModifier, 114);
    ASSERT_TRUE(shows(QStringLiteral("b.jpg")));
    press(Qt::Key_1, ctrl, 10);
    press(Qt::Key_Right, Qt::NoModifier, 114);
    ASSERT_TRUE(shows(QStringLiteral("c.jpg")));
    press(Qt::Key_5, ctrl, 14);

    MainFullViewHost host(*form);
    // Files now have 3, 1, 5 and no stars. "At least three" keeps a.jpg and c.jpg, hence 2 of 4.
    // With Shift the layout types #, so key code 12 is what says 3.
    press(Qt::Key_NumberSign, ctrl | Qt::ShiftModifier, 12);
    EXPECT_EQ(view().feedback(), QStringLiteral("2 of 4 shown, ★3+"));
    EXPECT_EQ(host.filterText(), QStringLiteral("2 of 4 shown, ★3+"));
    EXPECT_EQ(view().shownPath(), files.at("src/c.jpg")) << "the file on show stays while it is shown";
    press(Qt::Key_Left, Qt::NoModifier, 113);
    EXPECT_TRUE(shows(QStringLiteral("a.jpg"))) << "b.jpg has one star: passed over";
    // Filtered out from under the view: it goes on to the next shown file.
    press(Qt::Key_2, ctrl, 11);
    EXPECT_TRUE(shows(QStringLiteral("c.jpg")));
    // Key code 19 is the top row's 0: at least no stars, which lifts the filter and empties its
    // text.
    press(Qt::Key_ParenRight, ctrl | Qt::ShiftModifier, 19);
    EXPECT_EQ(form->FileListBox->count(), 4);
    EXPECT_EQ(host.filterText(), QString());
}

// Enter in the compare view: every other frame rejected, one journal step for all of them.
TEST_F(FullViewMainTest, RejectOthersIsOneStepThatOneUndoTakesBack) {
    MainFullViewHost host(*form);
    // A frame rejected before is no reject once kept; one already rejected stays so.
    form->markFile(0, marks::MarkChange::toggleReject());
    form->markFile(2, marks::MarkChange::toggleReject());
    // Takes the rows to reject and then the row to keep. Row 0 was rejected beforehand and must
    // come out clean; row 2 was rejected already, so toggling it again would be wrong.
    const fullview::Feedback kept = host.rejectOthers({1, 2, 3}, 0);
    EXPECT_EQ(kept.outcome, fullview::Feedback::Outcome::Done);
    EXPECT_EQ(marksOf("a.jpg").rating, 0);
    for (const char* name : {"b.jpg", "c.jpg", "d.jpg"})
        EXPECT_TRUE(marksOf(name).rejected()) << name;
    EXPECT_EQ(selectedName(), QStringLiteral("a.jpg"));
    // A single undo has to cover all frames. b.jpg and d.jpg had no marks before, so their
    // sidecars must vanish, while a.jpg and c.jpg return to the rejects made at the start.
    form->undoLast();
    for (const char* name : {"b.jpg.xmp", "d.jpg.xmp"})
        EXPECT_FALSE(files.exists(QStringLiteral("src/") + name)) << name;
    EXPECT_TRUE(marksOf("a.jpg").rejected()) << "as it was before Enter";
    EXPECT_TRUE(marksOf("c.jpg").rejected());
}

} // namespace
} // namespace quillo
