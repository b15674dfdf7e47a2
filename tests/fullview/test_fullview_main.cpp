#include "app/main.h"
#include "app/main_fullview.h"
#include "fullview/fullview.h"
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
#include <QLabel>
#include <QTest>
#include <QThread>

namespace quillo {
namespace {

// The main window over a folder of small JPEGs, a fresh store, one move and one copy destination.
class FullViewMainTest : public testing::Test {
protected:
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
            store::RegIniFile ini;
            ini.WriteString(store::BaseKey(), QStringLiteral("Folder1"), QStringLiteral("Default"));
            ini.WriteString(store::BaseKey(), QStringLiteral("Folder2"), QStringLiteral("travel"));
            const QString page = store::PageKeyOf(QStringLiteral("Default"));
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
        while (form->FileListBox->count() < 4 && !deadline.hasExpired()) {
            QApplication::processEvents();
            QThread::msleep(2);
        }
    }
    ~FullViewMainTest() override {
        form.reset();
        QDir::setCurrent(FSavedCurrent);
    }
    static void define(store::RegIniFile& ini, const QString& page, int n, const QString& caption,
                       const QString& folder, const QString& prefix, int action) {
        ini.WriteString(page, store::ValueName(store::kButtom, n), caption);
        ini.WriteString(page, store::ValueName(store::kDest, n), folder);
        ini.WriteString(page, store::ValueName(store::kName, n), prefix);
        ini.WriteInteger(page, store::ValueName(store::kDigit, n), 3);
        ini.WriteInteger(page, store::ValueName(store::kAction, n), action);
    }
    fullview::FullView& view() { return *form->fullView(); }
    // Waits (for the worker threads' decode) until the view shows name.
    bool shows(const QString& name) {
        const QDeadlineTimer deadline(10000);
        while (!deadline.hasExpired()) {
            QApplication::processEvents();
            if (form->fullView() && QFileInfo(view().shownPath()).fileName() == name)
                return true;
            QThread::msleep(2);
        }
        ADD_FAILURE() << "shows " << (form->fullView() ? view().shownPath().toStdString() : "no view") << " "
                      << (form->fullView() ? view().shown().error.toStdString() : "") << ", wanted "
                      << (form->fullView() ? view().wantedPath().toStdString() : "");
        return false;
    }
    QString selectedName() const { return QFileInfo(form->selectedFilePath()).fileName(); }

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
    ASSERT_NE(form->fullView(), nullptr);
    EXPECT_TRUE(form->FullViewOpen());
    EXPECT_TRUE(shows(QStringLiteral("b.jpg")));
    QTest::keyClick(&view(), Qt::Key_Escape);
    EXPECT_FALSE(form->FullViewOpen());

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
    EXPECT_EQ(page.destinations[0].caption, QStringLiteral("family"));
    EXPECT_FALSE(page.destinations[0].copy);
    EXPECT_TRUE(page.destinations[1].copy);

    QTest::keyClick(&view(), Qt::Key_1); // move a.jpg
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
    EXPECT_TRUE(files.exists("family/fam002.JPG"));
    EXPECT_FALSE(files.exists("src/b.jpg"));
    ASSERT_TRUE(shows(QStringLiteral("c.jpg")));
    QTest::keyClick(&view(), Qt::Key_Right);
    ASSERT_TRUE(shows(QStringLiteral("d.jpg")));

    QTest::keyClick(&view(), Qt::Key_Escape);
    EXPECT_FALSE(form->FullViewOpen());
    EXPECT_EQ(selectedName(), QStringLiteral("d.jpg"));
    // The preview catches up with the selection once the view has gone.
    const QDeadlineTimer deadline(10000);
    while (form->Image1->picture().isNull() && !deadline.hasExpired()) {
        QApplication::processEvents();
        QThread::msleep(2);
    }
    EXPECT_EQ(form->Image1->naturalSize(), QSize(64, 48));
}

TEST_F(FullViewMainTest, NamesTheCompanionsThatWentAlongAndUndoesThroughTheJournal) {
    files.file("src/a.CR2", "raw");
    files.file("src/a.xmp", "sidecar");
    form->FileListBox->Update();
    form->FileListBox->setItemIndex(form->FileListBox->rowOf(QStringLiteral("a.jpg")));
    form->OpenFullView();
    ASSERT_TRUE(shows(QStringLiteral("a.jpg")));

    QTest::keyClick(&view(), Qt::Key_1);
    EXPECT_TRUE(files.exists("family/fam001.JPG"));
    EXPECT_TRUE(files.exists("family/fam001.CR2"));
    EXPECT_TRUE(files.exists("family/fam001.XMP"));
    EXPECT_EQ(view().feedback(), QStringLiteral("→ family/fam001.JPG + CR2, XMP · Ctrl+Z undoes"));

    // Ctrl+Z in the view undoes through the main window's journal: the whole group comes back.
    QTest::keyClick(&view(), Qt::Key_Z, Qt::ControlModifier);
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
    QTest::keyClick(&view(), Qt::Key_3);
    EXPECT_EQ(view().feedback(), QStringLiteral("Use the right mouse button to define action !"));
    EXPECT_TRUE(view().feedbackIsError());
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
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return !form->Image1->picture().isNull() && !form->previewPending(); }));
    form->OpenFullView();
    for (const char* name : {"a.jpg", "b.jpg", "c.jpg", "d.jpg"}) {
        ASSERT_TRUE(shows(QString::fromLatin1(name)));
        QTest::keyClick(&view(), Qt::Key_1);
    }
    EXPECT_TRUE(view().showsSorted());
    QTest::keyClick(&view(), Qt::Key_Escape);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !form->previewPending(); }));
    QApplication::processEvents();
    EXPECT_TRUE(form->Image1->picture().isNull());
    EXPECT_EQ(form->lbPosition->text(), QStringLiteral("Folder sorted"));
}

TEST_F(FullViewMainTest, TabMovesTheMainWindowsPageSelector) {
    form->OpenFullView();
    QTest::keyClick(&view(), Qt::Key_Tab);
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
    const store::RegIniFile ini;
    EXPECT_EQ(ini.ReadInteger(store::BaseKey(), QLatin1String(kFullViewWidth), 0), 900);
    EXPECT_EQ(MainFullViewHost(*form).windowedGeometry(), QRect(40, 30, 900, 600));
}

} // namespace
} // namespace quillo
