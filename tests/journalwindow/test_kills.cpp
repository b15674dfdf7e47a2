// Sends, undos and redos killed at the moment named: a child process does the step through the
// real sorter and journal and raises SIGKILL there; the next start (a new journal on the same
// file, in this process) settles what was cut off, and Ctrl+Z goes on from there.
#include "app/journalsend.h"
#include "app/sorting.h"
#include "journal/describe.h"
#include "journal/journal.h"
#include "journal/reconcile.h"
#include "journal/undo.h"
#include "tests/filesvc/faults.h"
#include "tests/support/printers.h"
#include "tests/support/sandbox.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>

#include <sqlite3.h>

#include <csignal>
#include <cstring>

#include <sys/wait.h>
#include <unistd.h>

namespace quillo {
namespace {

// Runs body in a forked child; true when the child died of SIGKILL.
bool killedInChild(const std::function<void()>& body) {
    const pid_t pid = ::fork();
    if (pid == 0) {
        body();
        ::_exit(0);
    }
    int status = 0;
    return pid > 0 && ::waitpid(pid, &status, 0) == pid && WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
}

// Dies when the moment named comes.
std::function<void(const char*)> dieAt(const char* wanted) {
    return [wanted](const char* moment) {
        if (wanted && std::strcmp(moment, wanted) == 0)
            ::raise(SIGKILL);
    };
}

class KillTest : public testing::Test {
public:
    KillTest() : FOther(test::otherFilesystemDir(files.path())) {
        config = files.folder("config");
        files.folder("pics");
    }
    // The destination on another file system when there is one (every move is then a copy and
    // a removal), else on this one.
    Destination destination(bool across) const {
        Destination d;
        d.folder = across && FOther ? FOther->path() + "/" : files.at("pics/");
        d.prefix = "fam";
        d.width = 3;
        return d;
    }
    bool haveOther() const { return FOther != nullptr; }

    // One key press's send in a child (the answer: a move), killed at the moments named (of the
    // sorter, of the journal; nullptr for none), or at the placing of the nth file of the group.
    bool sendInChild(const Destination& d, const QString& source, const char* sorterMoment,
                     const char* journalMoment = nullptr, bool batch = false, int dieBeforePlacing = 0) {
        return killedInChild([&] {
            journal::Journal journal(config);
            journal.atMoment = dieAt(journalMoment);
            SendJournal sendJournal([&]() -> journal::Journal& { return journal; }, d);
            Sorter sorter({});
            sendJournal.attach(sorter);
            sorter.atMoment = dieAt(sorterMoment);
            int placing = 0;
            sorter.beforePlacing = [&](const QString&) {
                if (++placing == dieBeforePlacing)
                    ::raise(SIGKILL);
            };
            if (batch) {
                sendJournal.beginBatch();
                sorter.afterSend = [&](const SendOutcome& outcome) { sendJournal.record(outcome); };
                sorter.sendAll(
                    {source}, d, [] { return true; }, {}, [](const Sorter::BatchPlan&) { return true; });
                sendJournal.endBatch();
            } else {
                sendJournal.record(sorter.send(d, source, [] { return true; }));
            }
        });
    }
    // A send that goes through, in this process.
    void sendHere(const Destination& d, const QString& source) {
        journal::Journal journal(config);
        SendJournal sendJournal([&]() -> journal::Journal& { return journal; }, d);
        Sorter sorter({});
        sendJournal.attach(sorter);
        sendJournal.record(sorter.send(d, source, [] { return true; }));
    }
    QStringList entries(const Destination& d) const {
        return QDir(d.folder).entryList(QDir::Files | QDir::Hidden | QDir::System);
    }

