#include "journal/reconcile.h"
#include "journal/undo.h"
#include "tests/filesvc/faults.h"
#include "tests/journal/journalfixture.h"

#include <QDateTime>
#include <QThread>

#include <unistd.h>

namespace quillo::test {
namespace {

// A move across file systems cut off by a kill: its intent is in the journal, and the files are
// as the kill left them. The target folder is on another file system where there is one.
class ReconcileTest : public JournalTest {
public:
    ReconcileTest() : FOther(otherFilesystemDir(files.path())) {
        targetFolder = FOther ? FOther->path() : files.folder("pics");
        source = files.file("src/a.jpg", "the picture");
        target = targetFolder + "/cat001.JPG";
    }
    void intendMove() {
        journal->beginIntent(source, target, *platform::identityOfName(source), naming(target));
    }
    void writeTarget(const QByteArray& content) {
        QFile f(target);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(content);
    }
    QString targetFolder, source, target;
    // The intents here are written by this very process: as if it had been killed since.
    const std::function<bool(const journal::Writer&)> gone = [](const journal::Writer&) { return true; };

private:
    std::unique_ptr<QTemporaryDir> FOther;
};

TEST_F(ReconcileTest, ACompleteCopyFinishesTheMoveWhichCanThenBeUndone) {
    intendMove();
    writeTarget("the picture"); // the kill came between the copy and the unlink
    reopen();
    const QStringList messages = journal::Reconcile(*journal, gone);
    EXPECT_EQ(messages, QStringList{"The move of a.jpg to " + target +
                                    " was cut off; its copy was complete, so the move is finished now."});
    EXPECT_FALSE(QFileInfo::exists(source));
    EXPECT_TRUE(QFileInfo::exists(target));
    EXPECT_TRUE(journal->intents().isEmpty());
    // Told once.
    EXPECT_TRUE(journal::Reconcile(*journal, gone).isEmpty());
    journal::UndoEngine engine(*journal);
    EXPECT_TRUE(engine.undoLast().done);
    EXPECT_EQ(files.read("src/a.jpg"), "the picture");
}

TEST_F(ReconcileTest, WhatIsNotACompleteCopyOfAnUnchangedSourceLeavesTheSourceInPlace) {
    struct Case {
        const char* name;
        std::function<void(ReconcileTest&)> state; // after the intent was written
        bool targetStays;
        QString message; // %T target, %F source folder
    };
    const QList<Case> cases = {
        {"no copy yet", [](ReconcileTest&) {}, false,
         "The move of a.jpg to %T was cut off before its copy was complete; a.jpg stays in %F."},
        {"someone else's file at the name", [](ReconcileTest& t) { t.writeTarget("the pic"); }, true,
         "The move of a.jpg to %T was cut off; %T is not a complete copy of it and was left alone; a.jpg "
         "stays "
         "in %F."},
        {"our empty placeholder, the finished copy not yet renamed over it",
         [](ReconcileTest& t) {
             t.writeTarget("");
             QFile temporary(t.targetFolder + QStringLiteral("/.quillo-tmp-%1-abcdef").arg(::getpid()));
             ASSERT_TRUE(temporary.open(QIODevice::WriteOnly));
             temporary.write("the picture");
         },
         false, "The move of a.jpg to %T was cut off before its copy was complete; a.jpg stays in %F."},
        // Made by another program after the intent: nothing tells it is ours.
        {"an empty file of someone else's", [](ReconcileTest& t) { t.writeTarget(""); }, true,
         "The move of a.jpg to %T was cut off; %T is not a complete copy of it and was left alone; a.jpg "
         "stays "
         "in %F."},
        {"source saved over during the copy",
         [](ReconcileTest& t) {
             t.writeTarget("the picture");
             QFile::remove(t.source);
             t.files.file("src/a.jpg", "the picture"); // a new file, the same bytes
         },
         true,
         "The move of a.jpg to %T was cut off; %T is not a complete copy of it and was left alone; a.jpg "
         "stays "
         "in %F."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QFile::remove(target);
        QFile::remove(targetFolder + QStringLiteral("/.quillo-tmp-%1-abcdef").arg(::getpid()));
        source = files.file("src/a.jpg", "the picture");
        intendMove();
        c.state(*this);
        const QStringList messages = journal::Reconcile(*journal, gone);
        EXPECT_EQ(messages,
                  QStringList{QString(c.message).replace("%T", target).replace("%F", files.at("src"))});
        EXPECT_EQ(files.read("src/a.jpg"), "the picture");
        EXPECT_EQ(QFileInfo::exists(target), c.targetStays);
        EXPECT_TRUE(journal->intents().isEmpty());
        EXPECT_FALSE(journal->lastUndoableBatch().has_value());
    }
}

TEST_F(ReconcileTest, AMoveCutOffBeforeItsRecordIsJournalled) {
    intendMove();
    writeTarget("the picture");
    QFile::remove(source);
    const QStringList messages = journal::Reconcile(*journal, gone);
    EXPECT_EQ(messages, QStringList{"The move of a.jpg to " + target +
                                    " was cut off just before it was journalled; it is complete."});
    ASSERT_TRUE(journal->lastUndoableBatch().has_value());
    EXPECT_EQ(journal->recent(1).at(0).operations.at(0).target, target);
}

// A move recorded whose intent stayed behind (a kill between the two, in an older Quillo): the
// next start does not record it a second time, and Ctrl+Z goes back through it once.
TEST_F(ReconcileTest, AMoveAlreadyRecordedIsNotRecordedAgain) {
    intendMove();
    const journal::Intent intent = journal->intents().first();
    journal->endIntent(intent.id);
    journal::Operation op;
    op.source = source;
    op.target = target;
    op.original = *platform::identityOfName(source);
    ASSERT_TRUE(QFile::rename(source, target) || QFile::copy(source, target));
    QFile::remove(source);
    op.placed = *platform::identityOfName(target);
    journal->record({op}, naming(target));
    journal->beginIntent(source, target, op.original, naming(target));
    reopen();
    EXPECT_EQ(journal::Reconcile(*journal, gone), QStringList{});
    EXPECT_TRUE(journal->intents().isEmpty());
    EXPECT_EQ(journal->sendCount(), 1);
    journal::UndoEngine engine(*journal);
    EXPECT_TRUE(engine.undoLast().done);
    EXPECT_EQ(files.read("src/a.jpg"), "the picture");
    EXPECT_EQ(engine.undoLast().message, "Nothing to undo.");
}

} // namespace
} // namespace quillo::test
