/*
 * Checks what the journal leaves on disk and what it reads back: the format of its file, the order
 * and grouping of sends, pruning, loss on a kill, and which files it refuses or upgrades. Sends go
 * in through the fixture's send helper, or through record and recordLater with paths that need no
 * real files. Where a case calls reopen(), the answers after it come from the file and not from
 * the memory of the instance that wrote them. Cases that open a journal of their own first reset
 * the fixture's. A batch carries the id of its first send, and recent() gives the newest send
 * first; many of the indexes below rest on these two rules.
 */
#include "tests/journal/journalfixture.h"

#include <sqlite3.h>

#include <csignal>
#include <cstdio>

#include <sys/wait.h>
#include <unistd.h>

#include <sys/stat.h>

namespace quillo::test {
namespace {

using journal::OpKind;

// One SQL answer from the journal file, read with a connection of the test's own.
QString ask(const QString& file, const char* sql) {
    // A file that does not open, a statement that fails or a query without a row gives a null
    // string, so a caller's comparison fails instead of the helper crashing.
    sqlite3* db = nullptr;
    sqlite3_open_v2(QFile::encodeName(file).constData(), &db, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_stmt* stmt = nullptr;
    QString answer;
    // The text belongs to the statement and lasts only until it is finalized, so it is copied into
    // the QString here.
    if (sqlite3_prepare_v2(db, sql, -1, &stmt, nullptr) == SQLITE_OK && sqlite3_step(stmt) == SQLITE_ROW)
        answer = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0)));
    // The statement goes before the connection: sqlite3_close refuses to close while a statement
    // is still open. Both calls accept the null pointer that a failure above leaves behind.
    sqlite3_finalize(stmt);
    sqlite3_close(db);
    return answer;
}

TEST_F(JournalTest, FileBesideTheStoreInWalWithItsSchemaVersion) {
    EXPECT_EQ(journal->fileName(), files.at("config/history.sqlite3"));
    EXPECT_EQ(ask(journal->fileName(), "PRAGMA user_version"), "2");
    // WAL mode is written in the database file itself, so a second connection sees it too.
    EXPECT_EQ(ask(journal->fileName(), "PRAGMA journal_mode"), "wal");
}

TEST_F(JournalTest, SendsSurviveARestartWithEveryField) {
    const QString a = files.file("src/a.jpg", "aaa");
    files.folder("pics");
    // Sent outside beginBatch and endBatch, so it forms a batch of one under its own id.
    const std::int64_t first = send(OpKind::Move, a, files.at("pics/cat001.JPG"));
    journal->beginBatch();
    const std::int64_t b1 = send(OpKind::Copy, files.file("src/b.jpg"), files.at("pics/cat002.JPG"));
    const std::int64_t b2 = send(OpKind::Copy, files.file("src/c.jpg"), files.at("pics/cat003.JPG"));
    journal->endBatch();
    reopen();

    // Newest first: index 0 is c.jpg, 1 is b.jpg and 2 is a.jpg, the lone move.
    const QList<journal::Send> sends = journal->recent(10);
    ASSERT_EQ(sends.size(), 3);
    EXPECT_EQ(sends[0].id, b2);
    EXPECT_EQ(sends[0].batch, b1);
    EXPECT_EQ(sends[1].batch, b1);
    EXPECT_EQ(sends[2].id, first);
    EXPECT_EQ(sends[2].batch, first);
    const journal::Operation& op = sends[2].operations.at(0);
    EXPECT_EQ(op.kind, OpKind::Move);
    EXPECT_EQ(op.source, a);
    EXPECT_EQ(op.target, files.at("pics/cat001.JPG"));
    EXPECT_EQ(op.placed, *platform::identityOfName(files.at("pics/cat001.JPG")));
    EXPECT_EQ(sends[2].naming.prefix, "cat");
    EXPECT_EQ(sends[2].naming.width, 3);
    EXPECT_GT(sends[2].atMs, 0);
    // The answer is b1, not b2: the newest batch is named by its first send.
    EXPECT_EQ(journal->lastUndoableBatch(), b1);
    EXPECT_FALSE(journal->lastRedoableBatch());
}

