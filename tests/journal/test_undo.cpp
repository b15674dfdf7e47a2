#include "journal/trash.h"
#include "journal/undo.h"
#include "tests/filesvc/faults.h"
#include "tests/journal/journalfixture.h"

#include <QDir>
#include <QFileInfo>

#include <cstdio>
#include <functional>

namespace quillo::test {
namespace {

using journal::OpKind;
using journal::UndoEngine;

class UndoTest : public JournalTest {
public:
    UndoTest() {
        a = files.file("src/a.jpg", "picture a");
        b = files.file("src/b.jpg", "picture b");
        files.folder("pics");
    }
    // The engine of a program started now: a new journal instance on the same file.
    UndoEngine& engine() {
        FEngine = std::make_unique<UndoEngine>(*journal);
        FEngine->publishing = publishing;
        FEngine->freeNames = [this](const journal::Send& s) -> std::optional<QStringList> {
            ++freeNameCalls;
            QStringList names;
            for (const journal::Operation& op : s.operations)
                names << op.target.left(op.target.lastIndexOf('/') + 1) + "free-" +
                             QFileInfo(op.target).fileName();
            return names;
        };
        return *FEngine;
    }
    QString a, b;
    int freeNameCalls = 0;
    // Given to each engine made.
    platform::PublishOptions publishing;

private:
    std::unique_ptr<UndoEngine> FEngine;
};

TEST_F(UndoTest, MoveUndoneAfterARestartThenRedoneToTheSameName) {
    send(OpKind::Move, a, files.at("pics/cat001.JPG"));
    reopen();
    journal::UndoOutcome undone = engine().undoLast();
    EXPECT_TRUE(undone.done) << undone.message.toStdString();
    EXPECT_EQ(files.read("src/a.jpg"), "picture a");
    EXPECT_FALSE(files.exists("pics/cat001.JPG"));
    EXPECT_EQ(undone.restored, QStringList{a});
    EXPECT_EQ(undone.message, "Undone: a.jpg is back in " + files.at("src"));
    // The undone batch no longer counts as undoable, so a second undo finds nothing instead of
    // trying the same move again.
    EXPECT_EQ(engine().undoLast().message, "Nothing to undo.");

    reopen();
    const journal::UndoOutcome redone = engine().redoLast();
    EXPECT_TRUE(redone.done) << redone.message.toStdString();
    EXPECT_EQ(files.read("pics/cat001.JPG"), "picture a");
    EXPECT_FALSE(files.exists("src/a.jpg"));
    EXPECT_EQ(redone.message, "Redone: a.jpg → " + files.at("pics/cat001.JPG") + " (moved)");
    EXPECT_EQ(engine().redoLast().message, "Nothing to redo.");
    // And back once more: the redo updated what the journal knows of the file.
    EXPECT_TRUE(engine().undoLast().done);
    EXPECT_EQ(files.read("src/a.jpg"), "picture a");
}

TEST_F(UndoTest, RepeatedUndoWalksBackThroughTheJournal) {
    send(OpKind::Move, a, files.at("pics/cat001.JPG"));
    send(OpKind::Move, b, files.at("pics/cat002.JPG"));
    // b was sent last, so it comes back first. Each call uses a new engine, so the position in the
    // history comes from the journal alone.
    EXPECT_EQ(engine().undoLast().restored, QStringList{b});
    EXPECT_EQ(engine().undoLast().restored, QStringList{a});
    EXPECT_EQ(files.entries("pics"), QStringList{});
    // Redo goes the other way: the last undone first.
    EXPECT_TRUE(engine().redoLast().done);
    EXPECT_TRUE(files.exists("pics/cat001.JPG"));
    EXPECT_FALSE(files.exists("pics/cat002.JPG"));
}

TEST_F(UndoTest, RedoTakesTheNextFreeNameWhenTheOldOneIsTaken) {
    send(OpKind::Move, a, files.at("pics/cat001.JPG"));
    engine().undoLast();
    // The name is taken after the undo, so the redo cannot go back to the target it had.
    files.file("pics/cat001.JPG", "someone else's");
    const journal::UndoOutcome redone = engine().redoLast();
    EXPECT_TRUE(redone.done) << redone.message.toStdString();
    EXPECT_EQ(freeNameCalls, 1);
    EXPECT_EQ(files.read("pics/cat001.JPG"), "someone else's");
    EXPECT_EQ(files.read("pics/free-cat001.JPG"), "picture a");
    // The journal follows the file to its new name.
    EXPECT_TRUE(engine().undoLast().done);
    // This works only if the redo stored the new target: the old one now belongs to another file,
    // which must stay untouched.
    EXPECT_EQ(files.read("src/a.jpg"), "picture a");
    EXPECT_EQ(files.read("pics/cat001.JPG"), "someone else's");
}

TEST_F(UndoTest, ANewSendEndsWhatRedoCanBringBack) {
    send(OpKind::Move, a, files.at("pics/cat001.JPG"));
    engine().undoLast();
    send(OpKind::Move, b, files.at("pics/cat002.JPG"));
    EXPECT_EQ(engine().redoLast().message, "Nothing to redo.");
    // Sending b dropped the redo of a, so a stays in src although its old target name is free.
    EXPECT_TRUE(files.exists("src/a.jpg"));
}

TEST_F(UndoTest, CopyIsDeletedOnlyWhileItIsTheFilePlaced) {
    send(OpKind::Copy, a, files.at("pics/cat001.JPG"));
    const journal::UndoOutcome undone = engine().undoLast();
    EXPECT_TRUE(undone.done);
    // Undoing a copy deletes the copy; the source never left its place, so no file is reported as
    // restored.
    EXPECT_TRUE(undone.restored.isEmpty());
    EXPECT_FALSE(files.exists("pics/cat001.JPG"));
    EXPECT_EQ(files.read("src/a.jpg"), "picture a");
    EXPECT_TRUE(engine().redoLast().done);
    EXPECT_EQ(files.read("pics/cat001.JPG"), "picture a");
    EXPECT_TRUE(files.exists("src/a.jpg"));
}

// Every refusal changes nothing and says why.
TEST_F(UndoTest, RefusalsChangeNothingAndSayWhy) {
    struct Case {
        const char* name;
        OpKind kind;
        std::function<void(UndoTest&)> meanwhile;
        QString expected; // with %S for the sandbox
    };
    const QList<Case> cases = {
        {"original name taken", OpKind::Move, [](UndoTest& t) { t.files.file("src/a.jpg", "new a"); },
         "Cannot undo: the original name %S/src/a.jpg is taken now."},
        {"folder gone", OpKind::Move, [](UndoTest& t) { QDir(t.files.at("src")).removeRecursively(); },
         "Cannot undo: the folder %S/src is gone."},
        {"placed file gone", OpKind::Move, [](UndoTest& t) { QFile::remove(t.files.at("pics/cat001.JPG")); },
         "Cannot undo: a.jpg is no longer at %S/pics/cat001.JPG."},
        {"placed file replaced", OpKind::Move,
         [](UndoTest& t) {
             // Saved over by another program: a new file renamed onto the name.
             const QString saved = t.files.file("pics/new.tmp", "another");
             std::rename(QFile::encodeName(saved).constData(),
                         QFile::encodeName(t.files.at("pics/cat001.JPG")));
         },
         "Cannot undo: the file at %S/pics/cat001.JPG is no longer the one Quillo put there."},
        {"moved file changed", OpKind::Move,
         [](UndoTest& t) {
             QFile f(t.files.at("pics/cat001.JPG"));
             f.open(QIODevice::Append);
             f.write(" edited");
         },
         "Cannot undo: %S/pics/cat001.JPG was changed since it was put there."},
        {"copy changed", OpKind::Copy, [](UndoTest& t) { t.files.file("pics/cat001.JPG", "edited since"); },
         "Cannot undo: %S/pics/cat001.JPG was changed since it was copied there; it is kept."},
        {"copy's original gone", OpKind::Copy, [](UndoTest& t) { QFile::remove(t.files.at("src/a.jpg")); },
         "Cannot undo: the original %S/src/a.jpg is gone or changed, so %S/pics/cat001.JPG may be its only "
         "copy; it is kept."},
        {"copy's original replaced by one of the same size and time", OpKind::Copy,
         [](UndoTest& t) {
             // Another file (saved beside, then renamed over it), of the same size and time.
             const timespec then = modificationTime(t.a);
             const QString saved = t.files.file("src/a.new", "picture A");
             setModificationTime(saved, then.tv_sec, then.tv_nsec);
             std::rename(QFile::encodeName(saved).constData(), QFile::encodeName(t.a).constData());
         },
         "Cannot undo: the original %S/src/a.jpg is gone or changed, so %S/pics/cat001.JPG may be its only "
         "copy; it is kept."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QDir(files.at("src")).removeRecursively();
        QDir(files.at("pics")).removeRecursively();
        a = files.file("src/a.jpg", "picture a");
        files.folder("pics");
        send(c.kind, a, files.at("pics/cat001.JPG"));
        c.meanwhile(*this);
        const QStringList srcBefore = files.entries("src"), picsBefore = files.entries("pics");
        const journal::UndoOutcome undone = engine().undoLast();
        EXPECT_FALSE(undone.done);
        EXPECT_EQ(undone.message, QString(c.expected).replace("%S", files.path()) +
                                      " It is skipped: the next Ctrl+Z goes on to the send before it.");
        EXPECT_EQ(files.entries("src"), srcBefore);
        EXPECT_EQ(files.entries("pics"), picsBefore);
        // Passed over by the next Ctrl+Z, and marked so for the history window.
        EXPECT_FALSE(journal->lastUndoableBatch().has_value());
        EXPECT_TRUE(journal->recent(1).at(0).skipped);
        journal->markUndone(journal->recent(1).at(0).id, {});
    }
}

TEST_F(UndoTest, RedoRefusals) {
    send(OpKind::Move, a, files.at("pics/cat001.JPG"));
    engine().undoLast();
    QFile::remove(a);
    files.file("src/a.jpg", "replaced");
    EXPECT_EQ(engine().redoLast().message,
              "Cannot redo: " + a +
                  " was changed since the undo. It is skipped: the next redo goes "
                  "on to the one before it.");
    EXPECT_EQ(engine().redoLast().message, "Nothing to redo.");
    send(OpKind::Move, b, files.at("pics/cat002.JPG"));
    engine().undoLast();
    QFile::remove(b);
    EXPECT_EQ(engine().redoLast().message,
              "Cannot redo: b.jpg is no longer in " + files.at("src") +
                  ". It is skipped: the next redo goes on to the one before it.");
}

TEST_F(UndoTest, ABatchIsOneStepAndARefusalOfOneFileStopsAll) {
    journal->beginBatch();
    send(OpKind::Move, a, files.at("pics/cat001.JPG"));
    send(OpKind::Move, b, files.at("pics/cat002.JPG"));
    journal->endBatch();
    send(OpKind::Move, files.file("src/c.jpg"), files.at("pics/cat003.JPG"));
    EXPECT_TRUE(engine().undoLast().done); // c alone
    files.file("src/b.jpg", "b again");
    const journal::UndoOutcome refused = engine().undoLast();
    EXPECT_FALSE(refused.done);
    EXPECT_EQ(refused.message,
              "Cannot undo: the original name " + b +
                  " is taken now. It is skipped: the next Ctrl+Z goes on to the send before it.");
    EXPECT_TRUE(files.exists("pics/cat001.JPG"));
    EXPECT_TRUE(files.exists("pics/cat002.JPG"));
    // The next Ctrl+Z goes on with the rest of the batch, past the send it could not act on.
    const journal::UndoOutcome undone = engine().undoLast();
    EXPECT_TRUE(undone.done);
    EXPECT_EQ(undone.restored, (QStringList{a}));
    EXPECT_EQ(files.entries("pics"), QStringList{"cat002.JPG"});
    EXPECT_EQ(engine().undoLast().message, "Nothing to undo.");
}

// A kill in the middle of the undo of a batch leaves files back at their old names that the
// journal still holds as sent (the rename back is done, its record not yet): the next Ctrl+Z
// takes back the rest, and counts the file already back, the very one placed, as undone.
TEST_F(UndoTest, TheUndoOfABatchCutOffIsFinishedByTheNextUndo) {
    journal->beginBatch();
    send(OpKind::Move, a, files.at("pics/cat001.JPG"));
    send(OpKind::Move, b, files.at("pics/cat002.JPG"));
    journal->endBatch();
    // Renamed behind the journal's back, which still holds b as sent. A rename within one file
    // system keeps the file's identity, so the next undo can recognise it as the placed file.
    ASSERT_TRUE(QFile::rename(files.at("pics/cat002.JPG"), b)); // undone, then killed
    reopen();
    const journal::UndoOutcome undone = engine().undoLast();
    EXPECT_TRUE(undone.done) << undone.message.toStdString();
    EXPECT_EQ(files.entries("pics"), QStringList{});
    EXPECT_EQ(files.read("src/a.jpg"), "picture a");
    EXPECT_EQ(files.read("src/b.jpg"), "picture b");
    EXPECT_EQ(engine().undoLast().message, "Nothing to undo.");
    // Another file at the old name is no file put back: the batch stays as it is.
    send(OpKind::Move, a, files.at("pics/cat001.JPG"));
    // The placed file is gone and a new one with the same bytes sits at the old name. Undo must go
    // by identity here; by content alone it would count the move as already undone.
    QFile::remove(files.at("pics/cat001.JPG"));
    files.file("src/a.jpg", "picture a");
    EXPECT_FALSE(engine().undoLast().done);
}

TEST_F(UndoTest, HistoryUndoesChosenSendsInAnyOrder) {
    // send returns the id of the send, which undoSends takes to pick this one although a newer
    // send is still in place.
    const std::int64_t first = send(OpKind::Move, a, files.at("pics/cat001.JPG"));
    send(OpKind::Move, b, files.at("pics/cat002.JPG"));
    const journal::UndoOutcome undone = engine().undoSends({first});
    EXPECT_TRUE(undone.done);
    EXPECT_TRUE(files.exists("src/a.jpg"));
    EXPECT_TRUE(files.exists("pics/cat002.JPG"));
    // Ctrl+Z now takes the newest left.
    EXPECT_EQ(engine().undoLast().restored, QStringList{b});
}

TEST_F(UndoTest, CompanionsGoBackAndForthWithTheirFile) {
    const QString raw = files.file("src/a.CR2", "raw a");
    journal::Operation jpg, cr2;
    jpg.kind = cr2.kind = OpKind::Move;
    jpg.source = a;
    jpg.target = files.at("pics/cat001.JPG");
    cr2.source = raw;
    cr2.target = files.at("pics/cat001.CR2");
    for (journal::Operation* op : {&jpg, &cr2}) {
        op->original = *platform::identityOfName(op->source);
        ASSERT_EQ(platform::MoveFileNoReplace(op->source, op->target), platform::FileResult::Done);
        op->placed = *platform::identityOfName(op->target);
    }
    journal->record({jpg, cr2}, naming(jpg.target));
    files.file("src/a.CR2", "in the way");
    EXPECT_FALSE(engine().undoLast().done);
    EXPECT_TRUE(files.exists("pics/cat001.JPG"));
    QFile::remove(raw);
    // Skipped by Ctrl+Z since; the history window undoes it once the way is clear.
    const journal::UndoOutcome undone = engine().undoSends({journal->recent(1).at(0).id});
    EXPECT_TRUE(undone.done);
    EXPECT_EQ(undone.restored, QStringList{a});
    EXPECT_EQ(files.read("src/a.CR2"), "raw a");
    files.file("pics/cat001.CR2", "taken");
    EXPECT_TRUE(engine().redoLast().done);
    // Both take new names together when one of the old ones is taken.
    EXPECT_EQ(files.read("pics/free-cat001.JPG"), "picture a");
    EXPECT_EQ(files.read("pics/free-cat001.CR2"), "raw a");
}

// A step whose second file cannot go (its name taken by another program at the last moment) puts
// the first back, and the journal still knows where every file is: the next try works. Every move
// here is a copy and a delete, as across file systems, so a file put back is a new inode.
TEST_F(UndoTest, AStepCutOffHalfWayIsPutBackAndTheJournalStaysTrue) {
    const QString raw = files.file("src/a.CR2", "raw a");
    journal::Operation jpg, cr2;
    jpg.kind = cr2.kind = OpKind::Move;
    jpg.source = a;
    jpg.target = files.at("pics/cat001.JPG");
    cr2.source = raw;
    cr2.target = files.at("pics/cat001.CR2");
    for (journal::Operation* op : {&jpg, &cr2}) {
        op->original = *platform::identityOfName(op->source);
        ASSERT_EQ(platform::MoveFileNoReplace(op->source, op->target), platform::FileResult::Done);
        op->placed = *platform::identityOfName(op->target);
    }
    journal->record({jpg, cr2}, naming(jpg.target));
    publishing.publish = platform::Publish::ExclusiveCreate;
    QString blocked;
    publishing.beforePublish = [&](const QString& target) {
        if (target == blocked)
            files.file(QDir(files.path()).relativeFilePath(target), "another program's");
    };
    struct Step {
        const char* what;
        QString blocked; // the name taken just before its file arrives
        std::function<journal::UndoOutcome()> run;
        QStringList srcAfter, picsAfter; // when the step is done at last
    };
    const Step steps[] = {
        // Undo takes the companion back first, then the picture.
        {"undo", a, [&] { return engine().undoLast(); }, {"a.CR2", "a.jpg", "b.jpg"}, {}},
        // Redo sends the picture first, then the companion.
        {"redo", cr2.target, [&] { return engine().redoLast(); }, {"b.jpg"}, {"cat001.CR2", "cat001.JPG"}},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        const QStringList src = files.entries("src"), pics = files.entries("pics");
        blocked = step.blocked;
        const journal::UndoOutcome refused = step.run();
        EXPECT_FALSE(refused.done);
        EXPECT_TRUE(refused.message.contains("was taken meanwhile")) << refused.message.toStdString();
        QFile::remove(step.blocked);
        EXPECT_EQ(files.entries("src"), src);
        EXPECT_EQ(files.entries("pics"), pics);
        blocked.clear();
        const journal::UndoOutcome done = step.run();
        EXPECT_TRUE(done.done) << done.message.toStdString();
        EXPECT_EQ(files.entries("src"), step.srcAfter);
        EXPECT_EQ(files.entries("pics"), step.picsAfter);
    }
    EXPECT_EQ(files.read("pics/cat001.JPG"), "picture a");
    EXPECT_EQ(files.read("pics/cat001.CR2"), "raw a");
    EXPECT_TRUE(journal->intents().isEmpty());
}

TEST_F(UndoTest, TrashIsUndoneLikeAMoveAndItsDescriptionGoes) {
    journal::Operation op;
    op.kind = OpKind::Trash;
    op.source = a;
    op.original = *platform::identityOfName(a);
    // The trash picks the name, so the target is known only from the return value, and the placed
    // identity has to be read after this call.
    op.target = journal::MoveToTrash(a);
    op.placed = *platform::identityOfName(op.target);
    ASSERT_TRUE(op.target.startsWith(files.at("data/Trash/files/"))) << op.target.toStdString();
    // The description is a file of its own beside the trashed one. Undo has to remove it too, or
    // the trash would list a file it no longer holds.
    const QString info = journal::TrashInfoOf(op.target);
    ASSERT_TRUE(QFileInfo::exists(info));
    journal->record({op});
    reopen();

    const journal::UndoOutcome undone = engine().undoLast();
    EXPECT_TRUE(undone.done) << undone.message.toStdString();
    EXPECT_EQ(files.read("src/a.jpg"), "picture a");
    EXPECT_FALSE(QFileInfo::exists(op.target));
    EXPECT_FALSE(QFileInfo::exists(info));
    EXPECT_TRUE(engine().redoLast().done);
    EXPECT_FALSE(files.exists("src/a.jpg"));
    // Only the folder is checked, since the redo may store the file under another trash name than
    // the first time. The target is read from the journal for that reason, not from op.
    EXPECT_EQ(journal->recent(1).at(0).operations.at(0).target.startsWith(files.at("data/Trash/files/")),
              true);
    EXPECT_TRUE(engine().undoLast().done);
    EXPECT_EQ(files.read("src/a.jpg"), "picture a");
}

TEST_F(UndoTest, MoveAcrossFileSystemsGoesBackAndLeavesNoIntent) {
    // The test is skipped without a second file system, as the move would then be a plain rename
    // and the cross-device path would not run. The directory object must live to the end of the
    // test, because it deletes the folder when destroyed.
    const std::unique_ptr<QTemporaryDir> other = otherFilesystemDir(files.path());
    if (!other)
        GTEST_SKIP() << "no second file system here (/dev/shm)";
    const QString target = other->path() + "/cat001.JPG";
    send(OpKind::Move, a, target);
    reopen();
    const journal::UndoOutcome undone = engine().undoLast();
    EXPECT_TRUE(undone.done) << undone.message.toStdString();
    EXPECT_EQ(files.read("src/a.jpg"), "picture a");
    EXPECT_FALSE(QFileInfo::exists(target));
    // Going back is a cross-device move as well. An intent left behind would make the next
    // Reconcile treat this finished undo as one cut off.
    EXPECT_TRUE(journal->intents().isEmpty());
    EXPECT_TRUE(engine().redoLast().done);
    EXPECT_TRUE(QFileInfo::exists(target));
    EXPECT_FALSE(files.exists("src/a.jpg"));
}

} // namespace
} // namespace quillo::test
