// The destination dialog: layout, loading with defaults, Ok and Cancel, the folder field, Browse,
// refused numbers and store failures.
#include "dialogs/action.h"

#include "platform/radiogroup.h"
#include "platform/spinedit.h"
#include "store/layout.h"
#include "store/reginifile.h"
#include "store/storeerror.h"
#include "tests/support/scriptedmessages.h"
#include "tests/support/storefixture.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <QApplication>
#include <QDir>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QTest>
#include <QTimer>

// Readable failures: QStrings print as their text.
QT_BEGIN_NAMESPACE
inline void PrintTo(const QString& text, std::ostream* os) {
    *os << '"' << text.toStdString() << '"';
}
// The overload stands in QString's own namespace, which these macros open if Qt was built with
// one, because gtest finds PrintTo through the argument's namespace.
QT_END_NAMESPACE

namespace quillo {
namespace {

using store::ValueName;

// Runs SQL on the store file directly, to plant what the program never writes itself.
void rawExec(const QString& fileName, const char* sql) {
    // Uses a connection of its own, closed again before returning, so that no lock is left when
    // the dialog next opens the store.
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(QFile::encodeName(fileName).constData(), &db), SQLITE_OK);
    char* error = nullptr;
    const int rc = sqlite3_exec(db, sql, nullptr, nullptr, &error);
    // sqlite sets error only on failure, so it may be null here; sqlite3_free accepts null as
    // well.
    EXPECT_EQ(rc, SQLITE_OK) << (error ? error : "");
    sqlite3_free(error);
    sqlite3_close(db);
}

// The six values of one destination as the dialog shows them or the store holds them.
struct Fields {
    QString buttom;
    // The index in rgAction: 0 moves, 1 copies, -1 is no choice.
    int action;
    QString dest;
    QString name;
    int digit;
    int start;
    // Compares all six members, so one EXPECT_EQ covers a whole destination.
    bool operator==(const Fields&) const = default;
};

// Lets a failed comparison print the six values instead of raw bytes.
void PrintTo(const Fields& f, std::ostream* os) {
    *os << '{' << f.buttom.toStdString() << ", " << f.action << ", " << f.dest.toStdString() << ", "
        << f.name.toStdString() << ", " << f.digit << ", " << f.start << '}';
}

// Drives one TfmAction without a real modal loop: open() replaces RunModal, so a test's lambda
// plays the user while DefineButton does its real loading before and its refresh after. Expected
// results are read from the widgets with shown() and from the store with stored().
class ActionTest : public testing::Test {
protected:
    void SetUp() override {
        FDialog.setMessages(&FMessages);
        FDialog.PageKey = store::PageKeyOf(QStringLiteral("photo"));
        // Reads the store at the moment of the refresh, so the recorded text also proves the
        // order: the new caption appears only if it was saved before the captions were refreshed.
        // It looks at destination 3 whatever number is open.
        FDialog.OnCaptionsChanged = [this] { FCaptionsRefreshed << stored(3).buttom; };
    }

    Fields shown() const {
        return {FDialog.eButtom->text(), FDialog.rgAction->ItemIndex(), FDialog.eDest->text(),
                FDialog.eName->text(),   FDialog.seDigit->Value(),      FDialog.seStart->Value()};
    }
    // The stored texts; integers as stored, -99 for a missing one.
    Fields stored(int n) const {
        // A new RegIniFile for each call reads what is in the store, not what the dialog holds.
        // Reading must not create the file: the refresh callback comes through here in tests that
        // then expect no file. -99 lies outside the ranges of all three numbers, so it cannot be
        // mistaken for a value the dialog saved.
        const store::RegIniFile ini;
        return {ini.ReadString(FDialog.PageKey, ValueName(store::kButtom, n), "<none>"),
                ini.ReadInteger(FDialog.PageKey, ValueName(store::kAction, n), -99),
                ini.ReadString(FDialog.PageKey, ValueName(store::kDest, n), "<none>"),
                ini.ReadString(FDialog.PageKey, ValueName(store::kName, n), "<none>"),
                ini.ReadInteger(FDialog.PageKey, ValueName(store::kDigit, n), -99),
                ini.ReadInteger(FDialog.PageKey, ValueName(store::kStart, n), -99)};
    }
    // Plants values through the store's own writer, with the key and value names the dialog uses.
    void storeFields(int n, const Fields& f) const {
        store::RegIniFile ini;
        ini.WriteString(FDialog.PageKey, ValueName(store::kButtom, n), f.buttom);
        ini.WriteInteger(FDialog.PageKey, ValueName(store::kAction, n), f.action);
        ini.WriteString(FDialog.PageKey, ValueName(store::kDest, n), f.dest);
        ini.WriteString(FDialog.PageKey, ValueName(store::kName, n), f.name);
        ini.WriteInteger(FDialog.PageKey, ValueName(store::kDigit, n), f.digit);
        ini.WriteInteger(FDialog.PageKey, ValueName(store::kStart, n), f.start);
    }
    // Opens destination n; while the dialog "runs", fields are captured and then act() edits and closes it.
    Fields open(int n, const std::function<void()>& act) {
        // Stays all empty and zero when DefineButton refuses the number and never runs the dialog.
        Fields seen{};
        // The lambda refers to this call's locals and stays in FDialog after open() returns, so
        // each further run has to go through open(), which replaces it.
        FDialog.RunModal = [&] {
            ++FRuns;
            // Taken before act() edits anything, so it shows what was loaded.
            seen = shown();
            act();
            return FDialog.result();
        };
        FDialog.DefineButton(n);
        return seen;
    }

