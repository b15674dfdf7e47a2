/*
 * Builds the main window on a fresh store and a folder of two files, and checks its layout, texts,
 * tab order, start-up and the way keys and mouse clicks reach their handlers. The constructor
 * alone gives the controls their places and texts and starts listing the current folder on a
 * worker, so tests that need that first listing wait until updating() is false. Stored pages are
 * read later, on the first show() or through FormActivate(). Messages, questions and errors go to
 * the scripted boxes, where the tests compare them with the expected texts.
 */
#include "anigif/Anigif.h"
#include "app/main.h"
#include "platform/application.h"
#include "platform/drivecombo.h"
#include "platform/filelist.h"
#include "platform/folderlist.h"
#include "platform/linkopener.h"
#include "platform/messages.h"
#include "platform/pictureview.h"
#include "store/layout.h"
#include "store/reginifile.h"
#include "tests/support/printers.h"
#include "tests/support/sandbox.h"
#include "tests/support/scriptedmessages.h"
#include "tests/support/storefixture.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFocusEvent>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QStyle>
#include <QTest>

namespace quillo {
namespace {

// A fresh store, a source folder as the process's current folder, and scripted boxes.
class MainWindowTest : public testing::Test {
protected:
    // The files exist before the folder becomes current, and the folder is current before a test
    // builds its window, so the first listing finds both.
    MainWindowTest() : FSavedCurrent(QDir::currentPath()) {
        source.file("a.jpg");
        source.file("b.png");
        QDir::setCurrent(source.path());
    }
    // Runs before the members are destroyed, so the process is out of the source folder by the
    // time the sandbox goes.
    ~MainWindowTest() override { QDir::setCurrent(FSavedCurrent); }

