#pragma once

#include "platform/fileidentity.h"

#include <QList>
#include <QString>

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <thread>

namespace quillo::journal {

// A journal file that cannot be opened, read or written; the message names the file and the reason.
class JournalError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Rewrite: a file changed in place (a mark's sidecar); see rewrite.h.
enum class OpKind { Move = 0, Copy = 1, Trash = 2, Rewrite = 3 };

// One file placed by a send. Paths are absolute.
struct Operation {
    OpKind kind = OpKind::Move;
    QString source;                  // where the file was (and goes back to on undo)
    QString target;                  // where it was placed; for the trash, its path inside the trash
    platform::FileIdentity placed;   // the file at target, as placed
    platform::FileIdentity original; // the file at source before the send (and after an undo)
};

// How the destination names its files, so that a redo whose name was taken meanwhile can find the
// next free one. Empty folder for the trash.
struct Naming {
    QString folder;
    QString prefix;
    int width = 0;
    int start = 1;
};

// One send: a key press, a click, one file of a batch, a Delete. Its operations are the file and
// its companions; they are undone and redone together.
struct Send {
    std::int64_t id = 0;
    std::int64_t batch = 0; // the sends of one batch share it; undone as one step
    std::int64_t atMs = 0;  // when, milliseconds since the epoch
    bool undone = false;
    bool skipped = false; // an undo (or redo) could not act on it: Ctrl+Z goes on past it
    Naming naming;
    QList<Operation> operations;
};

// The process that wrote an intent: its pid and the time it started (so that a pid used again
// by another program is not taken for it). A writer of pid 0 is unknown, and taken as gone.
struct Writer {
    std::int64_t pid = 0;
    std::int64_t started = 0; // the kernel's start time of the process, in clock ticks since boot
    static Writer self();
    // The process is still running (the same process, not a new one with its pid).
    bool alive() const;
    friend bool operator==(const Writer&, const Writer&) = default;
};

// What a step that touches files is: a send, the undo of a send, its redo.
enum class StepKind { Send = 0, Undo = 1, Redo = 2 };

// One file of a step under way, from where to where.
struct StepFile {
    QString source;
    QString target;
    platform::FileIdentity original; // the file at source when the step began
};

// A step written down before its first file is touched and cleared in the transaction that
// records it, so that a kill in between is finished or rolled back at the next start.
struct Step {
    std::int64_t id = 0;
    StepKind kind = StepKind::Send;
    std::int64_t sendId = 0; // the send undone or redone
    std::int64_t batch = 0;  // a send's batch (0: none)
    bool move = true;        // a send known to be a move (false: the answer was not read yet)
    std::int64_t atMs = 0;
    Naming naming;
    Writer writer;
    QList<StepFile> files;
};

// One file of a step, as the journal holds it (the older form of a step of one file).
struct Intent {
    std::int64_t id = 0;
    QString source;
    QString target;
    platform::FileIdentity original; // the source when the copy started
    std::int64_t atMs = 0;
    std::int64_t batch = 0;
    Naming naming;
};

// history.sqlite3 in the folder given (the registry file's folder): one connection, WAL, its
// statements prepared once. Every record is one transaction, so a crash loses at most the send
// under way and never leaves half a send. Keeps at least the last kKeep sends.
class Journal {
public:
    static constexpr int kKeep = 10000;

    // Opens or makes folder/history.sqlite3 (and the folder). JournalError when it cannot.
    explicit Journal(const QString& folder);
    ~Journal();
    Journal(const Journal&) = delete;
    Journal& operator=(const Journal&) = delete;

    static QString fileNameIn(const QString& folder);
    const QString& fileName() const { return FFileName; }

    // Sends recorded between beginBatch and endBatch share one batch id. endBatch waits until the
    // batch's sends are written, and raises the failure of one that could not be.
    void beginBatch();
    void endBatch();
    bool inBatch() const { return FInBatch; }

    // Writes one completed send; returns its id. A new send ends what a redo could bring back.
    // The steps given are cleared in the same transaction.
    std::int64_t record(const QList<Operation>& operations, const Naming& naming = {},
                        const QList<std::int64_t>& steps = {});
    // The same for a send of a batch, written by the journal's own thread right away, in order,
    // each in its own transaction, so that the next file of the batch need not wait for the
    // disk's page cache. It waits only while an earlier record is still queued behind the one
    // being written, so a kill loses at most two. Every other call waits until they are written
    // (and raises the failure of one that could not be).
    void recordLater(const QList<Operation>& operations, const Naming& naming = {},
                     const QList<std::int64_t>& steps = {});

    // Undo and redo bookkeeping; the step given (0: none) is cleared in the same transaction.
    void markUndone(std::int64_t sendId, const QList<Operation>& operations, std::int64_t step = 0);
    void markRedone(std::int64_t sendId, const QList<Operation>& operations, std::int64_t step = 0);
    // An undo could not act on the send: the next Ctrl+Z goes on to the one before it. For an
    // undone send, a redo could not: it is no longer offered for redo.
    void markSkipped(std::int64_t sendId);

    // The newest batch that has a send not undone; the batch undone most recently (and not
    // superseded by a newer send).
    std::optional<std::int64_t> lastUndoableBatch();
    std::optional<std::int64_t> lastRedoableBatch();
    // The sends of a batch in the order they were made.
    QList<Send> batch(std::int64_t batchId);
    std::optional<Send> send(std::int64_t sendId);
    // The newest sends first.
    QList<Send> recent(int limit);
    // The copies of this source, newest first, not undone.
    QList<Send> copiesOf(const QString& source);

    // Steps under way, written by this process (Writer::self()).
    std::int64_t beginStep(StepKind kind, const QList<StepFile>& files, const Naming& naming = {},
                           bool move = true, std::int64_t sendId = 0);
    // The send is known to be a move now.
    void setStepMove(std::int64_t step);
    void endStep(std::int64_t step);
    // Every step under way, oldest first.
    QList<Step> steps();
    // A move of one file as a step of its own (a send known to be a move).
    std::int64_t beginIntent(const QString& source, const QString& target,
                             const platform::FileIdentity& original, const Naming& naming = {});
    void endIntent(std::int64_t intentId);
    // The files of every step under way.
    QList<Intent> intents();
    // Records a send into a given batch (0: a batch of its own), made at atMs (0: now), clearing
    // the steps given in the same transaction.
    std::int64_t recordInBatch(std::int64_t batchId, const QList<Operation>& operations, const Naming& naming,
                               std::int64_t atMs = 0, const QList<std::int64_t>& steps = {});
    // A completed send with these files already recorded, after atMs.
    bool isRecorded(const QString& source, const QString& target, std::int64_t sinceMs);

    // How long a call waits for another program that holds the file before it fails (5 s unless
    // set). While it waits, whileWaiting runs every few milliseconds with the time waited so far,
    // on the waiting thread (the window keeps answering through it); a call into the journal
    // from inside it fails at once instead of waiting in turn.
    void setBusyTimeout(int ms);
    std::function<void(int waitedMs)> whileWaiting;

    // Runs once, on the calling thread, when the file is found gone (or another file has its name)
    // while the journal is open: what is recorded from then on lasts only until the program ends.
    std::function<void(const QString& message)> whenGone;

    // Runs at named moments ("recorded": a send's transaction committed), for the tests that
    // kill a process there.
    std::function<void(const char* moment)> atMoment;

    // Drops the oldest sends beyond kKeep (whole batches); run now and then by record().
    void prune();
    std::int64_t sendCount();

    // The connection and its statements (inside journal.cpp only).
    class Db;

private:
    // Waits for the writer thread and takes the connection for the calling thread.
    class Gate;
    struct Pending {
        QList<Operation> operations;
        Naming naming;
        std::int64_t atMs = 0;
        bool batched = false; // one of the batch under way
        QList<std::int64_t> steps;
    };
    void drain();
    void writerLoop();

    std::unique_ptr<Db> FDb;
    std::recursive_mutex FDbMutex; // the connection, its statements, FBatch and the counters below
    std::mutex FQueueMutex;        // the queue and the writer's state
    std::condition_variable FQueued, FIdle;
    std::deque<Pending> FQueue;
    bool FWriting = false;
    bool FStopWriter = false;
    std::exception_ptr FWriterError;
    std::thread FWriter;
    QString FFileName;
    bool FInBatch = false;
    std::int64_t FBatch = 0;
    int FSinceprune = 0;
    bool FRedoable = false; // an undone send may still be redone
    int FBusyTimeoutMs = 5000;
    std::uint64_t FDevice = 0, FInode = 0; // of the file as opened
    bool FToldGone = false;
    void checkStillThere();
    bool FWaitingInHandler = false;
    static int busyHandler(void* journal, int count);
};

} // namespace quillo::journal