    // Declared before the dialog, so the store sandbox is in place when the dialog is built and
    // outlives it.
    test::StoreSandbox FSandbox;
    test::ScriptedMessages FMessages;
    TfmAction FDialog;
    QStringList FCaptionsRefreshed; // the stored caption of destination 3 at each refresh
    // Counts the replaced modal runs; 0 shows that DefineButton stopped before showing the dialog.
    int FRuns = 0;
};

// Each value differs from the default of its field, so a dialog that ignored the store could not
// pass for one that read it.
const Fields kStored{"Cats", 1, "/data/pets/", "cat", 3, 40};

TEST_F(ActionTest, LayoutTextsAndNames) {
    EXPECT_EQ(FDialog.windowTitle(), "Action");
    EXPECT_EQ(FDialog.size(), QSize(369, 225));
    EXPECT_EQ(FDialog.minimumSize(), FDialog.maximumSize()) << "the dialog can be resized";
    EXPECT_FALSE(FDialog.windowFlags() & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint));
    EXPECT_EQ(FDialog.font(), QApplication::font());
    EXPECT_TRUE(FDialog.isHidden());

    struct Row {
        QWidget* widget;
        const char* name;
        QWidget* parent;
        QRect place;
        QString text;
    } rows[] = {
        {FDialog.gbButtomName, "gbButtomName", &FDialog, {8, 8, 161, 49}, "Buttom name"},
        {FDialog.eButtom, "eButtom", FDialog.gbButtomName, {8, 16, 145, 21}, ""},
        {FDialog.rgAction, "rgAction", &FDialog, {176, 8, 185, 49}, "When I click the button"},
        {FDialog.gbCopyMove, "gbCopyMove", &FDialog, {8, 64, 353, 49}, "Copy/move to..."},
        {FDialog.eDest, "eDest", FDialog.gbCopyMove, {8, 16, 265, 21}, QDir::homePath() + "/"},
        {FDialog.bBrowse, "bBrowse", FDialog.gbCopyMove, {280, 16, 59, 21}, "Browse"},
        {FDialog.gbWithName, "gbWithName", &FDialog, {8, 120, 145, 49}, "with the name of"},
        {FDialog.eName, "eName", FDialog.gbWithName, {8, 16, 121, 21}, ""},
        {FDialog.gbDigit, "gbDigit", &FDialog, {160, 120, 97, 49}, "Number of digit"},
        {FDialog.seDigit, "seDigit", FDialog.gbDigit, {8, 16, 81, 22}, "2"},
        {FDialog.gbStart, "gbStart", &FDialog, {264, 120, 97, 49}, "Start at"},
        {FDialog.seStart, "seStart", FDialog.gbStart, {8, 16, 81, 22}, "1"},
        {FDialog.Bevel1, "Bevel1", &FDialog, {0, 176, 361, 9}, ""},
        {FDialog.bOk, "bOk", &FDialog, {184, 192, 75, 25}, "&Ok"},
        {FDialog.bCancel, "bCancel", &FDialog, {272, 192, 75, 25}, "&Cancel"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Stops here on a null widget, since the next lines use it.
        ASSERT_NE(row.widget, nullptr);
        EXPECT_EQ(row.widget->objectName(), row.name);
        EXPECT_EQ(row.widget->parentWidget(), row.parent);
        EXPECT_EQ(row.widget->geometry(), row.place);
        // Stays empty for a widget of none of the four kinds, such as Bevel1. The title of
        // rgAction is read through the group box branch.
        QString text;
        if (auto* box = qobject_cast<QGroupBox*>(row.widget))
            text = box->title();
        else if (auto* edit = qobject_cast<QLineEdit*>(row.widget))
            text = edit->text();
        else if (auto* button = qobject_cast<QPushButton*>(row.widget))
            text = button->text();
        else if (auto* spin = qobject_cast<platform::SpinEdit*>(row.widget))
            text = spin->text();
        EXPECT_EQ(text, row.text);
    }
    EXPECT_EQ(FDialog.rgAction->items(), QStringList({"Move the file", "Copy the file"}));
    EXPECT_EQ(FDialog.rgAction->columns(), 2);
    EXPECT_EQ(FDialog.seDigit->minValue(), 0);
    EXPECT_EQ(FDialog.seDigit->maxValue(), 10);
    EXPECT_EQ(FDialog.seStart->minValue(), 0);
    EXPECT_EQ(FDialog.seStart->maxValue(), 9999999);
    EXPECT_TRUE(FDialog.bOk->isDefault());
    EXPECT_FALSE(FDialog.bCancel->isDefault());
}

// Presses Tab ten times for nine controls; the tenth entry shows that the focus returns to
// eButtom.
TEST_F(ActionTest, TabVisitsTheControlsInOrder) {
    QStringList visited;
    open(3, [&] {
        FDialog.show();
        // Qt reports a focus widget only while one of the application's windows is active, so the
        // dialog has to be really shown.
        ASSERT_TRUE(QTest::qWaitForWindowActive(&FDialog));
        for (int i = 0; i < 10; ++i) {
            QWidget* focus = QApplication::focusWidget();
            ASSERT_NE(focus, nullptr);
            // The spin edits' inner line edit and the radio buttons stand for their control.
            QWidget* named = focus;
            // Climbs from the part that has the focus to the control that owns it. Qt names a spin
            // box's inner edit with a "qt_" prefix, and a radio button counts as rgAction whatever
            // its own name.
            while (named->objectName().isEmpty() || named->objectName().startsWith("qt_") ||
                   qobject_cast<QRadioButton*>(named))
                named = named->parentWidget();
            visited << named->objectName();
            // The key goes to the widget with the real focus, not to the named parent found above.
            QTest::keyClick(focus, Qt::Key_Tab);
        }
        FDialog.reject();
    });
    EXPECT_EQ(visited, QStringList({"eButtom", "rgAction", "eDest", "bBrowse", "eName", "seDigit", "seStart",
                                    "bOk", "bCancel", "eButtom"}));
}

TEST_F(ActionTest, UndefinedButtonShowsTheDefaultsAndStoresNothing) {
    QPoint centre;
    const Fields seen = open(3, [&] {
        // Measured while the dialog runs, so the centring must have been done before RunModal is
        // called.
        centre = FDialog.geometry().center();
        FDialog.bCancel->click();
    });
    EXPECT_EQ(seen, (Fields{"", 0, QDir::homePath() + "/", "", 2, 1}));
    // Centres are whole pixels and the dialog is 369 by 225, both odd, so each axis may be off by
    // one: 1 + 1 gives the 2 allowed.
    EXPECT_LE((centre - FDialog.screen()->availableGeometry().center()).manhattanLength(), 2)
        << "not centred";
    EXPECT_EQ(FDialog.ButtonNumber, 3);
    EXPECT_EQ(FDialog.rgAction->button(0)->isChecked(), true);
    EXPECT_FALSE(FSandbox.fileExists());
    // The captions are refreshed once even though the dialog was cancelled, and destination 3 is
    // still missing from the store.
    EXPECT_EQ(FCaptionsRefreshed, QStringList({"<none>"}));
}

TEST_F(ActionTest, OkStoresAllSixValuesAndTheCaptionFollows) {
    open(3, [&] {
        FDialog.eButtom->setText("Dogs");
        // Clicks the radio button as a user would, instead of setting the index.
        FDialog.rgAction->button(1)->click();
        FDialog.eDest->setText("/data/dogs/");
        FDialog.eName->setText("dog");
        FDialog.seDigit->setValue(5);
        FDialog.seStart->setValue(1200);
        FDialog.bOk->click();
    });
    EXPECT_EQ(stored(3), (Fields{"Dogs", 1, "/data/dogs/", "dog", 5, 1200}));
    EXPECT_EQ(FDialog.result(), QDialog::Accepted);
    EXPECT_EQ(FCaptionsRefreshed, QStringList({"Dogs"}));
    EXPECT_EQ(stored(4).buttom, "<none>") << "another destination was written";

    // Unchanged values are written too: a fresh page gets the dialog's defaults.
    FDialog.PageKey = store::PageKeyOf("travel");
    // 10 is the highest number accepted. The page is changed first, and stored() follows it
    // because it reads the dialog's PageKey.
    open(10, [&] { FDialog.bOk->click(); });
    EXPECT_EQ(stored(10), (Fields{"", 0, QDir::homePath() + "/", "", 2, 1}));
}

TEST_F(ActionTest, CancelStoresNothingAndTheNextOpeningShowsTheStoredValues) {
    storeFields(3, kStored);
    // The file's bytes are kept for the comparison after Cancel, which is stricter than comparing
    // the six values.
    const QByteArray before = [&] {
        QFile f(FSandbox.fileName());
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }();
    const Fields first = open(3, [&] {
        FDialog.eButtom->setText("changed");
        FDialog.rgAction->setItemIndex(0);
        FDialog.eDest->setText("/elsewhere/");
        FDialog.seStart->setValue(9);
        FDialog.bCancel->click();
    });
    EXPECT_EQ(first, kStored);
    EXPECT_EQ(FDialog.result(), QDialog::Rejected);
    EXPECT_EQ(stored(3), kStored);
    QFile f(FSandbox.fileName());
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), before) << "Cancel touched the store file";
    EXPECT_EQ(FCaptionsRefreshed, QStringList({"Cats"})) << "the captions are refreshed after Cancel too";

    // The same dialog object is opened again with the cancelled edits still in its widgets, so
    // this passes only if DefineButton reloads all the fields.
    const Fields second = open(3, [&] { FDialog.bCancel->click(); });
    EXPECT_EQ(second, kStored);
}