    test::Sandbox files;
    QString config;

private:
    std::unique_ptr<QTemporaryDir> FOther;
};

// A key press killed at each moment of its send, for one file and for a RAW+JPEG pair with its
// sidecar, on one file system and across two: the next start finishes what was known to be a move
// and complete, puts back all of anything else, records it once, and Ctrl+Z takes back what it
// recorded.
TEST_F(KillTest, ASendKilledAtAnyMomentIsSettledWholeAndOnce) {
    struct Case {
        const char* name;
        bool group, across, batch;
        const char* sorterMoment;
        const char* journalMoment;
        int dieBeforePlacing;
        bool sent;       // the files are in the destination afterwards, journalled once
        QString message; // of the next start; %N the names, %T the first target, %F the source folder
    };
    const QString notKnown = "The send of %N to %T was cut off before it was known to be a move or a copy; "
                             "nothing was sent, and IMG_0012.JPG stays in %F.";
    const QString finished =
        "The move of %N to %T was cut off; its copy was complete, so the move is finished now.";
    const QString recorded =
        "The move of %N to %T was cut off just before it was journalled; it is complete.";
    const QString putBack =
        "The move of %N to %T was cut off before its copy was complete; IMG_0012.JPG stays in %F.";
    const QList<Case> cases = {
        {"a copy named, the answer not read", false, true, false, "placed", nullptr, 0, false, notKnown},
        {"a second name made, the answer not read", false, false, false, "placed", nullptr, 0, false,
         notKnown},
        {"known to be a move, its source not yet gone", false, true, false, "moving", nullptr, 0, true,
         finished},
        {"its source gone, not yet journalled", false, true, false, "sources removed", nullptr, 0, true,
         recorded},
        {"journalled, the step not yet cleared", false, true, false, nullptr, "recorded", 0, true, ""},
        {"a pair: copies named, the answer not read", true, true, false, "placed", nullptr, 0, false,
         notKnown},
        {"a pair: known to be a move", true, true, false, "moving", nullptr, 0, true, finished},
        {"a pair on one file system: known to be a move", true, false, false, "moving", nullptr, 0, true,
         finished},
        {"a pair in a batch: killed before its second file", true, true, true, nullptr, nullptr, 2, false,
         putBack},
        {"a pair in a batch: its sources gone", true, true, true, "sources removed", nullptr, 0, true,
         recorded},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.across && !haveOther())
            continue;
        QDir(config).removeRecursively();
        files.folder("config");
        const Destination d = destination(c.across);
        for (const QString& name : entries(d))
            QFile::remove(d.folder + name);
        const QString source = files.file("src/IMG_0012.JPG", QByteArray(200000, 'j'));
        QStringList sources{source};
        if (c.group)
            sources << files.file("src/IMG_0012.CR2", QByteArray(300000, 'r'))
                    << files.file("src/IMG_0012.xmp", "sidecar");
        else {
            QFile::remove(files.at("src/IMG_0012.CR2"));
            QFile::remove(files.at("src/IMG_0012.xmp"));
        }
        ASSERT_TRUE(sendInChild(d, source, c.sorterMoment, c.journalMoment, c.batch, c.dieBeforePlacing));

        journal::Journal journal(config);
        const QString names = c.group ? "IMG_0012.JPG + CR2, XMP" : "IMG_0012.JPG";
        const QString target = QDir::cleanPath(d.folder + "fam001.JPG");
        const QStringList expected = c.message.isEmpty() ? QStringList()
                                                         : QStringList{QString(c.message)
                                                                           .replace("%N", names)
                                                                           .replace("%T", target)
                                                                           .replace("%F", files.at("src"))};
        EXPECT_EQ(journal::Reconcile(journal), expected);
        EXPECT_TRUE(journal.steps().isEmpty());
        EXPECT_TRUE(journal::Reconcile(journal).isEmpty()) << "told once";
        if (!c.sent) {
            // Nothing of it anywhere but in its folder.
            for (const QString& s : sources)
                EXPECT_TRUE(QFileInfo::exists(s)) << s.toStdString();
            EXPECT_EQ(entries(d), QStringList{});
            EXPECT_FALSE(journal.lastUndoableBatch().has_value());
            continue;
        }
        for (const QString& s : sources)
            EXPECT_FALSE(QFileInfo::exists(s)) << s.toStdString();
        EXPECT_EQ(entries(d).size(), sources.size());
        ASSERT_EQ(journal.sendCount(), 1) << "recorded once";
        EXPECT_EQ(journal.recent(1).at(0).operations.size(), sources.size());
        journal::UndoEngine engine(journal);
        const journal::UndoOutcome undone = engine.undoLast();
        EXPECT_TRUE(undone.done) << undone.message.toStdString();
        EXPECT_EQ(undone.message, "Undone: " + names + " is back in " + files.at("src"));
        for (const QString& s : sources)
            EXPECT_TRUE(QFileInfo::exists(s)) << s.toStdString();
        EXPECT_EQ(engine.undoLast().message, "Nothing to undo.");
    }
}

// An undo killed after its first file went back, and a redo likewise: the next start finishes
// each and records it as the undo or the redo it was, never as a new send; Ctrl+Z and the redo
// go on from there.
TEST_F(KillTest, AnUndoOrARedoKilledHalfWayIsFinishedAsWhatItWas) {
    for (const bool across : {false, true}) {
        SCOPED_TRACE(across ? "across file systems" : "on one file system");
        if (across && !haveOther())
            continue;
        QDir(config).removeRecursively();
        files.folder("config");
        const Destination d = destination(across);
        const QStringList sources{files.file("src/IMG_7.JPG", QByteArray(100000, 'j')),
                                  files.file("src/IMG_7.CR2", QByteArray(200000, 'r')),
                                  files.file("src/IMG_7.xmp", "sidecar")};
        sendHere(d, files.file("src/older.jpg", "an older send"));
        sendHere(d, sources.first());
        const QStringList sent = entries(d);

        ASSERT_TRUE(killedInChild([&] {
            journal::Journal journal(config);
            journal::UndoEngine engine(journal);
            engine.atMoment = dieAt("undone file");
            engine.undoLast();
        }));
        {
            journal::Journal journal(config);
            const QStringList settled = journal::Reconcile(journal);
            ASSERT_EQ(settled.size(), 1);
            EXPECT_EQ(settled.first(),
                      "The undo of IMG_7.JPG + CR2, XMP was cut off; it is finished now. Undone: "
                      "IMG_7.JPG + CR2, XMP is back in " +
                          files.at("src"));
            for (const QString& s : sources)
                EXPECT_TRUE(QFileInfo::exists(s)) << s.toStdString();
            EXPECT_EQ(journal.sendCount(), 2) << "no new send";
            EXPECT_TRUE(journal.recent(1).at(0).undone);
        }

        ASSERT_TRUE(killedInChild([&] {
            journal::Journal journal(config);
            journal::UndoEngine engine(journal);
            engine.atMoment = dieAt("redone file");
            engine.redoLast();
        }));
        journal::Journal journal(config);
        const QStringList settled = journal::Reconcile(journal);
        ASSERT_EQ(settled.size(), 1);
        EXPECT_TRUE(
            settled.first().startsWith("The redo of IMG_7.JPG + CR2, XMP was cut off; it is finished now. "
                                       "Redone: IMG_7.JPG + CR2, XMP → "))
            << settled.first().toStdString();
        for (const QString& s : sources)
            EXPECT_FALSE(QFileInfo::exists(s)) << s.toStdString();
        EXPECT_EQ(entries(d), sent);
        EXPECT_EQ(journal.sendCount(), 2);
        EXPECT_FALSE(journal.recent(1).at(0).undone);
        journal::UndoEngine engine(journal);
        EXPECT_TRUE(engine.undoLast().done);
        EXPECT_TRUE(engine.undoLast().done) << "the older send is in reach";
        EXPECT_TRUE(QFileInfo::exists(files.at("src/older.jpg")));
        for (const QString& s : sources)
            EXPECT_TRUE(QFileInfo::exists(s)) << s.toStdString();
        QFile::remove(files.at("src/older.jpg"));
        for (const QString& s : sources)
            QFile::remove(s);
    }
}

// A second window starting while the first one's move is under way leaves that move alone; once
// its writer is gone, the next start settles it.
TEST_F(KillTest, OnlyTheStepsOfAWriterThatIsGoneAreSettled) {
    const Destination d = destination(true);
    const QString source = files.file("src/IMG_0012.JPG", QByteArray(200000, 'j'));
    int toParent[2], toChild[2];
    ASSERT_EQ(::pipe(toParent), 0);
    ASSERT_EQ(::pipe(toChild), 0);
    const pid_t pid = ::fork();
    if (pid == 0) {
        journal::Journal journal(config);
        SendJournal sendJournal([&]() -> journal::Journal& { return journal; }, d);
        Sorter sorter({});
        sendJournal.attach(sorter);
        sorter.atMoment = [&](const char* moment) {
            if (std::strcmp(moment, "moving") != 0)
                return;
            // In the middle of its move: says so, and waits there.
            char c = 'm';
            if (::write(toParent[1], &c, 1) != 1 || ::read(toChild[0], &c, 1) != 1)
                ::_exit(3);
        };
        sendJournal.record(sorter.send(d, source, [] { return true; }));
        ::_exit(0);
    }
    ASSERT_GT(pid, 0);
    char c = 0;
    ASSERT_EQ(::read(toParent[0], &c, 1), 1);
    {
        journal::Journal second(config);
        EXPECT_EQ(journal::Reconcile(second), QStringList{});
        EXPECT_EQ(second.steps().size(), 1);
        EXPECT_TRUE(QFileInfo::exists(source));
    }
    ::kill(pid, SIGKILL);
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    for (const int fd : {toParent[0], toParent[1], toChild[0], toChild[1]})
        ::close(fd);
    journal::Journal next(config);
    EXPECT_EQ(journal::Reconcile(next).size(), 1);
    EXPECT_FALSE(QFileInfo::exists(source));
    EXPECT_EQ(next.sendCount(), 1);
}

// A history held by another program: the send waits for it (here briefly), and past the wait
// nothing has changed; no copy is left in the destination, and nothing is journalled.
TEST_F(KillTest, AHistoryHeldByAnotherProgramSendsNothingPastTheWait) {
    const Destination d = destination(true);
    const QString source = files.file("src/IMG_0012.JPG", QByteArray(200000, 'j'));
    journal::Journal journal(config);
    journal.setBusyTimeout(200);
    int waits = 0;
    journal.whileWaiting = [&](int) { ++waits; };
    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open(QFile::encodeName(journal.fileName()).constData(), &other), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(other, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);
    SendJournal sendJournal([&]() -> journal::Journal& { return journal; }, d);
    Sorter sorter({});
    sendJournal.attach(sorter);
    EXPECT_THROW(sendJournal.record(sorter.send(d, source, [] { return true; })), journal::JournalError);
    EXPECT_GT(waits, 0);
    EXPECT_TRUE(QFileInfo::exists(source));
    EXPECT_EQ(entries(d), QStringList{});
    sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(other);
    EXPECT_TRUE(journal.steps().isEmpty());
    EXPECT_EQ(journal.sendCount(), 0);
    // Once it is free again, the send goes through.
    sendJournal.record(sorter.send(d, source, [] { return true; }));
    EXPECT_FALSE(QFileInfo::exists(source));
    EXPECT_EQ(journal.sendCount(), 1);
}

} // namespace
} // namespace quillo
