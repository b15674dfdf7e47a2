// The page selector: switching pages as the text changes, creating pages, names that only differ
// in case, the empty text, odd page names and a store that refuses the list.
#include "app/main.h"
#include "platform/filelist.h"

#include "dialogs/action.h"

#include "store/layout.h"
#include "store/reginifile.h"
#include "store/storeerror.h"
#include "tests/support/storefixture.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

// Readable failures: QStrings print as their text.
QT_BEGIN_NAMESPACE
inline void PrintTo(const QString& text, std::ostream* os) {
    *os << '"' << text.toStdString() << '"';
}
QT_END_NAMESPACE

namespace quillo {
namespace {

using store::BaseKey;
using store::PageKeyOf;
using store::ValueName;

// Runs SQL on the store file directly; returns the first column of the rows.
QStringList rawQuery(const QString& fileName, const char* sql) {
    // The callback has no captures, since SQLite takes a plain function pointer, so the rows reach
    // it through the void pointer argument.
    QStringList rows;
    sqlite3* db = nullptr;
    if (sqlite3_open(QFile::encodeName(fileName).constData(), &db) != SQLITE_OK) {
        ADD_FAILURE() << "cannot open " << fileName.toStdString();
        // SQLite usually hands back a handle even when opening fails, so it is closed on this path
        // too.
        sqlite3_close(db);
        return rows;
    }
    char* error = nullptr;
    const int rc = sqlite3_exec(
        db, sql,
        [](void* out, int, char** values, char**) {
            // An SQL NULL arrives as a null pointer and is stored as an empty string. Returning 0
            // lets the query go on, while any other value would abort it.
            static_cast<QStringList*>(out)->append(QString::fromUtf8(values[0] ? values[0] : ""));
            return 0;
        },
        &rows, &error);
    // The message belongs to SQLite and stays null on success. It must be read here, before it is
    // freed on the next line.
    EXPECT_EQ(rc, SQLITE_OK) << (error ? error : "");
    sqlite3_free(error);
    sqlite3_close(db);
    return rows;
}

// A file that cannot be opened gives an empty array, so callers store pages first to have real
// bytes to compare before and after.
QByteArray fileBytes(const QString& fileName) {
    QFile file(fileName);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

class PagesTest : public testing::Test {
protected:
    // Stores pages (Folder1..N) and for each the caption of its button 1: "<page> 1".
    static void storePages(const QStringList& pages) {
        store::RegIniFile ini;
        // The index counts from 0 but the stored names from 1: pages[0] "photo" becomes Folder1,
        // and its own key gets the caption "photo 1".
        for (int i = 0; i < pages.size(); ++i) {
            ini.WriteString(BaseKey(), ValueName(store::kFolder, i + 1), pages[i]);
            ini.WriteString(PageKeyOf(pages[i]), ValueName(store::kButtom, 1), pages[i] + " 1");
        }
    }
    // Tests that need stored pages write them before calling this, because they expect the window
    // to show them as soon as it opens. The ASSERT macros return from the function, so it has to
    // be void.
    void start() {
        FMain = std::make_unique<TfmMain>();
        FMain->show();
        FMain->activateWindow();
        // Keyboard focus is only given inside the active window, so the focus set below depends on
        // this wait.
        ASSERT_TRUE(QTest::qWaitForWindowActive(FMain.get()));
        FMain->cbFolder->setFocus();
        ASSERT_TRUE(edit()->hasFocus());
    }
    QLineEdit* edit() const { return FMain->cbFolder->lineEdit(); }
    // Keys go where the platform sends them: to the focus widget (the selector, not its line edit).
    static void key(Qt::Key k) { QTest::keyClick(QApplication::focusWidget(), k); }
    static void keys(const QString& text) { QTest::keyClicks(QApplication::focusWidget(), text); }
    QStringList items() const {
        QStringList result;
        for (int i = 0; i < FMain->cbFolder->count(); ++i)
            result << FMain->cbFolder->itemText(i);
        return result;
    }
    QString caption(int n) const { return FMain->destinationButton(n)->text(); }
    // Reads through a fresh store object, so the result is what was saved and not what the window
    // holds.
    static QStringList storedFolders() { return store::PageNames(store::RegIniFile()); }
    // Replaces the selector's text by typing, as the user does.
    void type(const QString& text) {
        // The text passes through empty before the new name grows letter by letter: "ph" gives "",
        // "p", "ph". With an empty argument the selector is simply left cleared.
        FMain->cbFolder->setFocus();
        edit()->selectAll();
        key(Qt::Key_Backspace);
        keys(text);
    }
    void leave() { FMain->destinationButton(1)->setFocus(Qt::TabFocusReason); }

    // Declared before the window so that it is destroyed after it: members go in reverse order.
    test::StoreSandbox FSandbox;
    std::unique_ptr<TfmMain> FMain;
};

TEST_F(PagesTest, EnterOnANewNameCreatesThePageAndWritesTheWholeList) {
    start();
    // With nothing stored, the selector still offers one page, "Default". It reaches the store
    // only when the first new page causes the whole list to be written.
    ASSERT_EQ(items(), QStringList({"Default"}));
    type("travel");
    EXPECT_EQ(FMain->PageKey, PageKeyOf("travel"));
    EXPECT_FALSE(FSandbox.fileExists()) << "typing wrote to the store";

    key(Qt::Key_Return);
    // The page is made: the keyboard goes back where digits sort, so none is typed into its name.
    EXPECT_TRUE(FMain->FileListBox->hasFocus());
    EXPECT_EQ(items(), QStringList({"Default", "travel"}));
    EXPECT_EQ(FMain->cbFolder->currentText(), "travel");
    EXPECT_EQ(storedFolders(), QStringList({"Default", "travel"}));
    EXPECT_EQ(FMain->PageKey, PageKeyOf("travel"));
    for (int n = 1; n <= 10; ++n)
        EXPECT_EQ(caption(n), "");

    // Leaving the selector creates a page too; the list is written again in full.
    type("beach");
    leave();
    EXPECT_EQ(items(), QStringList({"Default", "travel", "beach"}));
    EXPECT_EQ(storedFolders(), QStringList({"Default", "travel", "beach"}));
    EXPECT_EQ(FMain->PageKey, PageKeyOf("beach"));
}

TEST_F(PagesTest, TypingSwitchesCaptionsAtEachKeystrokeWithoutCompletion) {
    // "ph" is a prefix of "photo", so typing "photo" passes through a stored page on the way: "p"
    // has no captions, "ph" shows its own, "pho" and "phot" lie between, and "photo" matches
    // again.
    storePages({"photo", "ph"});
    start();
    EXPECT_EQ(caption(1), "photo 1");
    type("p");
    EXPECT_EQ(FMain->cbFolder->currentText(), "p") << "the selector completed the name by itself";
    EXPECT_EQ(caption(1), "");
    keys("h");
    EXPECT_EQ(FMain->cbFolder->currentText(), "ph");
    EXPECT_EQ(caption(1), "ph 1");
    keys("oto");
    EXPECT_EQ(caption(1), "photo 1");
}

TEST_F(PagesTest, NameThatDiffersOnlyInCaseAddsNothing) {
    struct Row {
        QString stored;
        // The second row needs case folding beyond ASCII, which SQLite's built-in NOCASE does not
        // do. The third keeps its "ß" while the letters around it change case.
        QString typed;
    } rows[] = {{"photo", "PHOTO"},
                {QStringLiteral("Été"), QStringLiteral("été")},
                {QStringLiteral("straße"), QStringLiteral("STRAßE")}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.typed.toStdString());
        // Each row gets its own store, so the list holds just that row's page.
        test::StoreSandbox sandbox;
        storePages({row.stored});
        start();
        const QByteArray before = fileBytes(sandbox.fileName());
        FMain->cbFolder->setEditText(row.typed);
        EXPECT_EQ(caption(1), row.stored + " 1") << "the same key, ignoring case";
        // Enter and losing the focus are the two ways to create a page, so both are tried, and
        // neither may add a second spelling.
        key(Qt::Key_Return);
        leave();
        EXPECT_EQ(items(), QStringList({row.stored}));
        EXPECT_EQ(FMain->cbFolder->currentText(), row.typed);
        EXPECT_EQ(FMain->PageKey, PageKeyOf(row.typed));
        EXPECT_EQ(fileBytes(sandbox.fileName()), before) << "the store was written";
    }
}

TEST_F(PagesTest, ClearingTheSelectorShowsTheBaseKeyAndAddsNothing) {
    storePages({"photo"});
    // Only button 2 is defined on the base key, so an empty caption 1 shows that the captions of
    // "photo" are gone.
    store::RegIniFile().WriteString(BaseKey(), "Buttom2", "base 2");
    start();
    const QByteArray before = fileBytes(FSandbox.fileName());
    type("");
    EXPECT_EQ(caption(1), "");
    EXPECT_EQ(caption(2), "base 2");
    key(Qt::Key_Return);
    leave();
    EXPECT_EQ(items(), QStringList({"photo"}));
    EXPECT_EQ(fileBytes(FSandbox.fileName()), before);
}

TEST_F(PagesTest, PickingAPageSwitchesCaptionsAndWritesNothing) {
    storePages({"photo", "travel", "work"});
    start();
    const QByteArray before = fileBytes(FSandbox.fileName());
    // The first stored page is current after the start, so one step down leads from "photo" to
    // "travel".
    key(Qt::Key_Down);
    EXPECT_EQ(FMain->cbFolder->currentText(), "travel");
    EXPECT_EQ(FMain->PageKey, PageKeyOf("travel"));
    EXPECT_EQ(caption(1), "travel 1");
    FMain->cbFolder->setCurrentIndex(2);
    EXPECT_EQ(caption(1), "work 1");
    FMain->cbFolder->setCurrentIndex(0);
    EXPECT_EQ(caption(1), "photo 1");
    leave();
    EXPECT_EQ(items(), QStringList({"photo", "travel", "work"}));
    EXPECT_EQ(fileBytes(FSandbox.fileName()), before);
}

TEST_F(PagesTest, OddPageNamesAreStoredAndFoundAsKeys) {
    // 303 characters in all, with the ending last so that a shortened name would not compare
    // equal.
    const QString longName = QString(300, QLatin1Char('x')) + "end";
    const QString names[] = {"it's \"quoted\"", "100% %s %1",
                             "trips\\2024",     "'; DROP TABLE reg_value; --",
                             longName,          QStringLiteral("Été à Zürich")};
    start();
    QStringList expected{"Default"};
    for (const QString& name : names) {
        SCOPED_TRACE(name.left(40).toStdString());
        // Enter on the previous name moved the focus to the file list, so it must come back or the
        // next Return would miss the selector.
        FMain->cbFolder->setFocus();
        FMain->cbFolder->setEditText(name);
        key(Qt::Key_Return);
        expected << name;
        EXPECT_EQ(items(), expected);
        EXPECT_EQ(storedFolders(), expected);
        EXPECT_EQ(FMain->PageKey, PageKeyOf(name));
        // A destination defined on the page shows when the page is picked again.
        store::RegIniFile().WriteString(FMain->PageKey, "Buttom4", "on " + name);
    }
    // Starts at 1 because entry 0 is "Default", which was given no button 4.
    for (int i = 1; i < FMain->cbFolder->count(); ++i) {
        FMain->cbFolder->setCurrentIndex(i);
        EXPECT_EQ(caption(4), "on " + items()[i]);
    }
    // "\" in a page name makes a key inside a key.
    EXPECT_EQ(rawQuery(FSandbox.fileName(),
                       "SELECT path FROM reg_key WHERE path_folded LIKE '%quillo\\trips%' "
                       "ORDER BY path"),
              QStringList({"HKEY_LOCAL_MACHINE\\software\\brevmont\\quillo\\trips",
                           "HKEY_LOCAL_MACHINE\\software\\brevmont\\quillo\\trips\\2024"}));
}

// The dialog wired as the program does: a right click defines the button of the page shown.
TEST_F(PagesTest, RightClickDefinesTheButtonOfTheCurrentPageAndItsCaptionFollows) {
    storePages({"photo", "travel"});
    start();
    TfmAction fmAction;
    // The dialog does not know the window: it reports a change through this callback, and the
    // window then reads its captions again.
    fmAction.OnCaptionsChanged = [&] { FMain->AfficheBouton(); };
    FMain->OnDefineButton = [&](int n) {
        // The key is copied at each click, so the definition goes to the page shown at that
        // moment.
        fmAction.PageKey = FMain->PageKey;
        fmAction.DefineButton(n);
    };
    // Stands in for the modal loop, which would wait for a user: it fills in the caption, presses
    // OK and returns the dialog's result.
    fmAction.RunModal = [&] {
        fmAction.eButtom->setText("Dogs");
        fmAction.bOk->click();
        return fmAction.result();
    };
    FMain->cbFolder->setCurrentIndex(1);
    QTest::mouseClick(FMain->destinationButton(3), Qt::RightButton);
    EXPECT_EQ(caption(3), "Dogs");
    // The fallback "?" tells a missing value from one stored as empty.
    EXPECT_EQ(store::RegIniFile().ReadString(PageKeyOf("travel"), "Buttom3", "?"), "Dogs");
    FMain->cbFolder->setCurrentIndex(0);
    // Button 3 was defined on "travel" alone, so going back to "photo" must show it blank.
    EXPECT_EQ(caption(3), "");
}

TEST_F(PagesTest, StoreRefusingTheListStillShowsTheNewPage) {
    storePages({"photo"});
    // Set up after "photo" is stored, and aimed at the second list entry alone: Folder1 can be
    // written again, while inserting Folder2 fails with the trigger's message.
    rawQuery(FSandbox.fileName(), "CREATE TRIGGER refuse BEFORE INSERT ON reg_value WHEN NEW.name_folded = "
                                  "'folder2' BEGIN SELECT RAISE(ABORT, 'disk says no'); END;");
    start();
    FMain->cbFolder->setEditText("travel");
    // The application's error box catches what the handler raises; here the test does.
    EXPECT_THROW(FMain->cbFolderExit(), store::StoreError);
    // The selector keeps the new page although saving it failed, while the store still lists only
    // "photo".
    EXPECT_EQ(items(), QStringList({"photo", "travel"}));
    EXPECT_EQ(storedFolders(), QStringList({"photo"}));
}

} // namespace
} // namespace quillo