    // The window is a local of each test and is destroyed before these members, so the pointer to
    // boxes that it holds stays valid for its whole life.
    test::StoreSandbox storeBox;
    test::Sandbox source;
    test::ScriptedMessages boxes;

private:
    QString FSavedCurrent;
};

// The expected place of one control: its object name, its parent's object name, and its geometry
// in the parent's coordinates.
struct Place {
    const char* name;
    const char* parent;
    QRect geometry;
};

// The rectangles may overlap or start outside the parent. GroupBox1 ends at 8 + 161 = 169 while
// GroupBox2 starts at 167; the destination buttons are 25 high but 24 apart, so Button10 is at 16
// + 9 * 24 = 232; cbPreview sits at the top edge of GroupBox2, whose title is empty.
const Place kPlaces[] = {
    {"Label7", "fmMain", {4, 5, 586, 13}},
    {"GroupBox1", "fmMain", {8, 24, 161, 297}},
    {"DriveComboBox1", "GroupBox1", {8, 16, 144, 19}},
    {"DirectoryListBox1", "GroupBox1", {8, 37, 145, 84}},
    {"FileListBox", "GroupBox1", {8, 123, 145, 128}},
    {"eFiltre", "GroupBox1", {8, 253, 145, 21}},
    {"cbSame", "GroupBox1", {8, 276, 145, 17}},
    {"GroupBox2", "fmMain", {167, 24, 267, 297}},
    {"cbPreview", "GroupBox2", {16, 0, 57, 17}},
    {"ScrollBox1", "GroupBox2", {8, 16, 249, 257}},
    {"Image1", "ScrollBox1Content", {0, 0, 245, 253}},
    {"AniGif", "ScrollBox1Content", {-3, -4, 245, 253}},
    {"StretchCheck", "GroupBox2", {16, 276, 64, 17}},
    {"gbBouton", "fmMain", {432, 24, 153, 297}},
    {"Button1", "gbBouton", {8, 16, 137, 25}},
    {"Button2", "gbBouton", {8, 40, 137, 25}},
    {"Button10", "gbBouton", {8, 232, 137, 25}},
    {"cbFolder", "gbBouton", {8, 264, 137, 21}},
    {"Label1", "fmMain", {8, 328, 139, 29}},
    {"Label5", "fmMain", {160, 328, 131, 13}},
    {"Label3", "fmMain", {184, 344, 131, 13}},
    {"Button11", "fmMain", {496, 328, 75, 25}},
};

TEST_F(MainWindowTest, EveryControlSitsAtItsPlace) {
    TfmMain fmMain;
    fmMain.setMessages(&boxes);
    for (const Place& place : kPlaces) {
        SCOPED_TRACE(place.name);
        // The search goes through all levels, so a control in the wrong box is found too; the
        // check of the parent's name is what catches it.
        auto* widget = fmMain.findChild<QWidget*>(place.name);
        ASSERT_NE(widget, nullptr);
        EXPECT_EQ(widget->parentWidget()->objectName(), place.parent);
        EXPECT_EQ(widget->geometry(), place.geometry);
    }
    // Labels placed by their left and top only; Label6 is as wide as its address.
    EXPECT_EQ(fmMain.Label2->pos(), QPoint(160, 344));
    EXPECT_EQ(fmMain.Label4->pos(), QPoint(320, 344));
    EXPECT_EQ(fmMain.Label6->pos(), QPoint(304, 328));
    // Its width depends on the font, so only limits are checked: at least 74 wide, and ending
    // before Button11 at 496.
    EXPECT_GE(fmMain.Label6->width(), 74);
    EXPECT_LT(fmMain.Label6->geometry().right(), fmMain.Button11->x());

    // Button1 ... Button10 then cbFolder are gbBouton's children, in that order.
    QList<QWidget*> children = fmMain.gbBouton->findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
    // Guards the indexes up to 10 used below; further children after these are allowed.
    ASSERT_GE(children.size(), 11);
    // Buttons are numbered from 1 and the children from 0, so button n is children[n - 1]. The tag
    // property has to hold the same n.
    for (int n = 1; n <= 10; ++n) {
        SCOPED_TRACE(n);
        EXPECT_EQ(children[n - 1], fmMain.destinationButton(n));
        EXPECT_EQ(children[n - 1]->objectName(), QStringLiteral("Button%1").arg(n));
        EXPECT_EQ(children[n - 1]->property("tag").toInt(), n);
    }
    EXPECT_EQ(children[10], fmMain.cbFolder);
}

TEST_F(MainWindowTest, TheWindowIsFixedWithoutMaximiseButton) {
    TfmMain fmMain;
    fmMain.setMessages(&boxes);
    EXPECT_EQ(fmMain.windowTitle(), "Quillo V1.0");
    // The layout's 593 x 360 and the status line below it.
    EXPECT_EQ(fmMain.size(), QSize(593, 360 + kStatusLineHeight));
    // Minimum and maximum both equal to the size are what keep the window from being resized.
    EXPECT_EQ(fmMain.minimumSize(), QSize(593, 360 + kStatusLineHeight));
    EXPECT_EQ(fmMain.maximumSize(), QSize(593, 360 + kStatusLineHeight));
    const Qt::WindowFlags flags = fmMain.windowFlags();
    EXPECT_FALSE(flags.testFlag(Qt::WindowMaximizeButtonHint));
    EXPECT_TRUE(flags.testFlag(Qt::WindowMinimizeButtonHint));
    EXPECT_TRUE(flags.testFlag(Qt::WindowCloseButtonHint));
    EXPECT_TRUE(flags.testFlag(Qt::WindowSystemMenuHint));
}

TEST_F(MainWindowTest, ControlsStartWithTheirTextsAndSettings) {
    TfmMain fmMain;
    fmMain.setMessages(&boxes);
    EXPECT_EQ(fmMain.Label7->text(),
              "Select source file and click a destination button to move/copy file with auto "
              "increment. Use right mouse to define destination.");
    EXPECT_EQ(fmMain.GroupBox1->title(), "Source");
    EXPECT_EQ(fmMain.GroupBox2->title(), "");
    EXPECT_EQ(fmMain.gbBouton->title(), "Destination (Keys 1 to 10)");
    // The two literals join into one string; the break falls inside "*.jxl". The list's mask and
    // the text of the mask field must start out the same.
    const char* const pictures = "*.bmp;*.gif;*.jpg;*.jpeg;*.png;*.webp;*.tif;*.tiff;*.heic;*.heif;*.avif;*."
                                 "jxl;*.cr2;*.cr3;*.nef;*.nrw;*.arw;*.dng;*.raf;*.orf;*.rw2;*.pef;*.srw";
    EXPECT_EQ(fmMain.FileListBox->Mask(), pictures);
    EXPECT_EQ(fmMain.eFiltre->text(), pictures);
    EXPECT_EQ(fmMain.cbSame->text(), "All in the same destination");
    EXPECT_FALSE(fmMain.cbSame->isChecked());
    EXPECT_EQ(fmMain.cbPreview->text(), "Preview");
    EXPECT_TRUE(fmMain.cbPreview->isChecked());
    EXPECT_EQ(fmMain.StretchCheck->text(), "Stretch");
    EXPECT_TRUE(fmMain.StretchCheck->isChecked());
    EXPECT_TRUE(fmMain.cbFolder->isEditable());
    // isHidden() tells whether the control itself was hidden, so it works on a window not yet
    // shown, where isVisible() would be false for both.
    EXPECT_TRUE(fmMain.AniGif->isHidden());
    EXPECT_FALSE(fmMain.Image1->isHidden());
    EXPECT_EQ(fmMain.Button11->text(), "&Close");
    EXPECT_EQ(fmMain.Label1->text(), "BREVMONT");
    EXPECT_TRUE(fmMain.Label1->font().bold());
    EXPECT_EQ(fmMain.Label1->font().pixelSize(), 24);
    EXPECT_EQ(fmMain.Label1->palette().color(QPalette::WindowText), QColor(Qt::red));
    EXPECT_EQ(fmMain.Label2->text(), "Visit");
    EXPECT_EQ(fmMain.Label4->text(), "for updates.");
    for (QLabel* link : {fmMain.Label3, fmMain.Label6}) {
        SCOPED_TRACE(link->objectName().toStdString());
        EXPECT_TRUE(link->font().underline());
        EXPECT_EQ(link->palette().color(QPalette::WindowText), QColor(Qt::blue));
        EXPECT_EQ(link->cursor().shape(), Qt::PointingHandCursor);
    }
    // Label3 need only show a part of the address it opens, while Label6 must be the mail address
    // exactly.
    EXPECT_TRUE(fmMain.Web->Url.contains(fmMain.Label3->text()));
    EXPECT_EQ(fmMain.Web->Email, fmMain.Label6->text());
    EXPECT_EQ(fmMain.Web->Subject, "Quillo");
    EXPECT_TRUE(fmMain.Web->Url.contains(".example")) << "only a reserved domain";
}

TEST_F(MainWindowTest, EveryTextFitsInsideItsControl) {
    TfmMain fmMain;
    fmMain.setMessages(&boxes);
    // The search takes in labels at every depth. A label without text has an advance of 0 and
    // passes the width check. The width is measured as one line, so a text that would need
    // wrapping fails.
    for (auto* label : fmMain.findChildren<QLabel*>()) {
        SCOPED_TRACE(label->objectName().toStdString());
        const QFontMetrics metrics(label->font());
        EXPECT_LE(metrics.horizontalAdvance(label->text()), label->width());
        EXPECT_LE(metrics.height(), label->height());
    }
    for (auto* check : fmMain.findChildren<QCheckBox*>()) {
        SCOPED_TRACE(check->objectName().toStdString());
        const QStyle* style = check->style();
        // A check box draws its text after the indicator and a gap, so both widths are taken from
        // the current style and added to the text's own.
        const int textLeft = style->pixelMetric(QStyle::PM_IndicatorWidth, nullptr, check) +
                             style->pixelMetric(QStyle::PM_CheckBoxLabelSpacing, nullptr, check);
        EXPECT_LE(textLeft + QFontMetrics(check->font()).horizontalAdvance(check->text()), check->width());
    }
    for (auto* group : fmMain.findChildren<QGroupBox*>()) {
        SCOPED_TRACE(group->objectName().toStdString());
        // 16 pixels are kept free beside the title.
        EXPECT_LE(QFontMetrics(group->font()).horizontalAdvance(group->title()) + 16, group->width());
    }
    // The mask is longer than its field: the field shows its start, and the first patterns fit.
    EXPECT_EQ(fmMain.eFiltre->cursorPosition(), 0);
    EXPECT_LE(QFontMetrics(fmMain.eFiltre->font()).horizontalAdvance("*.bmp;*.gif;*.jpg;") + 6,
              fmMain.eFiltre->width());
}

TEST_F(MainWindowTest, TabGoesThroughTheControlsInOrderAndButton1HasTheFocus) {
    TfmMain fmMain;
    fmMain.setMessages(&boxes);
    // Starts from the ten destination buttons in order; the other tab stops are appended in the
    // order they must follow.
    QList<QWidget*> expected(fmMain.Buttons.begin(), fmMain.Buttons.end());
    expected << fmMain.cbFolder << fmMain.DriveComboBox1 << fmMain.DirectoryListBox1 << fmMain.FileListBox
             << fmMain.cbSame << fmMain.eFiltre << fmMain.StretchCheck << fmMain.cbPreview
             << fmMain.ScrollBox1 << fmMain.Button11;
    QList<QWidget*> visited;
    QWidget* widget = fmMain.Buttons[0];
    // The focus chain is a ring that also holds widgets which are not in the expected list, such
    // as the inner parts of composite controls; these are skipped. The test of the end comes last
    // because the walk starts on the very widget that ends it.
    do {
        if (expected.contains(widget))
            visited << widget;
        widget = widget->nextInFocusChain();
    } while (widget != fmMain.Buttons[0]);
    EXPECT_EQ(visited, expected);

    fmMain.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&fmMain));
    // focusWidget() is the window's own record of its focused child, so the check does not need
    // the window to be the active one.
    EXPECT_EQ(fmMain.focusWidget(), fmMain.Buttons[0]);
}