// A batch's sends written by the journal's thread: in order, one batch, and every other call
// sees them.
TEST_F(JournalTest, SendsOfABatchWrittenLaterAreInOrderAndSeenByEveryCall) {
    // No file exists at these paths; only the records matter here.
    journal::Operation op;
    op.source = QStringLiteral("/x/a.jpg");
    journal->beginBatch();
    for (int i = 1; i <= 50; ++i) {
        // The number is padded to three digits, so 1 gives cat001 and 50 gives cat050. The names
        // then show the order in which the sends were queued.
        op.target = QStringLiteral("/y/cat%1.JPG").arg(i, 3, 10, QLatin1Char('0'));
        journal->recordLater({op});
    }
    // Seen before the batch ends: the call waits for them.
    EXPECT_EQ(journal->recent(1).at(0).operations.at(0).target, "/y/cat050.JPG");
    op.target = QStringLiteral("/y/cat051.JPG");
    journal->recordLater({op});
    journal->endBatch();
    journal->recordLater({op}); // after the batch: a batch of its own
    reopen();                   // closing writes what is queued
    const QList<journal::Send> sends = journal->recent(100);
    // 50 sends, one more after the first look and one after the batch make 52.
    ASSERT_EQ(sends.size(), 52);
    EXPECT_NE(sends.at(0).batch, sends.at(1).batch);
    // Index 0 is the lone send, so the batch fills 1 to 51, newest first. Index 1 must hold cat051
    // (52 - 1) and index 51 must hold cat001 (52 - 51), whose id names the batch.
    for (int i = 1; i < 52; ++i) {
        EXPECT_EQ(sends.at(i).batch, sends.at(51).id);
        EXPECT_EQ(sends.at(i).operations.at(0).target,
                  QStringLiteral("/y/cat%1.JPG").arg(52 - i, 3, 10, QLatin1Char('0')));
    }
    EXPECT_EQ(journal->batch(sends.at(51).id).size(), 51);
}