TEST_F(ActionTest, StoredValuesAreBroughtIntoTheDialogsRanges) {
    // Out of range numbers go to the nearest limit: 25 digits become 10, start -3 becomes 0 and
    // 12345678 becomes 9999999. Action 5 becomes 1, and -7 becomes -1, no choice. In the last row
    // "0x1" and "$A" are read as hexadecimal 1 and 10, while "12abc" is no number and gives the
    // default 1, not 12.
    struct Row {
        const char* name;
        const char* action;
        const char* digit;
        const char* start;
        int shownAction, shownDigit, shownStart;
    } rows[] = {
        {"Action 5 shows Copy", "5", "2", "1", 1, 2, 1},
        {"Action -7 chooses nothing", "-7", "2", "1", -1, 2, 1},
        {"too many digits", "0", "25", "1", 0, 10, 1},
        {"negative start", "0", "2", "-3", 0, 2, 0},
        {"start too large", "1", "2", "12345678", 1, 2, 9999999},
        {"hex and junk", "0x1", "$A", "12abc", 1, 10, 1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        {
            // The inner block closes this store object before the dialog opens the store itself.
            // The numbers are written as strings, since WriteInteger could not plant "$A" or
            // "12abc".
            store::RegIniFile ini;
            ini.WriteString(FDialog.PageKey, "Action3", row.action);
            ini.WriteString(FDialog.PageKey, "Digit3", row.digit);
            ini.WriteString(FDialog.PageKey, "Start3", row.start);
        }
        // Ok without an edit writes back what was shown, so the store then holds the corrected
        // numbers: 25 digits come back as 10.
        const Fields seen = open(3, [&] { FDialog.bOk->click(); });
        EXPECT_EQ(seen.action, row.shownAction);
        EXPECT_EQ(seen.digit, row.shownDigit);
        EXPECT_EQ(seen.start, row.shownStart);
        const Fields saved = stored(3);
        EXPECT_EQ(saved.action, row.shownAction);
        EXPECT_EQ(saved.digit, row.shownDigit);
        EXPECT_EQ(saved.start, row.shownStart);
    }
}

// The real modal run: a minus sign alone in the digit field, then Enter, which reaches Ok.
TEST_F(ActionTest, DigitFieldHoldingOnlyMinusStoresZeroOnEnter) {
    bool typed = false;
    // Queued before DefineButton, which does not return until the dialog closes; the timer fires
    // inside its event loop. RunModal is not replaced here.
    QTimer::singleShot(0, &FDialog, [&] {
        FDialog.seDigit->setFocus();
        FDialog.seDigit->selectAll();
        QTest::keyClick(FDialog.seDigit, Qt::Key_Minus);
        // The field keeps a lone minus while typing, although its minimum is 0.
        typed = FDialog.seDigit->text() == "-";
        QTest::keyClick(FDialog.seDigit, Qt::Key_Return);
        if (FDialog.isVisible())
            FDialog.reject(); // Enter did not reach Ok: do not hang
    });
    FDialog.DefineButton(3);
    EXPECT_TRUE(typed);
    EXPECT_EQ(FDialog.result(), QDialog::Accepted);
    // The unfinished text becomes 0, neither the default 2 nor a missing value.
    EXPECT_EQ(stored(3).digit, 0);
    EXPECT_EQ(FCaptionsRefreshed.size(), 1);
}

TEST_F(ActionTest, LeavingTheFolderFieldAddsTheTrailingSlash) {
    // The slash is added once and only where it is missing. An empty field stays empty: it must
    // not become "/", which would name the root folder.
    struct Row {
        const char* typed;
        const char* after;
    } rows[] = {{"/data/photos", "/data/photos/"},
                {"", ""},
                {"/data/photos/", "/data/photos/"},
                {"/", "/"},
                {"rel", "rel/"}};
    open(3, [&] {
        FDialog.show();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&FDialog));
        for (const Row& row : rows) {
            SCOPED_TRACE(row.typed);
            FDialog.eDest->setFocus();
            FDialog.eDest->clear();
            QTest::keyClicks(FDialog.eDest, row.typed);
            EXPECT_EQ(FDialog.eDest->text(), row.typed) << "changed before leaving";
            // Tab takes the focus away, and that is what completes the path; while typing, the
            // text stays as entered.
            QTest::keyClick(FDialog.eDest, Qt::Key_Tab);
            EXPECT_EQ(FDialog.eDest->text(), row.after);
        }
        FDialog.eDest->setFocus();
        FDialog.eDest->setText("/data/photos");
        // click() on a button does not move the focus by itself, so the test moves it; the slash
        // is then in the field before Ok stores it.
        FDialog.bOk->setFocus(); // a click on Ok moves the focus first
        FDialog.bOk->click();
    });
    EXPECT_EQ(stored(3).dest, "/data/photos/");
}