TEST_F(MainWindowTest, WithoutAStoreThePagesAreJustDefaultAndNothingIsWritten) {
    TfmMain fmMain;
    fmMain.setMessages(&boxes);
    // Until start-up has run there is no page, and PageKey is the bare base key; afterwards it is
    // the base key with a backslash and the page's name.
    EXPECT_EQ(fmMain.PageKey, store::BaseKey()) << "before start-up";
    fmMain.show(); // the first show runs the start-up sequence
    ASSERT_EQ(fmMain.cbFolder->count(), 1);
    EXPECT_EQ(fmMain.cbFolder->itemText(0), "Default");
    EXPECT_EQ(fmMain.cbFolder->currentIndex(), 0);
    EXPECT_EQ(fmMain.cbFolder->currentText(), "Default");
    EXPECT_EQ(fmMain.PageKey, "software\\brevmont\\quillo\\Default");
    for (QPushButton* button : fmMain.Buttons)
        EXPECT_EQ(button->text(), QString());
    // The Default page exists only in the window: neither the store file nor the folder that would
    // hold it has been created.
    EXPECT_FALSE(storeBox.fileExists());
    EXPECT_FALSE(QDir(storeBox.configHome() + "/brevmont").exists());
}

TEST_F(MainWindowTest, StoredPagesAreListedAndTheFirstOnesCaptionsShown) {
    {
        // The block ends the life of ini before the file's bytes are taken for the later
        // comparison.
        store::RegIniFile ini;
        // Pages are numbered from Folder1 without gaps, and the first missing number ends the
        // list: with 1, 2 and 4 stored, two pages are listed.
        ini.WriteString(store::BaseKey(), "Folder1", "photo");
        ini.WriteString(store::BaseKey(), "Folder2", "travel");
        ini.WriteString(store::BaseKey(), "Folder4", "lost"); // after a gap: not a page
        ini.WriteString(store::PageKeyOf("photo"), "Buttom1", "Cats");
        ini.WriteString(store::PageKeyOf("photo"), "Buttom10", "Dogs");
        ini.WriteString(store::PageKeyOf("travel"), "Buttom2", "Rome");
    }
    QFile file(storeBox.fileName());
    // The comma expression opens the file first and then gives its content as the value of before.
    const QByteArray before = (file.open(QIODevice::ReadOnly), file.readAll());
    file.close();

    TfmMain fmMain;

    fmMain.setMessages(&boxes);
    fmMain.show();
    EXPECT_EQ(fmMain.cbFolder->count(), 2);
    EXPECT_EQ(fmMain.cbFolder->itemText(0), "photo");
    EXPECT_EQ(fmMain.cbFolder->itemText(1), "travel");
    EXPECT_EQ(fmMain.cbFolder->currentText(), "photo");
    EXPECT_EQ(fmMain.PageKey, "software\\brevmont\\quillo\\photo");
    EXPECT_EQ(fmMain.destinationButton(1)->text(), "Cats");
    // Button 2 has a caption on the travel page only, so an empty text here shows that the
    // captions come from the current page.
    EXPECT_EQ(fmMain.destinationButton(2)->text(), "");
    EXPECT_EQ(fmMain.destinationButton(10)->text(), "Dogs");

    // It runs once: showing the window again reads nothing more.
    fmMain.hide();
    fmMain.show();
    EXPECT_EQ(fmMain.cbFolder->count(), 2);
    // The file was closed above, so opening it again reads from the start and sees what is on disk
    // now.
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), before) << "nothing written at start-up";
}