// A kill in the middle of a batch loses at most the record being written and the one after it,
// however slow the disk: a send of a batch does not run ahead of its journal. Here another
// connection holds the write lock for a while, as a slow disk would keep the writer waiting.
TEST_F(JournalTest, AKillInTheMiddleOfABatchLosesAtMostTheLastTwoRecords) {
    constexpr int kSends = 20;
    const QString file = journal->fileName();
    journal.reset(); // no thread and no connection of the test goes into the child
    // The pipe holds the child back until the parent has the write lock; otherwise the child could
    // write its records before anything slowed it.
    int go[2];
    ASSERT_EQ(::pipe(go), 0);
    const pid_t child = ::fork();
    if (child == 0) {
        char byte = 0;
        // The child leaves through _exit here and below, so it never runs the fixture's destructor
        // or the rest of the test program, which belong to the parent.
        if (::read(go[0], &byte, 1) != 1)
            ::_exit(1);
        try {
            journal::Journal batch(files.at("config"));
            batch.beginBatch();
            journal::Operation op;
            op.source = QStringLiteral("/x/a.jpg");
            for (int i = 1; i <= kSends; ++i) {
                op.target = QStringLiteral("/y/cat%1.JPG").arg(i, 3, 10, QLatin1Char('0'));
                // Once the last call returns, the process kills itself. No destructor runs, so
                // nothing still queued gets written on closing.
                batch.recordLater({op});
            }
            ::raise(SIGKILL);
        } catch (const std::exception& error) {
            std::fprintf(stderr, "%s\n", error.what());
        }
        ::_exit(1);
    }
    ASSERT_GT(child, 0);
    sqlite3* lock = nullptr;
    ASSERT_EQ(sqlite3_open_v2(QFile::encodeName(file).constData(), &lock, SQLITE_OPEN_READWRITE, nullptr),
              SQLITE_OK);
    // IMMEDIATE takes the write lock at once; a plain BEGIN would wait for the first write and
    // hold nobody up.
    ASSERT_EQ(sqlite3_exec(lock, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
    ASSERT_EQ(::write(go[1], "g", 1), 1);
    ::usleep(300 * 1000);
    // Nothing was changed in this transaction; the commit only gives up the lock so that the
    // child's writer can go on.
    EXPECT_EQ(sqlite3_exec(lock, "COMMIT", nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(lock);
    int status = 0;
    // The child must be dead before the journal is reopened, or the count could be taken while it
    // is still writing.
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ::close(go[0]);
    ::close(go[1]);
    // Tells the intended kill from an exit with status 1, which means that the pipe read failed or
    // the journal threw.
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << status;
    reopen();
    // With 20 sends, at least 18 must be in the file.
    EXPECT_GE(journal->sendCount(), kSends - 2);
}

TEST_F(JournalTest, NamesThatAreNotUtf8ComeBackAsTheSameBytes) {
    // The byte 0xff never occurs in valid UTF-8, so a journal that stored names as plain UTF-8
    // text could not give it back.
    const QString odd = QFile::decodeName(QByteArray("\xff") + ".jpg");
    journal::Operation op;
    op.source = files.at("src/") + odd;
    op.target = files.at("pics/") + odd;
    journal->record({op});
    reopen();
    // Compared as encoded bytes, since those are what name the file on disk.
    EXPECT_EQ(QFile::encodeName(journal->recent(1).at(0).operations.at(0).source),
              QFile::encodeName(files.at("src/") + odd));
}

TEST_F(JournalTest, KeepsTheLastTenThousandSendsAndWholeBatches) {
    journal::Operation op;
    op.source = QStringLiteral("/x/a.jpg");
    op.target = QStringLiteral("/y/cat001.JPG");
    // A batch straddling the line is kept whole.
    for (int i = 0; i < 45; ++i)
        journal->record({op});
    journal->beginBatch();
    for (int i = 0; i < 10; ++i)
        journal->record({op});
    journal->endBatch();
    // This makes 45 + 10 + (kKeep - 5) = kKeep + 50 sends. The newest kKeep would begin at the
    // sixth send of the batch.
    for (int i = 0; i < journal::Journal::kKeep - 5; ++i)
        journal->record({op});
    journal->prune();
    // The 45 single sends go, but the batch's first five stay with the rest of it: 10 + (kKeep -
    // 5) = kKeep + 5.
    EXPECT_EQ(journal->sendCount(), journal::Journal::kKeep + 5);
    const QList<journal::Send> newest = journal->recent(1);
    EXPECT_EQ(newest.at(0).operations.size(), 1);
}

TEST_F(JournalTest, CopiesOfASourceNewestFirstAndNotUndone) {
    const QString a = files.file("src/a.jpg", "aaa");
    files.folder("pics");
    const std::int64_t one = send(OpKind::Copy, a, files.at("pics/cat001.JPG"));
    const std::int64_t two = send(OpKind::Copy, a, files.at("pics/cat002.JPG"));
    send(OpKind::Copy, files.file("src/b.jpg"), files.at("pics/cat003.JPG"));
    QList<journal::Send> copies = journal->copiesOf(a);
    ASSERT_EQ(copies.size(), 2);
    EXPECT_EQ(copies[0].id, two);
    EXPECT_EQ(copies[1].id, one);
    // Marked directly, without an undo engine. The older copy of the same source must still be
    // found afterwards.
    journal->markUndone(two, copies[0].operations);
    copies = journal->copiesOf(a);
    ASSERT_EQ(copies.size(), 1);
    EXPECT_EQ(copies[0].id, one);
}

TEST_F(JournalTest, AFileThatIsNotAJournalIsAnErrorNamingIt) {
    journal.reset();
    files.file("bad/history.sqlite3", QByteArray(4096, 'x'));
    try {
        journal::Journal bad(files.at("bad"));
        FAIL() << "opened";
    } catch (const journal::JournalError& error) {
        EXPECT_TRUE(QString::fromUtf8(error.what()).contains(files.at("bad/history.sqlite3")));
    }
    // The refused file must keep its bytes: nothing may be created over it.
    EXPECT_EQ(files.read("bad/history.sqlite3"), QByteArray(4096, 'x'));
}

// Only a regular SQLite file of ours is opened as the history; anything else at its name is an
// error naming it, and stays as it was.
TEST_F(JournalTest, AnythingButAHistoryFileOfOursIsRefusedAndLeftAsItIs) {
    journal.reset();
    // Each make puts one kind of wrong thing at the name the journal would open.
    struct Case {
        const char* name;
        std::function<void(const QString& file)> make;
    };
    const QList<Case> cases = {
        {"an empty file", [](const QString& file) { QFile(file).open(QIODevice::WriteOnly); }},
        {"a link to another file",
         [this](const QString& file) { QFile::link(files.file("elsewhere/notes.sqlite3", "notes"), file); }},
        {"a pipe", [](const QString& file) { ::mkfifo(QFile::encodeName(file).constData(), 0600); }},
        {"another program's database",
         [](const QString& file) {
             // This one is a valid SQLite database, so only its content can tell that it is not a
             // history.
             sqlite3* db = nullptr;
             sqlite3_open(QFile::encodeName(file).constData(), &db);
             sqlite3_exec(db, "CREATE TABLE notes (x)", nullptr, nullptr, nullptr);
             sqlite3_close(db);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The distance from the start of the list is the case's index, giving bad-0 to bad-3. It
        // works only because c is a reference into the list; a copy would have an unrelated
        // address.
        const QString folder = files.folder(QStringLiteral("bad-") + QString::number(&c - cases.data()));
        const QString file = folder + "/history.sqlite3";
        c.make(file);
        const QFileInfo before(file);
        // Empty until the link case has made notes.sqlite3. From then on its content is compared
        // in the later cases too.
        const QByteArray target =
            files.exists("elsewhere/notes.sqlite3") ? files.read("elsewhere/notes.sqlite3") : QByteArray();
        try {
            journal::Journal bad(folder);
            // ADD_FAILURE lets the remaining cases run, where FAIL would leave the test.
            ADD_FAILURE() << "opened";
        } catch (const journal::JournalError& error) {
            EXPECT_TRUE(
                QString::fromUtf8(error.what()).startsWith("The history file \"" + file + "\" cannot be"))
                << error.what();
        }
        const QFileInfo after(file);
        EXPECT_EQ(after.size(), before.size());
        EXPECT_EQ(after.isSymLink(), before.isSymLink());
        if (!target.isEmpty()) {
            EXPECT_EQ(files.read("elsewhere/notes.sqlite3"), target);
        }
        EXPECT_FALSE(QFileInfo::exists(file + "-wal"));
    }
}

// The file removed while the journal is open is said once; the sends go on being recorded.
TEST_F(JournalTest, AHistoryRemovedWhileOpenIsSaidOnce) {
    QStringList told;
    journal->whenGone = [&](const QString& message) { told << message; };
    const QString a = files.file("src/a.jpg", "a"), b = files.file("src/b.jpg", "b");
    files.folder("pics");
    send(OpKind::Move, a, files.at("pics/cat001.JPG"));
    EXPECT_TRUE(told.isEmpty());
    ASSERT_TRUE(QFile::remove(journal->fileName()));
    send(OpKind::Move, b, files.at("pics/cat002.JPG"));
    // A second write after the removal, besides the send above, to show that the message does not
    // come again.
    journal->beginStep(journal::StepKind::Send, {{a, b, {}}});
    ASSERT_EQ(told.size(), 1);
    EXPECT_TRUE(told.first().startsWith("The history file \"" + journal->fileName() + "\" was removed"));
    // Both sends count although the name is gone: on a POSIX system an open file lives on after
    // its name is removed.
    EXPECT_EQ(journal->sendCount(), 2);
}

// A history written by the Quillo before steps (schema 1) is read on: its sends stay, its move
// under way is a step of one file whose writer is unknown, and so gone.
TEST_F(JournalTest, AnOlderHistoryIsCarriedOver) {
    journal.reset();
    const QString folder = files.folder("old");
    sqlite3* db = nullptr;
    sqlite3_open(QFile::encodeName(folder + "/history.sqlite3").constData(), &db);
    // The old tables are spelled out so that the test does not depend on the current schema. The
    // intent has id 7, which the step must keep, and the version is set to 1 last.
    const char* v1 = R"sql(
        CREATE TABLE send (id INTEGER PRIMARY KEY, batch INTEGER NOT NULL, at_ms INTEGER NOT NULL,
          undone INTEGER NOT NULL DEFAULT 0, redo_rank INTEGER, folder BLOB, prefix TEXT, width INTEGER,
          start INTEGER);
        CREATE TABLE operation (send_id INTEGER NOT NULL, seq INTEGER NOT NULL, kind INTEGER NOT NULL,
          source BLOB NOT NULL, target BLOB NOT NULL, dev INTEGER NOT NULL, ino INTEGER NOT NULL,
          size INTEGER NOT NULL, mtime_ns INTEGER NOT NULL, ctime_ns INTEGER NOT NULL, src_dev INTEGER NOT NULL,
          src_ino INTEGER NOT NULL, src_size INTEGER NOT NULL, src_mtime_ns INTEGER NOT NULL,
          src_ctime_ns INTEGER NOT NULL, PRIMARY KEY (send_id, seq)) WITHOUT ROWID;
        CREATE TABLE intent (id INTEGER PRIMARY KEY, source BLOB NOT NULL, target BLOB NOT NULL,
          src_dev INTEGER NOT NULL, src_ino INTEGER NOT NULL, src_size INTEGER NOT NULL,
          src_mtime_ns INTEGER NOT NULL, src_ctime_ns INTEGER NOT NULL, at_ms INTEGER NOT NULL,
          batch INTEGER NOT NULL, folder BLOB, prefix TEXT, width INTEGER, start INTEGER);
        INSERT INTO send (id, batch, at_ms) VALUES (1, 1, 1000);
        INSERT INTO operation VALUES (1, 0, 0, '/a/x.jpg', '/b/cat001.JPG', 1, 2, 3, 4, 5, 1, 2, 3, 4, 5);
        INSERT INTO intent VALUES (7, '/a/y.jpg', '/b/cat002.JPG', 1, 2, 3, 4, 5, 2000, 0, NULL, NULL, NULL, NULL);
        PRAGMA user_version = 1;
    )sql";
    ASSERT_EQ(sqlite3_exec(db, v1, nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
    sqlite3_close(db);

    journal::Journal old(folder);
    // Opening alone does the upgrade; no send or other write is needed first.
    EXPECT_EQ(ask(old.fileName(), "PRAGMA user_version"), "2");
    ASSERT_EQ(old.recent(5).size(), 1);
    EXPECT_FALSE(old.recent(5).at(0).skipped);
    EXPECT_EQ(old.lastUndoableBatch(), 1);
    const QList<journal::Step> steps = old.steps();
    ASSERT_EQ(steps.size(), 1);
    EXPECT_EQ(steps.at(0).id, 7);
    EXPECT_TRUE(steps.at(0).move);
    EXPECT_FALSE(steps.at(0).writer.alive());
    ASSERT_EQ(steps.at(0).files.size(), 1);
    EXPECT_EQ(steps.at(0).files.at(0).target, "/b/cat002.JPG");
    // A carried-over step can be ended by its old id like any other.
    old.endStep(7);
    EXPECT_TRUE(old.steps().isEmpty());
}

} // namespace
} // namespace quillo::test
