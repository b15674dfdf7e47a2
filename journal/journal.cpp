#include "journal/journal.h"

#include "journal/rewrite.h"
#include "platform/sqlite.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>

#include <sqlite3.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <thread>

#include <sys/stat.h>
#include <unistd.h>

namespace quillo::journal {

// What each record, settling and undo did, one line each: QT_LOGGING_RULES="quillo.journal.debug=true".
Q_LOGGING_CATEGORY(lcJournal, "quillo.journal", QtInfoMsg)

namespace {

constexpr int kSchemaVersion = 2;
constexpr int kBusyTimeoutMs = 5000;
// Pruning counts the rows, so it runs once every so many records, not on each.
constexpr int kPruneEvery = 1000;
// Small pages: a send's record touches a few, and each is written to the WAL whole.
constexpr const char* kPageSize = "PRAGMA page_size = 1024";
// The WAL is copied back into the file once it holds this many pages, by a thread of its own, so
// that the copy and its fsync are never part of a send.
constexpr int kCheckpointPages = 2000;

// Paths are kept as the bytes the file system knows them by, so a name that is not valid UTF-8
// comes back as the very same name.
constexpr const char* kSchema = R"sql(
CREATE TABLE send (
  id        INTEGER PRIMARY KEY,          -- in the order the sends were made
  batch     INTEGER NOT NULL,             -- the id of the first send of its batch
  at_ms     INTEGER NOT NULL,             -- when, milliseconds since the epoch (UTC)
  undone    INTEGER NOT NULL DEFAULT 0,   -- 1 while undone
  redo_rank INTEGER,                      -- while undone and redoable: the highest is redone first
  folder    BLOB,                         -- the destination's naming, for a redo whose name is taken
  prefix    TEXT,
  width     INTEGER,
  start     INTEGER
);
CREATE INDEX send_redo ON send (redo_rank) WHERE redo_rank IS NOT NULL;
CREATE TABLE operation (
  send_id      INTEGER NOT NULL REFERENCES send (id),
  seq          INTEGER NOT NULL,          -- the file first, then its companions
  kind         INTEGER NOT NULL,          -- 0 move, 1 copy, 2 trash, 3 rewrite
  source       BLOB NOT NULL,             -- absolute path, file system bytes
  target       BLOB NOT NULL,             -- where it was placed (for the trash: inside the trash)
  dev          INTEGER NOT NULL,          -- the file placed at target
  ino          INTEGER NOT NULL,
  size         INTEGER NOT NULL,
  mtime_ns     INTEGER NOT NULL,
  ctime_ns     INTEGER NOT NULL,
  src_dev      INTEGER NOT NULL,          -- the file at source before the send, or after its undo
  src_ino      INTEGER NOT NULL,
  src_size     INTEGER NOT NULL,
  src_mtime_ns INTEGER NOT NULL,
  src_ctime_ns INTEGER NOT NULL,
  PRIMARY KEY (send_id, seq)
) WITHOUT ROWID;
CREATE INDEX operation_copy_source ON operation (source) WHERE kind = 1;
CREATE TABLE intent (
  id           INTEGER PRIMARY KEY,       -- a move across file systems whose copy has started
  source       BLOB NOT NULL,
  target       BLOB NOT NULL,
  src_dev      INTEGER NOT NULL,          -- the source when the copy started
  src_ino      INTEGER NOT NULL,
  src_size     INTEGER NOT NULL,
  src_mtime_ns INTEGER NOT NULL,
  src_ctime_ns INTEGER NOT NULL,
  at_ms        INTEGER NOT NULL,
  batch        INTEGER NOT NULL,          -- 0 outside a batch
  folder       BLOB,
  prefix       TEXT,
  width        INTEGER,
  start        INTEGER
);
)sql";

// Schema 2: sends an undo passed over; every file a step touches is written down before, with
// the step it belongs to and the process that writes it.
constexpr const char* kSchema2 = R"sql(
ALTER TABLE send ADD COLUMN skipped INTEGER NOT NULL DEFAULT 0;  -- 1: an undo or redo could not act on it
ALTER TABLE intent ADD COLUMN step INTEGER NOT NULL DEFAULT 0;   -- the rows of one step share it (0: own id)
ALTER TABLE intent ADD COLUMN kind INTEGER NOT NULL DEFAULT 0;   -- 0 send, 1 undo, 2 redo
ALTER TABLE intent ADD COLUMN send_id INTEGER NOT NULL DEFAULT 0; -- the send undone or redone
ALTER TABLE intent ADD COLUMN move INTEGER NOT NULL DEFAULT 1;   -- a send known to be a move
ALTER TABLE intent ADD COLUMN writer_pid INTEGER NOT NULL DEFAULT 0;
ALTER TABLE intent ADD COLUMN writer_start INTEGER NOT NULL DEFAULT 0;
)sql";