TEST_F(MainWindowTest, ACorruptStoreIsNamedInTheErrorBoxAndLeftAloneAndTheWindowGoesOn) {
    // A fresh store has no folder yet, so it is made before the file can be written.
    QDir().mkpath(QFileInfo(storeBox.fileName()).absolutePath());
    const QByteArray garbage = QByteArray("this is not a settings store\n").repeated(200);
    {
        // The block closes the file, so the garbage is on disk in full before the window reads it.
        QFile file(storeBox.fileName());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(garbage);
    }
    TfmMain fmMain;
    fmMain.setMessages(&boxes);
    // FormActivate() is called directly, so that its failure passes through guarded(). The body
    // would return true if it reached its end; the false result means that reading the store broke
    // it off, and guarded() put the error into the box.
    EXPECT_FALSE(platform::Application::guarded(
        [&] {
            fmMain.FormActivate();
            return true;
        },
        boxes));
    // Exactly one error is required before errors[0] is used.
    ASSERT_EQ(boxes.errors.size(), 1);
    EXPECT_TRUE(boxes.errors[0].contains(storeBox.fileName())) << boxes.errors[0].toStdString();
    QFile file(storeBox.fileName());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), garbage);

    // The failed start-up must not stop the rest of the window: a new mask still lists the folder.
    fmMain.eFiltre->setText("*.png");
    QTest::keyClick(fmMain.eFiltre, Qt::Key_Return);
    EXPECT_EQ(fmMain.FileListBox->Items(), QStringList({"b.png"}));
}