TEST_F(ActionTest, BrowseSetsTheChosenFolderWithTrailingSlash) {
    struct Row {
        const char* chosen; // empty: cancelled
        const char* after;
    } rows[] = {{"/data/pics", "/data/pics/"},
                {"/", "/"},
                {"", "/before/"},
                {"/data/with space", "/data/with space/"}};
    QStringList titles;
    open(3, [&] {
        for (const Row& row : rows) {
            SCOPED_TRACE(row.chosen);
            // Reset for each row, so the cancelled one can show that the field was left as it was.
            FDialog.eDest->setText("/before/");
            // Stands in for the folder chooser; an empty result means the user cancelled.
            FDialog.OD = [&](const QString& title, const QString&) {
                titles << title;
                return QString::fromUtf8(row.chosen);
            };
            FDialog.bBrowse->click();
            EXPECT_EQ(FDialog.eDest->text(), row.after);
        }
        FDialog.bCancel->click();
    });
    // One title per row: the chooser is asked on each click, the cancelled one included.
    EXPECT_EQ(titles, QStringList(std::size(rows), "Select folder"));
}

TEST_F(ActionTest, NumbersOutsideOneToTenAreRefused) {
    // 0 and 11 are the nearest numbers on either side of the accepted 1 to 10.
    for (int n : {0, 11, -1, 100}) {
        SCOPED_TRACE(n);
        FMessages.messages.clear();
        open(n, [] {});
        EXPECT_EQ(FMessages.messages, QStringList({"Error num = " + QString::number(n)}));
    }
    EXPECT_EQ(FRuns, 0) << "the dialog was shown";
    EXPECT_TRUE(FCaptionsRefreshed.isEmpty());
    EXPECT_FALSE(FSandbox.fileExists());

    // Ok with no valid number stores nothing either.
    FDialog.ButtonNumber = 0;
    FDialog.bOkClick();
    EXPECT_EQ(FMessages.messages.last(), "Error num = 0");
    EXPECT_FALSE(FSandbox.fileExists());
}

