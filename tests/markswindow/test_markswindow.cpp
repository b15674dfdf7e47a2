// Marks through the main window: the mark keys on every layout and the keypad, one journal step
// each that Ctrl+Z puts back byte for byte, the rows' stars, chips and rejects, the filter and
// what it does to the arrows and the batch, and the sidecars travelling with a send.
#include "app/history.h"
#include "app/main.h"
#include "journal/journal.h"
#include "marks/filter.h"
#include "marks/markfiles.h"
#include "platform/filelist.h"
#include "platform/folderlist.h"
#include "store/layout.h"
#include "store/reginifile.h"
#include "tests/support/printers.h"
#include "tests/support/sandbox.h"
#include "tests/support/scriptedmessages.h"
#include "tests/support/storefixture.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTreeWidget>

namespace quillo {
namespace {

// A sidecar as Lightroom writes one, with develop settings a mark must keep.
QByteArray lightroomSidecar(int rating, const char* label = "") {
    // RATING and LABEL are placeholders. The replacement minds letter case, so the attribute name
    // xmp:Rating is not touched.
    QByteArray text = R"(<x:xmpmeta xmlns:x="adobe:ns:meta/" x:xmptk="Adobe XMP Core 7.0-c000 1.000000">
 <rdf:RDF xmlns:rdf="http://www.w3.org/1999/02/22-rdf-syntax-ns#">
  <rdf:Description rdf:about=""
    xmlns:xmp="http://ns.adobe.com/xap/1.0/"
    xmlns:crs="http://ns.adobe.com/camera-raw-settings/1.0/"
    xmp:Rating="RATING"LABEL
    crs:Exposure2012="+0.50"/>
 </rdf:RDF>
</x:xmpmeta>
)";
    text.replace("RATING", QByteArray::number(rating));
    // Without a label the whole attribute is left out, rather than written with an empty value.
    text.replace("LABEL", *label ? QByteArray("\n    xmp:Label=\"") + label + '"' : QByteArray());
    return text;
}

// Gives a test four small JPEGs in src, an empty folder keep, and a window that exists only once
// start() has run. Files a test wants the first scan to find must be written before start();
// list(), press(), select() and status() need it to have run.
class MarksWindowTest : public testing::Test {
protected:
    MarksWindowTest() : FSavedCurrent(QDir::currentPath()) {
        files.folder("src");
        // Real images, not placeholder bytes, so the window has something it can decode.
        for (const char* name : {"IMG_0001.JPG", "IMG_0002.JPG", "IMG_0003.JPG", "IMG_0004.JPG"}) {
            QImage image(32, 24, QImage::Format_RGB32);
            image.fill(Qt::darkCyan);
            image.save(files.at(QStringLiteral("src/") + name), "JPG");
        }
        files.folder("keep");
        QDir::setCurrent(files.at("src"));
    }
    ~MarksWindowTest() override {
        // The window goes first, while the current folder and the other members it uses are still
        // there.
        form.reset();
        QDir::setCurrent(FSavedCurrent);
    }
    // The window over src, its marks read.
    void start() {
        form = std::make_unique<TfmMain>();
        // The window gets a pointer, so boxes must outlive it; it is declared before form and is
        // therefore destroyed later.
        form->setMessages(&boxes);
        form->show();
        form->DirectoryListBox1->setDirectory(files.at("src"));
        // The marks are not there as soon as the folder is set, so the test waits up to 10 seconds
        // for the scan to end. A failure here returns from start() only, and the test goes on.
        ASSERT_TRUE(QTest::qWaitFor([&] { return !form->marksScanning(); }, 10000));
    }
    platform::FileListBox& list() { return *form->FileListBox; }
    // A key press as X11 delivers it: the key, its modifiers and its key code.
    void press(int key, Qt::KeyboardModifiers mods, quint32 code, bool repeat = false) {
        // The code is passed as the native scan code, which tells the key's position whatever
        // symbol the layout puts on it. The event goes straight to the list, so keyboard focus
        // plays no part.
        QKeyEvent event(QEvent::KeyPress, key, mods, code, 0, 0, QString(), repeat);
        QCoreApplication::sendEvent(form->FileListBox, &event);
    }
    // Destination 1 moves to keep/ as keep001 ...
    void defineKeep() {
        // Needs start() first, as the entries go under the open window's page key. Three digits
        // make the first name keep001. The buttons are refreshed last, once the entries are
        // stored.
        store::RegIniFile ini;
        ini.WriteString(form->PageKey, store::ValueName(store::kButtom, 1), "keep");
        ini.WriteString(form->PageKey, store::ValueName(store::kDest, 1), files.at("keep/"));
        ini.WriteString(form->PageKey, store::ValueName(store::kName, 1), "keep");
        ini.WriteInteger(form->PageKey, store::ValueName(store::kDigit, 1), 3);
        ini.WriteInteger(form->PageKey, store::ValueName(store::kAction, 1), 0);
        form->AfficheBouton();
    }
    void select(const QString& name) { list().setItemIndex(list().rowOf(name)); }
    // Read from disk and not from the window, so a test sees what was really written.
    marks::Marks marksOf(const QString& name) {
        return marks::readMarks(files.at(QStringLiteral("src/") + name));
    }
    QString status() const { return form->lbStatus->toolTip(); }

