// The journal through the main window: every send written down, Ctrl+Z and the redo keys (also
// after a restart), Delete to the trash, the history window, the status line, the copy-again
// question, the keys of every layout, and the store held by another program at start.
#include "app/history.h"
#include "app/journalsend.h"
#include "app/main.h"
#include "app/sorting.h"
#include "journal/journal.h"
#include "journal/reconcile.h"
#include "journal/trash.h"
#include "journal/undo.h"
#include "platform/application.h"
#include "platform/drivecombo.h"
#include "platform/errors.h"
#include "platform/filelist.h"
#include "platform/folderlist.h"
#include "platform/progress.h"
#include "store/layout.h"
#include "store/reginifile.h"
#include "tests/filesvc/faults.h"
#include "tests/store/rawdb.h"
#include "tests/support/datahome.h"
#include "tests/support/printers.h"
#include "tests/support/sandbox.h"
#include "tests/support/scriptedmessages.h"
#include "tests/support/storefixture.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

#include <sqlite3.h>

namespace quillo {
namespace {

class JournalWindowTest : public testing::Test {
public:
    JournalWindowTest() : FSavedCurrent(QDir::currentPath()) {
        for (const char* name : {"a.jpg", "B.jpg", "c.gif", "D.jpeg"})
            files.file(QStringLiteral("src/") + name, name);
        files.folder("pics");
        QDir::setCurrent(files.at("src"));
        start();
    }
    ~JournalWindowTest() override {
        form.reset();
        QDir::setCurrent(FSavedCurrent);
    }

    // A new program: a new window over the source folder, with a journal instance of its own.
    void start() {
        form.reset();
        form = std::make_unique<TfmMain>();
        form->setMessages(&boxes);
        form->show();
        form->DirectoryListBox1->setDirectory(files.at("src"));
        QCoreApplication::processEvents();
    }
    void define(int n, const QString& caption, int action) {
        store::RegIniFile ini;
        ini.WriteString(form->PageKey, store::ValueName(store::kButtom, n), caption);
        ini.WriteString(form->PageKey, store::ValueName(store::kDest, n), files.at("pics/"));
        ini.WriteString(form->PageKey, store::ValueName(store::kName, n), "cat");
        ini.WriteInteger(form->PageKey, store::ValueName(store::kDigit, n), 3);
        ini.WriteInteger(form->PageKey, store::ValueName(store::kAction, n), action);
        form->AfficheBouton();
    }
    platform::FileListBox& list() { return *form->FileListBox; }
    void keys(QWidget* widget, Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QTest::keyClick(widget, key, modifiers);
    }
    // A key press as X11 delivers it: the key code, the text the layout types, repeated or not.
    void press(QWidget* widget, quint32 scanCode, const QString& text, bool autoRepeat = false) {
        QKeyEvent event(QEvent::KeyPress, text.isEmpty() ? 0 : text.at(0).unicode(), Qt::NoModifier, scanCode,
                        0, 0, text, autoRepeat);
        QApplication::sendEvent(widget, &event);
    }
    QString status() const { return form->lbStatus->toolTip(); }
    bool statusIsFailure() const { return form->lbStatus->property("failure").toBool(); }