TEST_F(MainWindowTest, TheMaskFieldRelistsOnEnterAndLeavingUnchangedReadsNothing) {
    TfmMain fmMain;
    fmMain.setMessages(&boxes);
    // The folder is known as soon as the window is built, even while its files are still being
    // read.
    EXPECT_EQ(fmMain.FileListBox->Directory(), source.path());
    // The start folder is read on a worker: the window can paint before a large folder is listed.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !fmMain.FileListBox->updating(); }));
    EXPECT_EQ(fmMain.FileListBox->Items(), QStringList({"a.jpg", "b.png"}));

    fmMain.eFiltre->setText("*.png");
    QTest::keyClick(fmMain.eFiltre, Qt::Key_Return);
    EXPECT_EQ(fmMain.FileListBox->Items(), QStringList({"b.png"}));
    // The digits and arrows that follow sort the list instead of going into the mask.
    EXPECT_EQ(fmMain.focusWidget(), fmMain.FileListBox);

    // This file makes a needless read visible: it matches the mask, so the list would show it if
    // leaving the field or pressing Enter with an unchanged mask read the folder again.
    source.file("c.png");
    // The event is sent by hand, so the field is told of the loss of focus without the focus
    // really moving.
    QFocusEvent leave(QEvent::FocusOut, Qt::TabFocusReason);
    QApplication::sendEvent(fmMain.eFiltre, &leave);
    QTest::keyClick(fmMain.eFiltre, Qt::Key_Return);
    EXPECT_EQ(fmMain.FileListBox->Items(), QStringList({"b.png"}));

    // The changed mask takes effect on leaving alone, without Enter. It also shows that patterns
    // ignore case and may have a space after the semicolon: "*.PNG" finds b.png and c.png, and
    // "*.jpg" finds a.jpg. c.png appears only now because this is the first read since it was
    // made.
    fmMain.eFiltre->setText("*.PNG; *.jpg");
    QApplication::sendEvent(fmMain.eFiltre, &leave);
    EXPECT_EQ(fmMain.FileListBox->Items(), QStringList({"a.jpg", "b.png", "c.png"}));
}

TEST_F(MainWindowTest, StartedInAFolderThatWasRemovedTheListsShowTheHomeFolder) {
    // The folder is removed after the process has entered it, which leaves a current folder that
    // no longer exists when the window is built.
    QDir::setCurrent(source.folder("gone"));
    ASSERT_TRUE(QDir(source.at("gone")).removeRecursively());
    TfmMain fmMain;
    fmMain.setMessages(&boxes);
    EXPECT_EQ(fmMain.FileListBox->Directory(), QDir::homePath());
    EXPECT_EQ(fmMain.DirectoryListBox1->Directory(), QDir::homePath());
}