// The start time of a process (field 22 of /proc/PID/stat), or 0 when there is no such process.
std::int64_t startTimeOf(std::int64_t pid) {
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return 0;
    const QByteArray line = stat.readAll();
    // The command name (field 2) is in parentheses and may hold blanks: count after its end.
    const qsizetype close = line.lastIndexOf(')');
    if (close < 0)
        return 0;
    const QList<QByteArray> fields = line.mid(close + 2).split(' ');
    // fields[0] is field 3 (the state), so field 22 is fields[19].
    return fields.size() > 19 ? fields.at(19).toLongLong() : 0;
}

QByteArray pathBytes(const QString& path) {
    return QFile::encodeName(path);
}

std::int64_t nowMs() {
    return QDateTime::currentMSecsSinceEpoch();
}

} // namespace

Writer Writer::self() {
    // Read again in a child that a fork made.
    static std::atomic<std::int64_t> cachedPid{0}, cachedStart{0};
    const std::int64_t pid = ::getpid();
    if (cachedPid.load() != pid) {
        cachedStart = startTimeOf(pid);
        cachedPid = pid;
    }
    return {pid, cachedStart.load()};
}

bool Writer::alive() const {
    return pid > 0 && startTimeOf(pid) == started && started != 0;
}

// Copies the WAL back into the file on its own thread and connection (a passive checkpoint:
// it never holds up a writer), when the writing connection says the WAL has grown.
class Checkpointer {
public:
    // The thread starts in the body, not in the initialiser list, because run() uses the mutex,
    // the condition and the flags, which are declared after FThread and would not exist yet.
    explicit Checkpointer(const QString& fileName) : FFileName(QFile::encodeName(fileName)) {
        FThread = std::thread([this] { run(); });
    }
    ~Checkpointer() {
        {
            const std::lock_guard lock(FMutex);
            FStop = true;
        }
        FWake.notify_one();
        FThread.join();
    }
    Checkpointer(const Checkpointer&) = delete;
    Checkpointer& operator=(const Checkpointer&) = delete;