    test::StoreSandbox storeBox;
    test::DataHomeSandbox dataHome;
    test::Sandbox files;
    test::ScriptedMessages boxes;
    std::unique_ptr<TfmMain> form;

private:
    QString FSavedCurrent;
};

TEST_F(JournalWindowTest, CtrlZAfterARestartRestoresTheFileMovedBeforeIt) {
    define(1, "Pets", 0);
    list().setItemIndex(1);
    keys(&list(), Qt::Key_1);
    EXPECT_EQ(files.read("pics/cat001.JPG"), "B.jpg");
    EXPECT_EQ(status(), "B.jpg → " + files.at("pics/cat001.JPG") + " (moved) · Ctrl+Z undoes");
    EXPECT_EQ(form->lbPosition->text(), "2 of 3");
    EXPECT_TRUE(QFileInfo::exists(QFileInfo(storeBox.fileName()).path() + "/history.sqlite3"));

    start();
    list().setItemIndex(0);
    keys(form->Buttons[4], Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(files.read("src/B.jpg"), "B.jpg");
    EXPECT_FALSE(files.exists("pics/cat001.JPG"));
    // The list is read again, and the file back is selected.
    EXPECT_EQ(list().Items(), (QStringList{"a.jpg", "B.jpg", "c.gif", "D.jpeg"}));
    EXPECT_EQ(list().ItemIndex(), 1);
    EXPECT_EQ(status(), "Undone: B.jpg is back in " + files.at("src"));
    EXPECT_FALSE(statusIsFailure());

    // Redo, by either key, and undo again.
    keys(&list(), Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(files.read("pics/cat001.JPG"), "B.jpg");
    EXPECT_EQ(list().count(), 3);
    keys(&list(), Qt::Key_Z, Qt::ControlModifier);
    keys(&list(), Qt::Key_Y, Qt::ControlModifier);
    EXPECT_EQ(files.read("pics/cat001.JPG"), "B.jpg");
    EXPECT_FALSE(files.exists("src/B.jpg"));
}

TEST_F(JournalWindowTest, CompanionsAreNamedOnTheStatusLineAndComeBackWithTheirFile) {
    define(1, "Pets", 0);
    files.file("src/a.CR2", "raw");
    files.file("src/a.xmp", "sidecar");
    list().Update();
    // The default mask lists the RAW file too; the JPEG is the one sent.
    list().setItemIndex(int(list().Items().indexOf("a.jpg")));
    keys(&list(), Qt::Key_1);
    EXPECT_EQ(files.entries("pics"), (QStringList{"cat001.CR2", "cat001.JPG", "cat001.XMP"}));
    EXPECT_EQ(status(), "a.jpg + CR2, XMP → " + files.at("pics/cat001.JPG") + " (moved) · Ctrl+Z undoes");
    keys(&list(), Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(files.entries("pics"), QStringList{});
    EXPECT_EQ(files.read("src/a.CR2"), "raw");
    EXPECT_EQ(files.read("src/a.xmp"), "sidecar");
    // The undo and the redo name them as the send did.
    EXPECT_EQ(status(), "Undone: a.jpg + CR2, XMP is back in " + files.at("src"));
    keys(&list(), Qt::Key_Y, Qt::ControlModifier);
    EXPECT_EQ(status(), "Redone: a.jpg + CR2, XMP → " + files.at("pics/cat001.JPG") + " (moved)");
}

// A redo whose name was taken meanwhile takes the destination's next free one, as a send would.
TEST_F(JournalWindowTest, RedoTakesTheNextFreeNameOfTheDestination) {
    define(1, "Pets", 0);
    files.file("src/a.CR2", "raw");
    list().setItemIndex(0);
    keys(&list(), Qt::Key_1);
    keys(&list(), Qt::Key_Z, Qt::ControlModifier);
    files.file("pics/cat001.CR2", "another raw");
    keys(&list(), Qt::Key_Y, Qt::ControlModifier);
    EXPECT_EQ(files.entries("pics"), (QStringList{"cat001.CR2", "cat002.CR2", "cat002.JPG"}));
    EXPECT_EQ(files.read("pics/cat002.JPG"), "a.jpg");
    EXPECT_EQ(files.read("pics/cat002.CR2"), "raw");
    EXPECT_EQ(status(), "Redone: a.jpg + CR2 → " + files.at("pics/cat002.JPG") + " (moved)");
}

TEST_F(JournalWindowTest, ABatchIsUndoneAsOneStep) {
    define(2, "All", 0);
    form->cbSame->setChecked(true);
    boxes.answer = [] { return true; };
    QTest::mouseClick(form->Buttons[1], Qt::LeftButton);
    ASSERT_EQ(list().count(), 0);
    EXPECT_EQ(form->lbPosition->text(), "Folder sorted");
    EXPECT_TRUE(status().startsWith("4 files → " + files.at("pics/cat001.JPG") + " … "))
        << status().toStdString();
    EXPECT_EQ(form->focusWidget(), &list());
    keys(&list(), Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(files.entries("pics"), QStringList{});
    EXPECT_EQ(list().count(), 4);
    EXPECT_EQ(list().ItemIndex(), 0);
}

TEST_F(JournalWindowTest, DeleteMovesToTheTrashAndCtrlZBringsItBack) {
    list().setItemIndex(0);
    keys(&list(), Qt::Key_Delete);
    EXPECT_FALSE(files.exists("src/a.jpg"));
    EXPECT_EQ(QDir(dataHome.trash() + "/files").entryList(QDir::Files), QStringList{"a.jpg"});
    EXPECT_EQ(list().Items(), (QStringList{"B.jpg", "c.gif", "D.jpeg"}));
    EXPECT_EQ(status(), "a.jpg → the trash (trashed) · Ctrl+Z undoes");
    start();
    keys(&list(), Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(files.read("src/a.jpg"), "a.jpg");
    EXPECT_TRUE(QDir(dataHome.trash() + "/files").isEmpty());
    EXPECT_TRUE(QDir(dataHome.trash() + "/info").isEmpty());
    EXPECT_EQ(list().ItemIndex(), 0);
}

TEST_F(JournalWindowTest, ARefusedUndoShowsInRedAndChangesNothing) {
    define(1, "Pets", 0);
    list().setItemIndex(0);
    keys(&list(), Qt::Key_1);
    files.file("src/a.jpg", "a new a.jpg");
    keys(&list(), Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(status(), "Cannot undo: the original name " + files.at("src/a.jpg") +
                            " is taken now. It is skipped: the next Ctrl+Z goes on to the send before it.");
    EXPECT_TRUE(statusIsFailure());
    EXPECT_EQ(files.read("pics/cat001.JPG"), "a.jpg");
    // Until the next action; the next Ctrl+Z goes on past it, and the history window shows it
    // skipped, and can still undo it once the way is clear.
    QFile::remove(files.at("src/a.jpg"));
    keys(&list(), Qt::Key_Z, Qt::ControlModifier);
    EXPECT_FALSE(statusIsFailure());
    EXPECT_EQ(status(), "Nothing to undo.");
    keys(&list(), Qt::Key_H, Qt::ControlModifier);
    auto* history = form->findChild<THistory*>();
    ASSERT_NE(history, nullptr);
    ASSERT_EQ(history->tvSends->topLevelItemCount(), 1);
    EXPECT_EQ(history->tvSends->topLevelItem(0)->text(4), "skipped");
    history->tvSends->topLevelItem(0)->setSelected(true);
    history->bUndoClick();
    EXPECT_EQ(files.read("src/a.jpg"), "a.jpg");
    EXPECT_EQ(history->tvSends->topLevelItem(0)->text(4), "undone");
}

// A history that cannot be opened: no send goes unjournalled, so nothing is sent, and the error
// names the file.
TEST_F(JournalWindowTest, AHistoryThatCannotBeOpenedStopsTheSendWithNothingChanged) {
    define(1, "Pets", 0);
    const QString history = QFileInfo(storeBox.fileName()).path() + "/history.sqlite3";
    QDir().mkpath(history); // a folder in its way
    list().setItemIndex(0);
    try {
        form->Action(1);
        ADD_FAILURE() << "no error";
    } catch (const journal::JournalError& error) {
        EXPECT_TRUE(
            QString::fromUtf8(error.what()).startsWith("The history file \"" + history + "\" cannot be"))
            << error.what();
    }
    EXPECT_TRUE(files.entries("pics").isEmpty());
    EXPECT_EQ(list().count(), 4);
}

// A history held by another program a moment: the send waits for it, the window goes on
// answering its events meanwhile (here: the other program letting go), and the send then
// completes.
TEST_F(JournalWindowTest, ASendWaitsForAHistoryHeldByAnotherProgramWhileTheWindowAnswers) {
    define(1, "Pets", 0);
    list().setItemIndex(0);
    keys(&list(), Qt::Key_1); // the history is made
    const QString history = QFileInfo(storeBox.fileName()).path() + "/history.sqlite3";
    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open(QFile::encodeName(history).constData(), &other), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(other, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);
    // The other program lets go once the window has said why it waits.
    const QString waiting = "Waiting for the history file " + history + ": another program holds it.";
    bool seen = false;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (seen || status() != waiting)
            return;
        seen = true;
        sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
    });
    poll.start(5);
    list().setItemIndex(0);
    keys(&list(), Qt::Key_1);
    sqlite3_close(other);
    EXPECT_TRUE(seen);
    EXPECT_EQ(files.entries("pics"), (QStringList{"cat001.JPG", "cat002.JPG"}));
    EXPECT_TRUE(status().endsWith("(moved) · Ctrl+Z undoes")) << status().toStdString();
}

TEST_F(JournalWindowTest, ErrorsOfTheErrorBoxShowOnTheStatusLine) {
    platform::Application::guarded(
        []() -> bool { throw platform::FileError("Cannot read /x: No such file"); }, boxes);
    EXPECT_EQ(boxes.errors, QStringList{"Cannot read /x: No such file"});
    EXPECT_EQ(status(), "Cannot read /x: No such file");
    EXPECT_TRUE(statusIsFailure());
}

TEST_F(JournalWindowTest, ACopyOfTheSameUnchangedFileAsksFirst) {
    define(3, "Backup", 1);
    list().setItemIndex(2);
    keys(&list(), Qt::Key_3);
    EXPECT_TRUE(boxes.questions.isEmpty());
    keys(&list(), Qt::Key_3); // No: nothing copied
    EXPECT_EQ(boxes.questions, QStringList{"c.gif was already copied to " + files.at("pics") +
                                           " as cat001.GIF. Copy it again?"});
    EXPECT_EQ(files.entries("pics"), QStringList{"cat001.GIF"});
    // A changed file is another picture: no question.
    files.file("src/c.gif", "c.gif, edited");
    boxes.questions.clear();
    keys(&list(), Qt::Key_3);
    EXPECT_TRUE(boxes.questions.isEmpty());
    EXPECT_EQ(files.entries("pics"), (QStringList{"cat001.GIF", "cat002.GIF"}));
}

TEST_F(JournalWindowTest, HistoryListsNewestFirstAndUndoesTheChosenSend) {
    define(1, "Pets", 0);
    list().setItemIndex(0);
    keys(&list(), Qt::Key_1);
    keys(&list(), Qt::Key_1);
    keys(&list(), Qt::Key_H, Qt::ControlModifier);
    auto* history = qobject_cast<THistory*>(form->historyWindow());
    ASSERT_TRUE(history);
    EXPECT_TRUE(history->isVisible());
    QTreeWidget* tree = history->tvSends;
    ASSERT_EQ(tree->topLevelItemCount(), 2);
    EXPECT_EQ(tree->topLevelItem(0)->text(1), "B.jpg");
    EXPECT_EQ(tree->topLevelItem(0)->text(2), files.at("pics/cat002.JPG"));
    EXPECT_EQ(tree->topLevelItem(0)->text(3), "moved");
    EXPECT_EQ(tree->topLevelItem(1)->text(1), "a.jpg");
    EXPECT_EQ(tree->topLevelItem(1)->text(4), "done");
    // The older one, out of order.
    tree->topLevelItem(1)->setSelected(true);
    history->bUndoClick();
    EXPECT_EQ(files.read("src/a.jpg"), "a.jpg");
    EXPECT_TRUE(files.exists("pics/cat002.JPG"));
    EXPECT_EQ(tree->topLevelItem(1)->text(4), "undone");
    EXPECT_EQ(tree->topLevelItem(0)->text(4), "done");
    EXPECT_EQ(list().Items().value(list().ItemIndex()), "a.jpg");
}

// A held key sends once; a held arrow goes on moving; the top row of AZERTY sends by its place.
TEST_F(JournalWindowTest, HeldDigitsSendOnceAndAzertyTopRowSends) {
    define(1, "Pets", 0);
    define(10, "Ten", 0);
    list().setItemIndex(0);
    press(&list(), 10, "&");
    for (int i = 0; i < 20; ++i)
        press(&list(), 10, "&", true);
    EXPECT_EQ(files.entries("pics"), QStringList{"cat001.JPG"});
    EXPECT_EQ(list().Items().value(list().ItemIndex()), "B.jpg") << "the & went on to the list's search";
    press(form->Buttons[3], 19, "à"); // the key 0: destination 10
    EXPECT_EQ(files.entries("pics"), (QStringList{"cat001.JPG", "cat002.JPG"}));
    EXPECT_EQ(files.read("pics/cat002.JPG"), "B.jpg");

    // Held Ctrl+Z and Delete: one step each.
    for (int i = 0; i < 3; ++i) {
        QKeyEvent undo(QEvent::KeyPress, Qt::Key_Z, Qt::ControlModifier, QString(), i > 0);
        QApplication::sendEvent(&list(), &undo);
    }
    EXPECT_EQ(files.entries("pics"), QStringList{"cat001.JPG"});
    list().setItemIndex(0);
    for (int i = 0; i < 3; ++i) {
        QKeyEvent trash(QEvent::KeyPress, Qt::Key_Delete, Qt::NoModifier, QString(), i > 0);
        QApplication::sendEvent(&list(), &trash);
    }
    EXPECT_EQ(list().Items(), (QStringList{"c.gif", "D.jpeg"})); // B.jpg back by the undo, then trashed

    list().setItemIndex(0);
    for (int i = 0; i < 2; ++i) {
        QKeyEvent down(QEvent::KeyPress, Qt::Key_Down, Qt::NoModifier, QString(), i > 0);
        QApplication::sendEvent(form->Buttons[0], &down);
    }
    EXPECT_EQ(list().ItemIndex(), 1);
}

TEST_F(JournalWindowTest, ArrowsMoveTheFilesFromAnyControlButTheTextFields) {
    for (QWidget* control :
         QList<QWidget*>{form->Buttons[2], form->DirectoryListBox1, form->DriveComboBox1, form->cbSame,
                         form->StretchCheck, form->ScrollBox1, form->Button11}) {
        SCOPED_TRACE(control->objectName().toStdString());
        list().setItemIndex(1);
        keys(control, Qt::Key_Down);
        EXPECT_EQ(list().ItemIndex(), 2);
        keys(control, Qt::Key_Left);
        EXPECT_EQ(list().ItemIndex(), 1);
        keys(control, Qt::Key_End);
        EXPECT_EQ(list().ItemIndex(), 3);
        keys(control, Qt::Key_Home);
        EXPECT_EQ(list().ItemIndex(), 0);
    }
    list().setItemIndex(1);
    keys(form->eFiltre, Qt::Key_Down);
    keys(form->cbFolder->lineEdit(), Qt::Key_Down);
    EXPECT_EQ(list().ItemIndex(), 1);
}

// Another program holds the store at start: the window comes up without the error box, and the
// pages are read once the store is free, at the next send or the next activation.
TEST_F(JournalWindowTest, StoreHeldAtStartIsReadAgainLater) {
    store::RegIniFile ini;
    ini.WriteString(store::BaseKey(), "Folder1", "photo");
    ini.WriteString(store::PageKeyOf("photo"), "Buttom1", "Cats");
    const std::function<void(TfmMain&)> ways[] = {
        [](TfmMain& window) { window.Action(5); },
        [](TfmMain& window) {
            QEvent activation(QEvent::ActivationChange);
            window.activateWindow();
            QApplication::setActiveWindow(&window);
            QApplication::sendEvent(&window, &activation);
        },
    };
    for (const auto& way : ways) {
        form.reset();
        {
            test::RawDb other(storeBox.fileName());
            other.exec("BEGIN EXCLUSIVE");
            start();
            EXPECT_TRUE(boxes.errors.isEmpty());
            EXPECT_TRUE(form->pagesPending());
            EXPECT_TRUE(statusIsFailure());
            EXPECT_EQ(form->cbFolder->currentText(), "Default");
            form->retryPagesIfPending(); // still held
            EXPECT_TRUE(form->pagesPending());
            other.exec("ROLLBACK");
        }
        list().setItemIndex(0);
        way(*form);
        EXPECT_FALSE(form->pagesPending());
        EXPECT_EQ(form->cbFolder->currentText(), "photo");
        EXPECT_EQ(form->Buttons[0]->text(), "Cats");
        EXPECT_EQ(form->PageKey, store::PageKeyOf("photo"));
    }
}

// A move across file systems cut off by a kill: settled at the next start, and the user told once.
TEST_F(JournalWindowTest, AnInterruptedMoveIsSettledAtStartAndToldOnce) {
    form.reset();
    const QString source = files.at("src/a.jpg");
    const QString target = files.at("pics/cat001.JPG");
    QFile::copy(source, target);
    // Written by a program that is gone now.
    ASSERT_EQ(test::inChild([&] {
                  journal::Journal journal(QFileInfo(storeBox.fileName()).path());
                  journal.beginIntent(source, target, *platform::identityOfName(source));
                  return 0;
              }),
              0);
    start();
    QCoreApplication::processEvents();
    EXPECT_EQ(boxes.messages,
              QStringList{"The move of a.jpg to " + target +
                          " was cut off; its copy was complete, so the move is finished now."});
    EXPECT_FALSE(files.exists("src/a.jpg"));
    EXPECT_EQ(list().Items(), (QStringList{"B.jpg", "c.gif", "D.jpeg"}));
    start();
    QCoreApplication::processEvents();
    EXPECT_EQ(boxes.messages.size(), 1);
}

TEST_F(JournalWindowTest, StatusLineSitsBelowTheLayout) {
    EXPECT_EQ(form->height(), 360 + kStatusLineHeight);
    EXPECT_GE(form->lbStatus->geometry().top(), 360);
    EXPECT_LE(form->lbStatus->geometry().bottom(), form->height());
    EXPECT_EQ(form->Button11->geometry(), QRect(496, 328, 75, 25));
    EXPECT_EQ(form->lbPosition->text(), "1 of 4"); // the folder opened on its first file
    form->FileListBox->setItemIndex(-1);
    EXPECT_EQ(form->lbPosition->text(), "4 files");
}

TEST_F(JournalWindowTest, StatusLineKeepsTheMessagesOfSeveralUndoesApart) {
    form->setStatusText(QStringLiteral("Undone: a.jpg is back in /src\nUndone: c.gif is back in /src"));
    EXPECT_EQ(form->lbStatus->text(), "Undone: a.jpg is back in /src · Undone: c.gif is back in /src");
    EXPECT_EQ(status(), "Undone: a.jpg is back in /src\nUndone: c.gif is back in /src");
}

} // namespace
} // namespace quillo

namespace quillo {
namespace {

// A real kill between the copy and the unlink of a move across file systems: a child process
// sends the file with the window's journal part and dies once the send is known to be a move and
// its copy is in place, before the source goes. The next start finishes the move. A child that
// dies once its copy is in place but before it is known to be a move (the destination may copy)
// leaves the source alone at the next start (a copy's source is never removed), and its copy goes.
TEST(JournalKill, AMoveKilledBetweenItsCopyAndItsUnlinkIsFinishedAtTheNextStart) {
    test::Sandbox files;
    const std::unique_ptr<QTemporaryDir> other = test::otherFilesystemDir(files.path());
    if (!other)
        GTEST_SKIP() << "no second file system here (/dev/shm)";
    const QString source = files.file("src/IMG_0012.JPG", QByteArray(300000, 'p'));
    const QString config = files.folder("config");
    Destination destination;
    destination.folder = other->path() + "/";
    destination.prefix = "fam";
    destination.width = 3;
    const auto sendAndDie = [&](bool dieWhenAsked) {
        return test::inChild([&] {
            journal::Journal journal(config);
            SendJournal sendJournal([&]() -> journal::Journal& { return journal; }, destination);
            Sorter sorter({});
            sendJournal.attach(sorter);
            sorter.atMoment = [&](const char* moment) {
                if (!dieWhenAsked && QByteArray(moment) == "moving")
                    ::_exit(7); // killed: the copy is complete, the source not yet removed
            };
            sorter.send(destination, source, [&] {
                if (dieWhenAsked)
                    ::_exit(8); // killed: the copy is complete, a move or a copy not yet known
                return true;
            });
            return 0;
        });
    };

    ASSERT_EQ(sendAndDie(true), 8);
    const QString undecided = other->path() + "/fam001.JPG";
    ASSERT_TRUE(QFileInfo::exists(undecided));
    {
        // Nothing was sent: the copy goes, the source stays.
        journal::Journal journal(config);
        EXPECT_EQ(journal::Reconcile(journal),
                  QStringList{"The send of IMG_0012.JPG to " + undecided +
                              " was cut off before it was known to be a move or a copy; nothing was sent, "
                              "and IMG_0012.JPG stays in " +
                              files.at("src") + "."});
        EXPECT_EQ(files.read("src/IMG_0012.JPG"), QByteArray(300000, 'p'));
        EXPECT_FALSE(QFileInfo::exists(undecided));
        EXPECT_FALSE(journal.lastUndoableBatch().has_value());
    }

    ASSERT_EQ(sendAndDie(false), 7);
    const QString target = other->path() + "/fam001.JPG";
    ASSERT_TRUE(QFileInfo::exists(target));
    ASSERT_TRUE(QFileInfo::exists(source));

    journal::Journal journal(config);
    ASSERT_EQ(journal.intents().size(), 1);
    EXPECT_EQ(journal::Reconcile(journal),
              QStringList{"The move of IMG_0012.JPG to " + target +
                          " was cut off; its copy was complete, so the move is finished now."});
    EXPECT_FALSE(QFileInfo::exists(source));
    journal::UndoEngine engine(journal);
    EXPECT_TRUE(engine.undoLast().done);
    EXPECT_EQ(files.read("src/IMG_0012.JPG"), QByteArray(300000, 'p'));
    EXPECT_FALSE(QFileInfo::exists(target));
}

} // namespace
} // namespace quillo