TEST_F(MainWindowTest, TheSelectionsPathJoinsFolderAndName) {
    TfmMain fmMain;
    fmMain.setMessages(&boxes);
    // Row 1 exists only when the first listing is complete.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !fmMain.FileListBox->updating(); }));
    fmMain.FileListBox->setItemIndex(-1);
    // Without a selection the path is empty, not the folder alone.
    EXPECT_EQ(fmMain.selectedFilePath(), QString());
    fmMain.FileListBox->setItemIndex(1);
    EXPECT_EQ(fmMain.selectedFilePath(), source.at("b.png"));
}

TEST_F(MainWindowTest, KeysAndMouseReleasesReachTheirHandlers) {
    TfmMain fmMain;
    fmMain.setMessages(&boxes);
    fmMain.show();
    // A digit reaches the sort action, which says that the (undefined) destination needs defining.
    const QList<QWidget*> toucheControls{fmMain.Buttons[0],        fmMain.Buttons[9],  fmMain.DriveComboBox1,
                                         fmMain.DirectoryListBox1, fmMain.FileListBox, fmMain.cbPreview,
                                         fmMain.StretchCheck};
    for (QWidget* control : toucheControls) {
        SCOPED_TRACE(control->objectName().toStdString());
        // Cleared for each control, so that the comparison also catches a key handled twice, for
        // example by the control and again by its parent.
        boxes.messages.clear();
        QTest::keyClick(control, '3');
        EXPECT_EQ(boxes.messages, QStringList({"Use the right mouse button to define action !"}));
        EXPECT_EQ(boxes.questions, QStringList());
    }
    boxes.messages.clear();
    // These three controls do not pass digits on to the sort action, so no message may appear. The
    // casts give the braced list a single element type.
    for (QWidget* control : {static_cast<QWidget*>(fmMain.eFiltre), static_cast<QWidget*>(fmMain.cbSame),
                             static_cast<QWidget*>(fmMain.Button11)})
        QTest::keyClick(control, '3');
    QTest::keyClick(fmMain.Buttons[0], Qt::Key_Space); // no click handler on a destination
    EXPECT_EQ(boxes.questions, QStringList());
    EXPECT_EQ(boxes.messages, QStringList());

    int defined = 0;
    // Takes the place of the action behind a right click. It receives the button's number, not its
    // index: Buttons[6] gives 7.
    fmMain.OnDefineButton = [&](int n) { defined = n; };
    QTest::mouseClick(fmMain.Buttons[6], Qt::RightButton);
    EXPECT_EQ(defined, 7);
    // A left click takes the same way as the digit: destination 2 is undefined as well, so the
    // same message comes, and only once.
    QTest::mouseClick(fmMain.Buttons[1], Qt::LeftButton);
    EXPECT_EQ(boxes.messages, QStringList({"Use the right mouse button to define action !"}));
}

TEST_F(MainWindowTest, TheFooterLinksOpenTheWebPageAndANewMail) {
    TfmMain fmMain;
    fmMain.setMessages(&boxes);
    QStringList opened;
    // The opener only notes the link, so no browser or mail program starts; true reports the link
    // as opened.
    fmMain.Web->setOpener([&](const QUrl& link) {
        opened << link.toString();
        return true;
    });
    fmMain.show();
    QTest::mouseClick(fmMain.Label3, Qt::LeftButton);
    QTest::mouseClick(fmMain.Label6, Qt::LeftButton);
    QTest::mouseClick(fmMain.Label6, Qt::RightButton);
    // Three clicks but two links: the right click on Label6 opens nothing. The order of the list
    // is the order of the clicks.
    EXPECT_EQ(opened, QStringList({fmMain.Web->Url, "mailto:" + fmMain.Label6->text() + "?subject=Quillo"}));

    // Closing only hides the window, which is a local of this test and can still be asked for its
    // state.
    QTest::mouseClick(fmMain.Button11, Qt::LeftButton);
    EXPECT_FALSE(fmMain.isVisible());
}

} // namespace
} // namespace quillo