TEST_F(ActionTest, StoreFailureWhileSavingClosesTheDialogAndKeepsEarlierValues) {
    // Writing any value first makes the store create its file and the reg_value table, without
    // which the trigger could not be added.
    store::RegIniFile().WriteString(store::BaseKey(), "Folder1", "photo");
    // Refuses just the insertion of Dest3, whose name is compared in its folded, lower case form.
    // The values written before it go through.
    rawExec(FSandbox.fileName(),
            "CREATE TRIGGER refuse BEFORE INSERT ON reg_value WHEN NEW.name_folded = 'dest3' "
            "BEGIN SELECT RAISE(ABORT, 'disk says no'); END;");
    std::string error;
    open(3, [&] {
        // Shown for real, so that the dialog being hidden at the end proves it was closed.
        FDialog.show();
        FDialog.eButtom->setText("Dogs");
        FDialog.rgAction->setItemIndex(1);
        // What the application's error box does for a handler's exception.
        try {
            // The click runs the handler at once, so its exception comes out here; if none came,
            // error would stay empty and fail the checks below.
            FDialog.bOk->click();
        } catch (const store::StoreError& e) {
            error = e.what();
        }
    });
    EXPECT_NE(error.find(FSandbox.fileName().toStdString()), std::string::npos) << error;
    EXPECT_NE(error.find("disk says no"), std::string::npos) << error;
    EXPECT_FALSE(FDialog.isVisible());
    // The values are written one after another, not as a unit: caption and action are in the store
    // when Dest3 fails, and name, digit and start are never reached.
    EXPECT_EQ(stored(3), (Fields{"Dogs", 1, "<none>", "<none>", -99, -99}));
    // The refresh still happens after the failure, and shows the caption that was saved.
    EXPECT_EQ(FCaptionsRefreshed, QStringList({"Dogs"}));
}