    test::StoreSandbox storeBox;
    test::Sandbox files;
    test::ScriptedMessages boxes;
    std::unique_ptr<TfmMain> form;

private:
    QString FSavedCurrent;
};

constexpr Qt::KeyboardModifiers kCtrl = Qt::ControlModifier;
constexpr Qt::KeyboardModifiers kKeypad = Qt::KeypadModifier;

// One press after another on the selected file, and the marks its sidecar says then.
struct MarkStep {
    // The steps run in order on one file, so the expected marks are those left by the steps before
    // plus this one. A step moved or removed changes what later ones must give.
    const char* name;
    int key;
    Qt::KeyboardModifiers mods;
    // The X11 key code: in this table 10 to 19 are the top row from 1 to 0, 53 is the X key, and
    // 83 and 84 are the keypad's 4 and 5.
    quint32 code;
    bool repeat;
    int rating;
    const char* label;
    const char* status;
};

// Position counts, not the symbol: é with code 11 gives two stars, and the keypad's 5 works as
// Clear too. A repeated press changes nothing, so a held toggle cannot flicker. Rejecting at four
// stars gives -1, and the next Ctrl+X gives 0, not the former 4. Ctrl+9 sets Blue and, pressed
// again, removes it.
const MarkStep kSteps[] = {
    {"Ctrl+3", Qt::Key_3, kCtrl, 12, false, 3, "", "IMG_0001.JPG: ★★★"},
    {"AZERTY Ctrl+é is two", Qt::Key_Eacute, kCtrl, 11, false, 2, "", "IMG_0001.JPG: ★★"},
    {"keypad Ctrl+5 without NumLock", Qt::Key_Clear, kCtrl | kKeypad, 84, false, 5, "",
     "IMG_0001.JPG: ★★★★★"},
    {"keypad Ctrl+4 with NumLock", Qt::Key_4, kCtrl | kKeypad, 83, false, 4, "", "IMG_0001.JPG: ★★★★"},
    {"a held Ctrl+1 does nothing", Qt::Key_1, kCtrl, 10, true, 4, "", "IMG_0001.JPG: ★★★★"},
    {"Ctrl+6 Red", Qt::Key_6, kCtrl, 15, false, 4, "Red", "IMG_0001.JPG: ★★★★ · Red"},
    {"Ctrl+9 Blue in its place", Qt::Key_9, kCtrl, 18, false, 4, "Blue", "IMG_0001.JPG: ★★★★ · Blue"},
    {"Ctrl+9 again takes it off", Qt::Key_9, kCtrl, 18, false, 4, "", "IMG_0001.JPG: ★★★★"},
    {"Ctrl+X rejects", Qt::Key_X, kCtrl, 53, false, -1, "", "IMG_0001.JPG: rejected"},
    {"Ctrl+X again: no stars", Qt::Key_X, kCtrl, 53, false, 0, "", "IMG_0001.JPG: no stars"},
    {"Ctrl+X on a Cyrillic layout", 0x0447, kCtrl, 53, false, -1, "", "IMG_0001.JPG: rejected"},
    {"Ctrl+2 unrejects", Qt::Key_2, kCtrl, 11, false, 2, "", "IMG_0001.JPG: ★★"},
    {"Ctrl+0 no stars", Qt::Key_0, kCtrl, 19, false, 0, "", "IMG_0001.JPG: no stars"},
};

TEST_F(MarksWindowTest, EveryMarkKeyMarksTheSelectedFileOncePerPress) {
    start();
    select("IMG_0001.JPG");
    for (const MarkStep& step : kSteps) {
        SCOPED_TRACE(step.name);
        press(step.key, step.mods, step.code, step.repeat);
        // A fresh read after each press shows that the mark has reached the sidecar by then.
        const marks::Marks now = marksOf("IMG_0001.JPG");
        EXPECT_EQ(now.rating, step.rating);
        EXPECT_EQ(now.label, QString::fromUtf8(step.label));
        EXPECT_EQ(status(), QString::fromUtf8(step.status));
        EXPECT_FALSE(form->statusIsFailure());
    }
    // A JPEG keeps its marks in NAME.EXT.xmp; nothing else was made, and the picture stays.
    EXPECT_EQ(files.entries("src"), (QStringList{"IMG_0001.JPG", "IMG_0001.JPG.xmp", "IMG_0002.JPG",
                                                 "IMG_0003.JPG", "IMG_0004.JPG"}));
    EXPECT_EQ(list().ItemIndex(), 0) << "a mark leaves the selection where it is";
    // In the mask field Ctrl+X is the field's own cut, and Ctrl+3 no mark.
    const QByteArray before = files.read("src/IMG_0001.JPG.xmp");
    // The same keys with the same codes as above, but sent to the mask field instead of the list.
    for (const auto& [key, code] : {std::pair{int(Qt::Key_3), 12u}, std::pair{int(Qt::Key_X), 53u}}) {
        QKeyEvent event(QEvent::KeyPress, key, kCtrl, code, 0, 0, QString());
        QCoreApplication::sendEvent(form->eFiltre, &event);
    }
    EXPECT_EQ(files.read("src/IMG_0001.JPG.xmp"), before);
}

TEST_F(MarksWindowTest, CtrlZPutsTheSidecarBackByteForByteAndRedoMarksAgain) {
    const QByteArray lightroom = lightroomSidecar(1, "Green");
    files.file("src/IMG_0002.xmp", lightroom);
    start();
    select("IMG_0002.JPG");
    press(Qt::Key_4, kCtrl, 13);
    ASSERT_EQ(marksOf("IMG_0002.JPG").rating, 4);
    EXPECT_EQ(marksOf("IMG_0002.JPG").label, "Green");
    // Makes sure that the mark did change the file; otherwise the equality after the undo would
    // prove nothing.
    EXPECT_NE(files.read("src/IMG_0002.xmp"), lightroom);
    EXPECT_FALSE(files.exists("src/IMG_0002.JPG.xmp")) << "the sidecar there already takes the mark";

    press(Qt::Key_Z, kCtrl, 52);
    EXPECT_EQ(files.read("src/IMG_0002.xmp"), lightroom);
    EXPECT_FALSE(form->statusIsFailure()) << status().toStdString();
    // Redo applies the mark again, so the stars must be back at 4.
    press(Qt::Key_Z, kCtrl | Qt::ShiftModifier, 52);
    EXPECT_EQ(marksOf("IMG_0002.JPG").rating, 4);

    // A sidecar Quillo made goes with the undo.
    select("IMG_0003.JPG");
    press(Qt::Key_2, kCtrl, 11);
    ASSERT_TRUE(files.exists("src/IMG_0003.JPG.xmp"));
    press(Qt::Key_Z, kCtrl, 52);
    // The mark made this sidecar, so undoing it means deleting it, not leaving an empty file.
    EXPECT_FALSE(files.exists("src/IMG_0003.JPG.xmp"));
    EXPECT_EQ(files.entries("src"),
              (QStringList{"IMG_0001.JPG", "IMG_0002.JPG", "IMG_0002.xmp", "IMG_0003.JPG", "IMG_0004.JPG"}));

    // The history lists the marks as they were said.
    form->showHistory();
    auto* tree = form->historyWindow()->findChild<QTreeWidget*>();
    ASSERT_NE(tree, nullptr);
    QStringList said;
    for (int i = 0; i < tree->topLevelItemCount(); ++i)
        said << tree->topLevelItem(i)->text(1) + " " + tree->topLevelItem(i)->text(3) + " " +
                    tree->topLevelItem(i)->text(4);
    // The newest step comes first. An undone step stays in the list with its state, and the redone
    // one reads as done.
    EXPECT_EQ(said,
              (QStringList{"IMG_0003.JPG: ★★ marked undone", "IMG_0002.JPG: ★★★★ · Green marked done"}));
}

TEST_F(MarksWindowTest, AnUndoOfASidecarChangedSinceIsRefusedAndKeepsIt) {
    start();
    select("IMG_0001.JPG");
    press(Qt::Key_3, kCtrl, 12);
    // Another program writes the sidecar after the mark.
    QByteArray changed = files.read("src/IMG_0001.JPG.xmp");
    // Relies on the rating being written as an attribute in just this form. If nothing were
    // replaced, the file would be the same and the undo would not be refused.
    changed.replace("xmp:Rating=\"3\"", "xmp:Rating=\"5\"");
    {
        // The inner block closes the file, so the new content is on disk before the undo looks at
        // it.
        QFile file(files.at("src/IMG_0001.JPG.xmp"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(changed);
    }
    press(Qt::Key_Z, kCtrl, 52);
    EXPECT_TRUE(form->statusIsFailure());
    EXPECT_TRUE(status().contains("IMG_0001.JPG.xmp was changed since the mark")) << status().toStdString();
    // The other program's version stays, rating 5 and all; the refused undo writes nothing.
    EXPECT_EQ(files.read("src/IMG_0001.JPG.xmp"), changed);
}

TEST_F(MarksWindowTest, RowsShowStarsAChipAndRejectsDimmed) {
    files.file("src/IMG_0001.JPG.xmp", lightroomSidecar(3, "Red"));
    files.file("src/IMG_0002.JPG.xmp", lightroomSidecar(-1));
    start();
    const QAbstractItemModel& model = *list().model();
    // Asks the model for a role as the list's painting would, so no pixels need checking.
    const auto row = [&](int r, int role) { return model.data(model.index(r, 0), role); };
    EXPECT_EQ(row(0, platform::FileListBox::kStarsRole).toInt(), 3);
    EXPECT_TRUE(row(0, platform::FileListBox::kChipRole).value<QColor>().isValid());
    EXPECT_FALSE(row(0, platform::FileListBox::kDimmedRole).toBool());
    // Rejected is -1 in the marks, but the row shows it as no stars and dimmed instead of passing
    // the negative number on.
    EXPECT_EQ(row(1, platform::FileListBox::kStarsRole).toInt(), 0);
    EXPECT_TRUE(row(1, platform::FileListBox::kDimmedRole).toBool());
    EXPECT_FALSE(row(2, platform::FileListBox::kChipRole).value<QColor>().isValid());
    // A mark shows in its row at once.
    select("IMG_0003.JPG");
    press(Qt::Key_5, kCtrl, 14);
    // No new scan is waited for: the row must be right as soon as the key press returns.
    EXPECT_EQ(row(2, platform::FileListBox::kStarsRole).toInt(), 5);
}

TEST_F(MarksWindowTest, ARawAndItsJpegAreMarkedAsOneAndBothRowsSaySo) {
    // Three bytes are enough, since the pair is recognised by its name.
    files.file("src/IMG_0004.CR2", "raw");
    start();
    select("IMG_0004.JPG");
    press(Qt::Key_2, kCtrl, 11);
    const QAbstractItemModel& model = *list().model();
    const auto stars = [&](const char* name) {
        return model.data(model.index(list().rowOf(name), 0), platform::FileListBox::kStarsRole).toInt();
    };
    // Only the JPEG was selected; the raw file's row must follow without being marked itself.
    EXPECT_EQ(stars("IMG_0004.JPG"), 2);
    EXPECT_EQ(stars("IMG_0004.CR2"), 2);
    EXPECT_EQ(stars("IMG_0003.JPG"), 0);
    // In the sidecar of the pair, as Lightroom keeps it.
    EXPECT_TRUE(files.exists("src/IMG_0004.xmp"));
    EXPECT_FALSE(files.exists("src/IMG_0004.JPG.xmp"));
}

struct FilterCase {
    const char* name;
    marks::Filter filter;
    QStringList shown;
    const char* count;
};

// The four files hold 3, 5, -1 and 0 with Red. At least 3 therefore shows two of them, and unrated
// shows only the fourth, because a rejected file is not an unrated one.
TEST_F(MarksWindowTest, TheFilterShowsOnlyWhatMatchesAndCountsIt) {
    files.file("src/IMG_0001.JPG.xmp", lightroomSidecar(3));
    files.file("src/IMG_0002.xmp", lightroomSidecar(5));
    files.file("src/IMG_0003.JPG.xmp", lightroomSidecar(-1));
    files.file("src/IMG_0004.JPG.xmp", lightroomSidecar(0, "Red"));
    start();
    const FilterCase cases[] = {
        {"★3+", marks::Filter::atLeast(3), {"IMG_0001.JPG", "IMG_0002.JPG"}, "2 of 4 shown, ★3+"},
        {"★5+", marks::Filter::atLeast(5), {"IMG_0002.JPG"}, "1 of 4 shown, ★5+"},
        {"unrated", marks::Filter::unrated(), {"IMG_0004.JPG"}, "1 of 4 shown, unrated"},
        {"rejected", marks::Filter::rejected(), {"IMG_0003.JPG"}, "1 of 4 shown, rejected"},
        {"not rejected",
         marks::Filter::notRejected(),
         {"IMG_0001.JPG", "IMG_0002.JPG", "IMG_0004.JPG"},
         "3 of 4 shown, not rejected"},
        {"Red", marks::Filter::label("Red"), {"IMG_0004.JPG"}, "1 of 4 shown, Red"},
        {"all",
         marks::Filter(),
         {"IMG_0001.JPG", "IMG_0002.JPG", "IMG_0003.JPG", "IMG_0004.JPG"},
         "4 of 4 shown"},
    };
    for (const FilterCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Chosen in the control on the status line.
        const int choice =
            form->cbMarks->findText(c.filter == marks::Filter() ? "All files" : c.filter.shortName());
        // The entry must exist under this text; findText gives -1 otherwise, and no filter could
        // be chosen.
        ASSERT_GE(choice, 0);
        form->cbMarks->setCurrentIndex(choice);
        // Qt sends activated for a choice made by the user, not for setCurrentIndex, so the test
        // sends it itself.
        emit form->cbMarks->activated(choice);
        EXPECT_EQ(list().Items(), c.shown);
        EXPECT_EQ(status(), QString::fromUtf8(c.count));
        // The filter hides rows but does not drop them: the full list stays at four.
        EXPECT_EQ(list().AllItems().size(), 4);
    }

    // The keys: Ctrl+Shift on the top row, on any layout.
    press(Qt::Key_NumberSign, kCtrl | Qt::ShiftModifier, 12);
    EXPECT_EQ(list().Items(), (QStringList{"IMG_0001.JPG", "IMG_0002.JPG"}));
    EXPECT_EQ(form->cbMarks->currentText(), "★3+");
    // The arrows see only what is shown.
    select("IMG_0001.JPG");
    press(Qt::Key_Down, Qt::NoModifier, 116);
    EXPECT_EQ(list().FileName(), files.at("src/IMG_0002.JPG"));
    // A mark that takes the file out of the filter moves on to the next one shown.
    select("IMG_0001.JPG");
    // One star no longer meets ★3+, so the row vanishes and the selection goes to IMG_0002.JPG.
    // The status names the file just marked, not the one now selected.
    press(Qt::Key_1, kCtrl, 10);
    EXPECT_EQ(list().Items(), QStringList{"IMG_0002.JPG"});
    EXPECT_EQ(list().FileName(), files.at("src/IMG_0002.JPG"));
    EXPECT_EQ(status(), "IMG_0001.JPG: ★ · 1 of 4 shown, ★3+");
    // The 0 key with Ctrl+Shift lifts the filter.
    press(Qt::Key_ParenRight, kCtrl | Qt::ShiftModifier, 19);
    EXPECT_EQ(list().count(), 4);
    EXPECT_EQ(status(), "4 of 4 shown");
}

TEST_F(MarksWindowTest, TheBatchSendsOnlyWhatIsShownAndItsQuestionSaysSo) {
    files.file("src/IMG_0002.JPG.xmp", lightroomSidecar(4));
    files.file("src/IMG_0004.JPG.xmp", lightroomSidecar(3));
    start();
    defineKeep();
    // Set before the click, as the batch takes the files shown at that moment.
    form->setMarksFilter(marks::Filter::atLeast(3));
    form->cbSame->setChecked(true);
    boxes.answer = [] { return true; };
    QTest::mouseClick(form->destinationButton(1), Qt::LeftButton);
    // Stops the test if no question was asked, since the next check takes the first one.
    ASSERT_EQ(boxes.questions.size(), 1);
    EXPECT_EQ(boxes.questions.first(),
              QStringLiteral("Move 2 of the 4 files (those shown, ★3+) to %1 as keep001.JPG "
                             "… keep002.JPG?")
                  .arg(files.at("keep")));
    // The shown files went, each with its sidecar and its marks; the hidden ones stay.
    EXPECT_EQ(files.entries("keep"),
              (QStringList{"keep001.JPG", "keep001.JPG.XMP", "keep002.JPG", "keep002.JPG.XMP"}));
    // The numbers follow the shown files: IMG_0002.JPG with 4 stars became keep001, and
    // IMG_0004.JPG with 3 became keep002.
    EXPECT_EQ(marks::readMarks(files.at("keep/keep002.JPG")).rating, 3);
    EXPECT_EQ(files.entries("src"), (QStringList{"IMG_0001.JPG", "IMG_0003.JPG"}));
}

TEST_F(MarksWindowTest, EverySidecarOfAFileTakesTheMarkAndTravelsWithIt) {
    // darktable's NAME.EXT.xmp and Lightroom's NAME.xmp beside one JPEG.
    files.file("src/IMG_0001.JPG.xmp", lightroomSidecar(1));
    files.file("src/IMG_0001.xmp", lightroomSidecar(1));
    start();
    defineKeep();
    select("IMG_0001.JPG");
    // Code 17 is the 8 of the top row, which stands for Green.
    press(Qt::Key_8, kCtrl, 17);
    for (const char* sidecar : {"src/IMG_0001.JPG.xmp", "src/IMG_0001.xmp"})
        EXPECT_TRUE(files.read(sidecar).contains("Green")) << sidecar;
    // The same row without Ctrl sends the file to destination 1 instead of marking it.
    press(Qt::Key_1, Qt::NoModifier, 10);
    // Both sidecars keep their way of naming under the new name: one with the picture's extension
    // inside it, one without.
    EXPECT_EQ(files.entries("keep"), (QStringList{"keep001.JPG", "keep001.JPG.XMP", "keep001.XMP"}));
    EXPECT_EQ(marks::readMarks(files.at("keep/keep001.JPG")).label, "Green");
    // One Ctrl+Z takes the send back, the next one the mark: both sidecars as they were.
    press(Qt::Key_Z, kCtrl, 52);
    EXPECT_FALSE(form->statusIsFailure()) << status().toStdString();
    press(Qt::Key_Z, kCtrl, 52);
    EXPECT_FALSE(form->statusIsFailure()) << status().toStdString();
    // The helper gives the same bytes for the same arguments, so it can serve as the record of the
    // state before the mark.
    EXPECT_EQ(files.read("src/IMG_0001.JPG.xmp"), lightroomSidecar(1));
    EXPECT_EQ(files.read("src/IMG_0001.xmp"), lightroomSidecar(1));
}

TEST_F(MarksWindowTest, ADamagedSidecarIsNamedAndNothingIsWritten) {
    files.file("src/IMG_0001.JPG.xmp", "not XMP at all");
    start();
    select("IMG_0001.JPG");
    // Called directly and not through a key press, so that the exception reaches the test.
    EXPECT_THROW(form->markFile(0, marks::MarkChange::stars(3)), std::exception);
    EXPECT_EQ(files.read("src/IMG_0001.JPG.xmp"), "not XMP at all");
    // The four JPEGs and the damaged sidecar: no second sidecar was made to get round it.
    EXPECT_EQ(files.entries("src").size(), 5);
}

} // namespace
} // namespace quillo