    // Once per checkpoint: the commits while one runs do not call again.
    void request() {
        // This runs inside a commit, by way of walGrown(), so it has to stay cheap: once one
        // caller has set FPending, the others leave without touching the mutex until run() clears
        // it.
        if (FPending.exchange(true))
            return;
        {
            const std::lock_guard lock(FMutex);
            FWanted = true;
        }
        FWake.notify_one();
    }

private:
    void run() {
        sqlite3* db = nullptr;
        if (sqlite3_open_v2(FFileName.constData(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
            qCWarning(lcJournal) << "no checkpoints for" << FFileName << ":" << sqlite3_errmsg(db);
            // SQLite usually hands out a handle even when the open fails, to carry the error
            // message, so it is closed here too.
            sqlite3_close(db);
            return;
        }
        sqlite3_busy_timeout(db, kBusyTimeoutMs);
        std::unique_lock lock(FMutex);
        for (;;) {
            FWake.wait(lock, [this] { return FStop || FWanted; });
            // A last one on the way out, so that the next start finds a short WAL.
            const bool last = FStop;
            // FWanted is cleared before the checkpoint and FPending after it. A commit that finds
            // FPending clear again sets FWanted anew, and the next wait() returns at once instead
            // of missing it.
            FWanted = false;
            // The mutex is free during the checkpoint so that the destructor can set FStop
            // meanwhile; the loop then goes round once more for the last checkpoint.
            lock.unlock();
            if (sqlite3_wal_checkpoint_v2(db, nullptr, SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr) !=
                SQLITE_OK)
                qCDebug(lcJournal) << "checkpoint put off:" << sqlite3_errmsg(db);
            FPending = false;
            lock.lock();
            if (last)
                break;
        }
        lock.unlock();
        sqlite3_close(db);
    }

    QByteArray FFileName;
    std::thread FThread;
    std::mutex FMutex;
    std::condition_variable FWake;
    bool FWanted = false;
    bool FStop = false;
    std::atomic<bool> FPending{false};
};

namespace {
[[noreturn]] void raiseJournalError(sqlite3* db, const QString& fileName, const char* what) {
    throw JournalError(sqlite::failureText("The history file", fileName, what, db).toStdString());
}
} // namespace

// The connection and its prepared statements, kept for the life of the journal.
class Journal::Db {
public:
    // A statement kept for the life of the connection, with the journal's own columns: paths as
    // bytes, file identities and namings.
    class Stmt : public sqlite::Statement {
    public:
        Stmt(const sqlite::Database& db, const char* sql)
            : Statement(db, sql, "written", Use::Kept, "read") {}

        // Binds 1, 2, 3 ... in order; reset before the first bind of a new use. Each returns the
        // journal's statement, so that a chain can go on to its own columns.
        Stmt& start() {
            reset();
            return *this;
        }
        Stmt& bind(std::int64_t value) {
            Statement::bind(value);
            return *this;
        }
        Stmt& bind(const QByteArray& bytes) {
            Statement::bind(bytes);
            return *this;
        }
        Stmt& bind(const QString& text) {
            Statement::bind(text);
            return *this;
        }
        Stmt& bindNull() {
            Statement::bindNull();
            return *this;
        }
        Stmt& bindIdentity(const platform::FileIdentity& id) {
            return bind(std::int64_t(id.device))
                .bind(std::int64_t(id.inode))
                .bind(id.size)
                .bind(id.mtimeNs)
                .bind(id.ctimeNs);
        }
        // The four naming columns; all NULL for a send without a destination's naming.
        Stmt& bindNaming(const Naming& naming) {
            if (naming.folder.isEmpty())
                return bindNull().bindNull().bindNull().bindNull();
            return bind(pathBytes(naming.folder)).bind(naming.prefix).bind(naming.width).bind(naming.start);
        }
        QString path(int column) const { return QFile::decodeName(blob(column)); }
        platform::FileIdentity identity(int column) const {
            platform::FileIdentity id;
            id.device = std::uint64_t(integer(column));
            id.inode = std::uint64_t(integer(column + 1));
            id.size = integer(column + 2);
            id.mtimeNs = integer(column + 3);
            id.ctimeNs = integer(column + 4);
            return id;
        }
        Naming naming(int column) const {
            Naming n;
            if (isNull(column))
                return n;
            n.folder = path(column);
            n.prefix = text(column + 1);
            n.width = int(integer(column + 2));
            n.start = int(integer(column + 3));
            return n;
        }
    };

    Db(const QString& fileName) : fileName(fileName) {}
    // The order matters. sqlite3_close() refuses while statements are still prepared, so they go
    // first. The checkpointer goes last, because the connection's WAL hook holds a bare pointer to
    // it.
    ~Db() {
        statements.clear();
        sqlite3_close(handle);
        checkpointer.reset();
    }

    // The connection as the statements see it: its failures are the journal's errors.
    sqlite::Database database() const { return {handle, &fileName, &raiseJournalError}; }
    [[noreturn]] void fail(const char* what) const { database().fail(what); }
    void exec(const char* sql, const char* what = "written") { database().exec(sql, what); }
    // The statement for this SQL text, prepared on first use.
    Stmt& stmt(const char* sql) {
        auto found = statements.find(sql);
        if (found == statements.end())
            found = statements.emplace(sql, std::make_unique<Stmt>(database(), sql)).first;
        return found->second->start();
    }

    // One write transaction on the kept statements; rolled back unless committed.
    class Transaction : public sqlite::Transaction {
    public:
        explicit Transaction(Db& db)
            : sqlite::Transaction(db.database(), db.stmt("BEGIN IMMEDIATE"), db.stmt("COMMIT")) {}
    };

    QString fileName;
    sqlite3* handle = nullptr;
    // Keyed by the SQL text's address: every caller passes a string literal.
    std::map<const char*, std::unique_ptr<Stmt>> statements;
    std::unique_ptr<Checkpointer> checkpointer;
};

namespace {
// SQLite calls this after a commit with the number of pages now in the WAL: 1999 does nothing,
// 2000 wakes the checkpointer. Another result than SQLITE_OK would surface as an error of the
// commit.
int walGrown(void* checkpointer, sqlite3*, const char*, int pages) {
    if (pages >= kCheckpointPages)
        static_cast<Checkpointer*>(checkpointer)->request();
    return SQLITE_OK;
}
} // namespace

namespace {
// The writer thread never waits for itself; a call made inside another call does not wait again.
thread_local bool tWriter = false;
// The number of Gates this thread holds, such as 2 while prune() calls sendCount(). Waiting for
// the writer at that point would deadlock, because the writer needs the FDbMutex this thread
// already has.
thread_local int tDepth = 0;
} // namespace

class Journal::Gate {
public:
    explicit Gate(Journal& journal) : FLock(journal.FDbMutex, std::defer_lock) {
        // A call made from inside the wait for a busy file (through whileWaiting) must not use
        // the connection that waits.
        if (journal.FWaitingInHandler && !tWriter && FLock.mutex()->try_lock()) {
            FLock.mutex()->unlock();
            throw JournalError(
                QStringLiteral("The history file \"%1\" is busy: another step is waiting for it.")
                    .arg(journal.FFileName)
                    .toStdString());
        }
        if (!tWriter && tDepth == 0)
            journal.drain();
        FLock.lock();
        ++tDepth;
    }
    ~Gate() { --tDepth; }
    Gate(const Gate&) = delete;
    Gate& operator=(const Gate&) = delete;

private:
    std::unique_lock<std::recursive_mutex> FLock;
};

void Journal::drain() {
    std::unique_lock lock(FQueueMutex);
    // An empty queue is not enough: FWriting covers the record that has been taken off it but is
    // not yet stored.
    FIdle.wait(lock, [this] { return FQueue.empty() && !FWriting; });
    if (FWriterError) {
        const std::exception_ptr failure = FWriterError;
        // Clearing the failure before throwing means that one caller gets it, once.
        FWriterError = nullptr;
        lock.unlock();
        std::rethrow_exception(failure);
    }
}

void Journal::recordLater(const QList<Operation>& operations, const Naming& naming,
                          const QList<std::int64_t>& steps) {
    checkStillThere();
    {
        std::unique_lock lock(FQueueMutex);
        // One record at most waits behind the one being written: a batch never runs ahead of its
        // journal, so a kill loses at most those two, however slow the disk is.
        FIdle.wait(lock, [this] { return FQueue.empty() || FWriterError; });
        // A record that could not be written stops the batch at its next file.
        if (FWriterError) {
            const std::exception_ptr failure = FWriterError;
            FWriterError = nullptr;
            lock.unlock();
            std::rethrow_exception(failure);
        }
        FQueue.push_back({operations, naming, nowMs(), FInBatch, steps});
    }
    FQueued.notify_one();
}

void Journal::writerLoop() {
    tWriter = true;
    for (;;) {
        Pending next;
        {
            std::unique_lock lock(FQueueMutex);
            FQueued.wait(lock, [this] { return FStopWriter || !FQueue.empty(); });
            if (FQueue.empty())
                return;
            next = std::move(FQueue.front());
            FQueue.pop_front();
            FWriting = true;
        }
        // The batch may hand over its next record now.
        FIdle.notify_all();
        std::exception_ptr failure;
        try {
            const std::lock_guard db(FDbMutex);
            const std::int64_t id =
                recordInBatch(next.batched ? FBatch : 0, next.operations, next.naming, next.atMs, next.steps);
            if (next.batched && FBatch == 0)
                FBatch = id;
        } catch (const std::exception& error) {
            const Operation first = next.operations.value(0);
            failure = std::make_exception_ptr(JournalError(
                QStringLiteral("%1 was sent to %2, but the send could not be written to the history, so it "
                               "cannot be undone: %3")
                    .arg(QFileInfo(first.source).fileName(), first.target, QString::fromUtf8(error.what()))
                    .toStdString()));
        }
        {
            const std::lock_guard lock(FQueueMutex);
            if (failure && !FWriterError)
                FWriterError = failure;
            FWriting = false;
            if (FQueue.empty())
                FIdle.notify_all();
        }
    }
}

QString Journal::fileNameIn(const QString& folder) {
    return QDir(folder).filePath(QStringLiteral("history.sqlite3"));
}

Journal::Journal(const QString& folder)
    : FDb(std::make_unique<Db>(fileNameIn(folder))), FFileName(fileNameIn(folder)) {
    if (!QDir().mkpath(folder))
        throw JournalError(
            QStringLiteral("The history file \"%1\" cannot be made: its folder \"%2\" cannot be made.")
                .arg(FFileName, folder)
                .toStdString());
    // Only a regular file of ours, or none: never the tables written into what a link points to,
    // a pipe, or an empty file some other program keeps.
    struct stat st;
    const bool existed = ::lstat(QFile::encodeName(FFileName).constData(), &st) == 0;
    if (existed && !S_ISREG(st.st_mode))
        throw JournalError(
            QStringLiteral("The history file \"%1\" cannot be opened: it is not a regular file.")
                .arg(FFileName)
                .toStdString());
    if (existed && st.st_size == 0)
        throw JournalError(
            QStringLiteral(
                "The history file \"%1\" cannot be opened: it is empty, not a history of Quillo's.")
                .arg(FFileName)
                .toStdString());
    const int rc =
        sqlite3_open_v2(QFile::encodeName(FFileName).constData(), &FDb->handle,
                        SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOFOLLOW, nullptr);
    if (rc != SQLITE_OK)
        FDb->fail("opened");
    sqlite3_busy_handler(FDb->handle, &Journal::busyHandler, this);
    // WAL: a send's record is an append, and a reader never waits for it. NORMAL: a commit does not
    // wait for the disk; a power cut may lose the last few records, never the file's consistency.
    FDb->exec(kPageSize, "opened"); // a new file only; an existing one keeps its pages
    FDb->exec("PRAGMA journal_mode = WAL", "opened");
    FDb->exec("PRAGMA synchronous = NORMAL", "opened");
    FDb->checkpointer = std::make_unique<Checkpointer>(FFileName);
    // Instead of SQLite's own checkpoint inside the commit that fills the WAL.
    sqlite3_wal_hook(FDb->handle, walGrown, FDb->checkpointer.get());

    Db::Stmt& version = FDb->stmt("PRAGMA user_version");
    version.step("read");
    const std::int64_t found = version.integer(0);
    version.start();
    if (found == 0 && existed) {
        // A database, but not one of ours: it is left as it is.
        Db::Stmt& tables = FDb->stmt("SELECT count(*) FROM sqlite_master");
        tables.step("read");
        const bool foreign = tables.integer(0) > 0;
        tables.start();
        if (foreign)
            throw JournalError(
                QStringLiteral("The history file \"%1\" cannot be opened: it holds a database that is not "
                               "Quillo's history.")
                    .arg(FFileName)
                    .toStdString());
    }
    if (found == 0) {
        Db::Transaction transaction(*FDb);
        // Another copy may have made the tables since we looked.
        Db::Stmt& again = FDb->stmt("PRAGMA user_version");
        again.step("read");
        const bool made = again.integer(0) != 0;
        again.start();
        if (!made) {
            FDb->exec(kSchema);
            FDb->exec(kSchema2);
            FDb->exec("PRAGMA user_version = 2");
        }
        transaction.commit();
    } else if (found == 1) {
        Db::Transaction transaction(*FDb);
        Db::Stmt& again = FDb->stmt("PRAGMA user_version");
        again.step("read");
        const bool migrated = again.integer(0) >= 2;
        again.start();
        if (!migrated) {
            FDb->exec(kSchema2);
            FDb->exec("PRAGMA user_version = 2");
        }
        transaction.commit();
    } else if (found > kSchemaVersion) {
        throw JournalError(
            QStringLiteral("The history file \"%1\" cannot be read: it was written by a newer Quillo "
                           "(schema %2).")
                .arg(FFileName)
                .arg(found)
                .toStdString());
    }
    if (::stat(QFile::encodeName(FFileName).constData(), &st) == 0) {
        FDevice = st.st_dev;
        FInode = st.st_ino;
    }
    FRedoable = lastRedoableBatch().has_value();
    prune();
    FWriter = std::thread([this] { writerLoop(); });
}

Journal::~Journal() {
    // What is queued is written before the journal closes.
    {
        const std::lock_guard lock(FQueueMutex);
        FStopWriter = true;
    }
    FQueued.notify_one();
    FWriter.join();
    // The writer has ended, so no lock is needed. A destructor must not throw, so the failure can
    // only be logged.
    if (FWriterError)
        qCWarning(lcJournal) << "a send could not be written to the history on the way out";
}

int Journal::busyHandler(void* self, int count) {
    auto* journal = static_cast<Journal*>(self);
    constexpr int kStepMs = 10;
    const int waited = count * kStepMs;
    if (waited >= journal->FBusyTimeoutMs)
        return 0;
    if (journal->whileWaiting && !tWriter && !journal->FWaitingInHandler) {
        journal->FWaitingInHandler = true;
        try {
            journal->whileWaiting(waited);
        } catch (...) {
        }
        journal->FWaitingInHandler = false;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(kStepMs));
    return 1;
}

void Journal::setBusyTimeout(int ms) {
    FBusyTimeoutMs = ms;
}

void Journal::checkStillThere() {
    if (FToldGone)
        return;
    struct stat st;
    if (::stat(QFile::encodeName(FFileName).constData(), &st) == 0 && st.st_dev == FDevice &&
        st.st_ino == FInode)
        return;
    FToldGone = true;
    const QString message =
        QStringLiteral(
            "The history file \"%1\" was removed or replaced while Quillo ran: the sends from now on "
            "can be undone until Quillo ends, not after a restart.")
            .arg(FFileName);
    qCWarning(lcJournal).noquote() << message;
    if (whenGone)
        whenGone(message);
}

void Journal::beginBatch() {
    // The Gate waits for records queued earlier, which may still need the old FBatch, before that
    // is set to 0.
    const Gate gate(*this);
    FInBatch = true;
    FBatch = 0;
}

void Journal::endBatch() {
    // Cleared before the wait, so the batch is over even when the Gate throws.
    FInBatch = false;
    // Waits for the batch's records, and raises the failure of one.
    const Gate gate(*this);
    FBatch = 0;
}

std::int64_t Journal::record(const QList<Operation>& operations, const Naming& naming,
                             const QList<std::int64_t>& steps) {
    checkStillThere();
    const Gate gate(*this);
    const std::int64_t id = recordInBatch(FInBatch ? FBatch : 0, operations, naming, 0, steps);
    if (FInBatch && FBatch == 0)
        FBatch = id;
    return id;
}

std::int64_t Journal::recordInBatch(std::int64_t batchId, const QList<Operation>& operations,
                                    const Naming& naming, std::int64_t atMs,
                                    const QList<std::int64_t>& steps) {
    const Gate gate(*this);
    Db::Transaction transaction(*FDb);
    // A new send ends the chain of undos that a redo walks back (only this copy's knowledge of
    // one is checked, so a plain send costs no statement for it).
    if (FRedoable) {
        FDb->stmt("UPDATE send SET redo_rank = NULL WHERE redo_rank IS NOT NULL").run();
        FRedoable = false;
    }
    Db::Stmt& ins =
        FDb->stmt("INSERT INTO send (batch, at_ms, folder, prefix, width, start) VALUES "
                  "(coalesce(?1, (SELECT coalesce(max(id), 0) + 1 FROM send)), ?2, ?3, ?4, ?5, ?6)");
    // A NULL batch makes the send a batch of its own: its id, which the insert is about to take.
    if (batchId > 0)
        ins.bind(batchId);
    else
        ins.bindNull();
    ins.bind(atMs ? atMs : nowMs());
    ins.bindNaming(naming);
    ins.run();
    const std::int64_t id = sqlite3_last_insert_rowid(FDb->handle);
    for (qsizetype seq = 0; seq < operations.size(); ++seq) {
        const Operation& op = operations.at(seq);
        FDb->stmt("INSERT INTO operation VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, "
                  "?14, ?15)")
            .bind(id)
            .bind(std::int64_t(seq))
            .bind(std::int64_t(op.kind))
            .bind(pathBytes(op.source))
            .bind(pathBytes(op.target))
            .bindIdentity(op.placed)
            .bindIdentity(op.original)
            .run();
    }
    // One transaction: a kill leaves either the step under way or the send recorded, never both.
    for (const std::int64_t step : steps)
        FDb->stmt("DELETE FROM intent WHERE step = ?1 OR (step = 0 AND id = ?1)").bind(step).run();
    transaction.commit();
    if (atMoment)
        atMoment("recorded");
    const Operation first = operations.value(0);
    qCDebug(lcJournal).noquote() << "recorded" << first.source << "->" << first.target
                                 << (first.kind == OpKind::Copy    ? "(copy)"
                                     : first.kind == OpKind::Trash ? "(trash)"
                                                                   : "(move)")
                                 << "as send" << id;
    if (++FSinceprune >= kPruneEvery)
        prune();
    return id;
}

void Journal::markUndone(std::int64_t sendId, const QList<Operation>& operations, std::int64_t step) {
    const Gate gate(*this);
    FRedoable = true;
    Db::Transaction transaction(*FDb);
    if (step)
        FDb->stmt("DELETE FROM intent WHERE step = ?1 OR (step = 0 AND id = ?1)").bind(step).run();
    FDb->stmt("UPDATE send SET undone = 1, skipped = 0, redo_rank = (SELECT coalesce(max(redo_rank), 0) + 1 "
              "FROM send) "
              "WHERE id = ?1")
        .bind(sendId)
        .run();
    for (qsizetype seq = 0; seq < operations.size(); ++seq)
        FDb->stmt("UPDATE operation SET src_dev = ?1, src_ino = ?2, src_size = ?3, src_mtime_ns = ?4, "
                  "src_ctime_ns = ?5 WHERE send_id = ?6 AND seq = ?7")
            .bindIdentity(operations.at(seq).original)
            .bind(sendId)
            .bind(std::int64_t(seq))
            .run();
    transaction.commit();
}

void Journal::markRedone(std::int64_t sendId, const QList<Operation>& operations, std::int64_t step) {
    const Gate gate(*this);
    Db::Transaction transaction(*FDb);
    if (step)
        FDb->stmt("DELETE FROM intent WHERE step = ?1 OR (step = 0 AND id = ?1)").bind(step).run();
    FDb->stmt("UPDATE send SET undone = 0, skipped = 0, redo_rank = NULL WHERE id = ?1").bind(sendId).run();
    for (qsizetype seq = 0; seq < operations.size(); ++seq)
        FDb->stmt("UPDATE operation SET target = ?1, dev = ?2, ino = ?3, size = ?4, mtime_ns = ?5, ctime_ns "
                  "= ?6 "
                  "WHERE send_id = ?7 AND seq = ?8")
            .bind(pathBytes(operations.at(seq).target))
            .bindIdentity(operations.at(seq).placed)
            .bind(sendId)
            .bind(std::int64_t(seq))
            .run();
    transaction.commit();
}

void Journal::markSkipped(std::int64_t sendId) {
    const Gate gate(*this);
    FDb->stmt("UPDATE send SET skipped = 1, redo_rank = NULL WHERE id = ?1").bind(sendId).run();
    qCDebug(lcJournal) << "skipped send" << sendId;
}

std::optional<std::int64_t> Journal::lastUndoableBatch() {
    const Gate gate(*this);
    Db::Stmt& query =
        FDb->stmt("SELECT batch FROM send WHERE undone = 0 AND skipped = 0 ORDER BY id DESC LIMIT 1");
    std::optional<std::int64_t> batch;
    if (query.step("read"))
        batch = query.integer(0);
    query.start();
    return batch;
}

std::optional<std::int64_t> Journal::lastRedoableBatch() {
    const Gate gate(*this);
    Db::Stmt& query =
        FDb->stmt("SELECT batch FROM send WHERE redo_rank IS NOT NULL ORDER BY redo_rank DESC LIMIT 1");
    std::optional<std::int64_t> batch;
    if (query.step("read"))
        batch = query.integer(0);
    query.start();
    return batch;
}

// Reads the rows of a send query, then each send's operations.
static QList<Send> readSends(Journal::Db& db, Journal::Db::Stmt& query);

QList<Send> Journal::batch(std::int64_t batchId) {
    const Gate gate(*this);
    Db::Stmt& query =
        FDb->stmt("SELECT id, batch, at_ms, undone, folder, prefix, width, start, skipped FROM send "
                  "WHERE id >= ?1 AND batch = ?1 ORDER BY id");
    query.bind(batchId);
    return readSends(*FDb, query);
}

std::optional<Send> Journal::send(std::int64_t sendId) {
    const Gate gate(*this);
    Db::Stmt& query = FDb->stmt(
        "SELECT id, batch, at_ms, undone, folder, prefix, width, start, skipped FROM send WHERE id = ?1");
    query.bind(sendId);
    const QList<Send> found = readSends(*FDb, query);
    if (found.isEmpty())
        return std::nullopt;
    return found.first();
}

QList<Send> Journal::recent(int limit) {
    const Gate gate(*this);
    Db::Stmt& query = FDb->stmt("SELECT id, batch, at_ms, undone, folder, prefix, width, start, skipped FROM "
                                "send ORDER BY id DESC LIMIT ?1");
    query.bind(std::int64_t(limit));
    return readSends(*FDb, query);
}

QList<Send> Journal::copiesOf(const QString& source) {
    const Gate gate(*this);
    Db::Stmt& query =
        FDb->stmt("SELECT id, batch, at_ms, undone, folder, prefix, width, start, skipped FROM send "
                  "WHERE undone = 0 AND id IN (SELECT send_id FROM operation "
                  "WHERE kind = 1 AND source = ?1) ORDER BY id DESC");
    query.bind(pathBytes(source));
    return readSends(*FDb, query);
}

static QList<Send> readSends(Journal::Db& db, Journal::Db::Stmt& query) {
    QList<Send> sends;
    while (query.step("read")) {
        Send s;
        s.id = query.integer(0);
        s.batch = query.integer(1);
        s.atMs = query.integer(2);
        s.undone = query.integer(3) != 0;
        s.naming = query.naming(4);
        s.skipped = query.integer(8) != 0;
        sends << s;
    }
    for (Send& s : sends) {
        Journal::Db::Stmt& ops = db.stmt(
            "SELECT kind, source, target, dev, ino, size, mtime_ns, ctime_ns, src_dev, src_ino, src_size, "
            "src_mtime_ns, src_ctime_ns FROM operation WHERE send_id = ?1 ORDER BY seq");
        ops.bind(s.id);
        while (ops.step("read")) {
            Operation op;
            op.kind = OpKind(ops.integer(0));
            op.source = ops.path(1);
            op.target = ops.path(2);
            op.placed = ops.identity(3);
            op.original = ops.identity(8);
            s.operations << op;
        }
    }
    return sends;
}

std::int64_t Journal::beginStep(StepKind kind, const QList<StepFile>& files, const Naming& naming, bool move,
                                std::int64_t sendId) {
    checkStillThere();
    const Gate gate(*this);
    const Writer writer = Writer::self();
    Db::Transaction transaction(*FDb);
    std::int64_t step = 0;
    for (const StepFile& file : files) {
        FDb->stmt("INSERT INTO intent (source, target, src_dev, src_ino, src_size, src_mtime_ns, "
                  "src_ctime_ns, at_ms, batch, folder, prefix, width, start, step, kind, send_id, move, "
                  "writer_pid, writer_start) "
                  "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, ?14, ?15, ?16, ?17, ?18, "
                  "?19)")
            .bind(pathBytes(file.source))
            .bind(pathBytes(file.target))
            .bindIdentity(file.original)
            .bind(nowMs())
            .bind(kind == StepKind::Send && FInBatch ? FBatch : 0)
            .bindNaming(naming)
            .bind(step)
            .bind(std::int64_t(kind))
            .bind(sendId)
            .bind(std::int64_t(move ? 1 : 0))
            .bind(writer.pid)
            .bind(writer.started)
            .run();
        if (step == 0) {
            step = sqlite3_last_insert_rowid(FDb->handle);
            FDb->stmt("UPDATE intent SET step = ?1 WHERE id = ?1").bind(step).run();
        }
    }
    transaction.commit();
    return step;
}

void Journal::setStepMove(std::int64_t step) {
    const Gate gate(*this);
    FDb->stmt("UPDATE intent SET move = 1 WHERE step = ?1").bind(step).run();
}

void Journal::endStep(std::int64_t step) {
    const Gate gate(*this);
    FDb->stmt("DELETE FROM intent WHERE step = ?1 OR (step = 0 AND id = ?1)").bind(step).run();
}

std::int64_t Journal::beginIntent(const QString& source, const QString& target,
                                  const platform::FileIdentity& original, const Naming& naming) {
    return beginStep(StepKind::Send, {{source, target, original}}, naming, true);
}

void Journal::endIntent(std::int64_t intentId) {
    endStep(intentId);
}

QList<Step> Journal::steps() {
    const Gate gate(*this);
    Db::Stmt& query =
        FDb->stmt("SELECT id, source, target, src_dev, src_ino, src_size, src_mtime_ns, src_ctime_ns, "
                  "at_ms, batch, folder, prefix, width, start, step, kind, send_id, move, writer_pid, "
                  "writer_start FROM intent ORDER BY id");
    QList<Step> found;
    while (query.step("read")) {
        const std::int64_t id = query.integer(0);
        const std::int64_t step = query.integer(14) ? query.integer(14) : id;
        if (found.isEmpty() || found.last().id != step) {
            Step s;
            s.id = step;
            s.atMs = query.integer(8);
            s.batch = query.integer(9);
            s.naming = query.naming(10);
            s.kind = StepKind(query.integer(15));
            s.sendId = query.integer(16);
            s.move = query.integer(17) != 0;
            s.writer = {query.integer(18), query.integer(19)};
            found << s;
        }
        found.last().files << StepFile{query.path(1), query.path(2), query.identity(3)};
    }
    return found;
}

QList<Intent> Journal::intents() {
    QList<Intent> found;
    for (const Step& step : steps())
        for (const StepFile& file : step.files)
            found << Intent{step.id,   file.source, file.target, file.original,
                            step.atMs, step.batch,  step.naming};
    return found;
}

bool Journal::isRecorded(const QString& source, const QString& target, std::int64_t sinceMs) {
    const Gate gate(*this);
    Db::Stmt& query = FDb->stmt("SELECT 1 FROM operation JOIN send ON send.id = operation.send_id "
                                "WHERE operation.source = ?1 AND operation.target = ?2 AND send.at_ms >= ?3 "
                                "LIMIT 1");
    query.bind(pathBytes(source)).bind(pathBytes(target)).bind(sinceMs);
    const bool found = query.step("read");
    query.start();
    return found;
}

std::int64_t Journal::sendCount() {
    const Gate gate(*this);
    Db::Stmt& query = FDb->stmt("SELECT count(*) FROM send");
    query.step("read");
    const std::int64_t count = query.integer(0);
    query.start();
    return count;
}

void Journal::prune() {
    const Gate gate(*this);
    FSinceprune = 0;
    if (sendCount() <= kKeep)
        return;
    // The batch of the oldest send kept; every send of an older batch goes, whole batches only.
    Db::Stmt& oldest = FDb->stmt("SELECT batch FROM send ORDER BY id DESC LIMIT 1 OFFSET ?1");
    oldest.bind(std::int64_t(kKeep - 1));
    if (!oldest.step("read"))
        return;
    const std::int64_t keepFrom = oldest.integer(0);
    oldest.start();
    // A mark's kept bytes go with its record (rewrite.h).
    QStringList kept;
    Db::Stmt& rewrites = FDb->stmt(
        "SELECT source FROM operation WHERE kind = 3 AND send_id IN (SELECT id FROM send WHERE batch < ?1)");
    rewrites.bind(keepFrom);
    while (rewrites.step("read"))
        kept << rewrites.path(0);
    rewrites.start();
    Db::Transaction transaction(*FDb);
    FDb->stmt("DELETE FROM operation WHERE send_id IN (SELECT id FROM send WHERE batch < ?1)")
        .bind(keepFrom)
        .run();
    FDb->stmt("DELETE FROM send WHERE batch < ?1").bind(keepFrom).run();
    transaction.commit();
    dropKeptBytes(kept);
    qCDebug(lcJournal) << "pruned the history before batch" << keepFrom;
}

} // namespace quillo::journal