TEST_F(ActionTest, StoreFailureWhileLoadingStopsBeforeTheDialogShows) {
    storeFields(3, kStored);
    // Changes only the type recorded for Digit3 and leaves its data, so that reading this one
    // value fails.
    rawExec(FSandbox.fileName(), "UPDATE reg_value SET type = 4 WHERE name_folded = 'digit3'");
    // The error passes out of DefineButton to its caller; the dialog is not run with half its
    // fields loaded, and the captions are not refreshed.
    EXPECT_THROW(open(3, [] {}), store::StoreError);
    EXPECT_EQ(FRuns, 0);
    EXPECT_TRUE(FCaptionsRefreshed.isEmpty());
}

TEST_F(ActionTest, OddPageNamesAreKeysNotSyntax) {
    // Quotes, format marks, a backslash and SQL text: each must reach the store as plain data, as
    // a page name and as a caption.
    const char* pages[] = {"it's \"quoted\"", "100% %s %n", "a\\b", "'; DROP TABLE reg_value; --"};
    for (const char* page : pages) {
        SCOPED_TRACE(page);
        FDialog.PageKey = store::PageKeyOf(QString::fromUtf8(page));
        open(3, [&] {
            FDialog.eButtom->setText(QString::fromUtf8(page));
            FDialog.bOk->click();
        });
        // Opens the page again, so the caption has made the whole way to the store and back under
        // the odd key.
        EXPECT_EQ(open(3, [&] { FDialog.bCancel->click(); }).buttom, QString::fromUtf8(page));
    }
    FDialog.PageKey = store::PageKeyOf("a");
    // The key of page "a" with "\b" appended has to be the same text as the key of the page a\b
    // from the third round, so the caption saved there is found; with any other spelling the read
    // would give "?".
    EXPECT_EQ(store::RegIniFile().ReadString(FDialog.PageKey + "\\b", "Buttom3", "?"), "a\\b")
        << "not a nested key";
}

} // namespace
} // namespace quillo
