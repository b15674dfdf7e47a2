// A file rewritten in place (a mark's sidecar) as a journal step: undo puts its bytes back, or
// removes it when the step made it, only while it is as the step left it; redo writes the step's
// bytes again; an undo or redo cut off by a kill is finished from what the file holds.
#include "journal/rewrite.h"
#include "journal/undo.h"
#include "tests/journal/journalfixture.h"

#include <QFileInfo>

namespace quillo::test {
namespace {

using journal::UndoEngine;

class RewriteTest : public JournalTest {
public:
    // Writes bytes over path as a mark does (a new file renamed over it) and records the step.
    journal::Operation rewrite(const QString& path, const QByteArray& bytes) {
        std::optional<QByteArray> before;
        if (QFileInfo::exists(path))
            before = files.read(QFileInfo(path).fileName().prepend("src/"));
        const QString temp = path + ".new";
        QFile file(temp);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        file.close();
        EXPECT_TRUE(QFile::remove(path) || !before);
        EXPECT_TRUE(QFile::rename(temp, path));
        const journal::Operation op =
            journal::rewriteOperation(*journal, path, before, *platform::identityOfName(path));
        journal::Naming naming;
        naming.folder = files.at("src");
        naming.prefix = "a.jpg: ★★★";
        journal->record({op}, naming);
        return op;
    }
    void overwrite(const QString& relative, const QByteArray& bytes) {
        QFile file(files.at(relative));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Append));
        file.write(bytes);
    }
};

TEST_F(RewriteTest, UndoPutsTheBytesBackAndRedoWritesTheStepsAgain) {
    const QString sidecar = files.file("src/a.jpg.xmp", "<before/>");
    rewrite(sidecar, "<after/>");
    reopen();
    UndoEngine engine(*journal);
    const journal::UndoOutcome undone = engine.undoLast();
    EXPECT_TRUE(undone.done) << undone.message.toStdString();
    EXPECT_EQ(files.read("src/a.jpg.xmp"), "<before/>");
    EXPECT_EQ(undone.message, "Undone: a.jpg.xmp is as it was");
    const journal::UndoOutcome redone = engine.redoLast();
    EXPECT_TRUE(redone.done) << redone.message.toStdString();
    EXPECT_EQ(files.read("src/a.jpg.xmp"), "<after/>");
    EXPECT_EQ(journal->recent(1).first().naming.prefix, "a.jpg: ★★★");

    // A file the step made goes with the undo, and comes back with the redo.
    const QString made = files.at("src/b.jpg.xmp");
    rewrite(made, "<made/>");
    EXPECT_TRUE(engine.undoLast().done);
    EXPECT_FALSE(files.exists("src/b.jpg.xmp"));
    EXPECT_TRUE(engine.redoLast().done);
    EXPECT_EQ(files.read("src/b.jpg.xmp"), "<made/>");
}

TEST_F(RewriteTest, AFileChangedSinceIsKeptAndTheUndoRefused) {
    const QString sidecar = files.file("src/a.jpg.xmp", "<before/>");
    rewrite(sidecar, "<after/>");
    overwrite("src/a.jpg.xmp", "<another program/>");
    UndoEngine engine(*journal);
    const journal::UndoOutcome undone = engine.undoLast();
    EXPECT_FALSE(undone.done);
    EXPECT_TRUE(undone.message.startsWith("Cannot undo: " + sidecar + " was changed since the mark"))
        << undone.message.toStdString();
    EXPECT_EQ(files.read("src/a.jpg.xmp"), "<after/><another program/>");

    // The same after an undo: a redo over a file changed since is refused.
    const QString other = files.file("src/b.jpg.xmp", "<b before/>");
    rewrite(other, "<b after/>");
    ASSERT_TRUE(engine.undoLast().done);
    overwrite("src/b.jpg.xmp", "!");
    EXPECT_FALSE(engine.redoLast().done);
    EXPECT_EQ(files.read("src/b.jpg.xmp"), "<b before/>!");
}

TEST_F(RewriteTest, AnUndoCutOffAfterItsWriteIsFinishedAsDone) {
    const QString sidecar = files.file("src/a.jpg.xmp", "<before/>");
    rewrite(sidecar, "<after/>");
    // The kill came after the bytes were back, before the record.
    QFile::remove(sidecar);
    files.file("src/a.jpg.xmp", "<before/>");
    UndoEngine engine(*journal);
    journal::Send send = journal->recent(1).first();
    const journal::UndoOutcome finished = engine.finishUndo(send);
    EXPECT_TRUE(finished.done) << finished.message.toStdString();
    EXPECT_EQ(files.read("src/a.jpg.xmp"), "<before/>");
    EXPECT_TRUE(journal->recent(1).first().undone);
}

TEST_F(RewriteTest, TheKeptBytesGoWhenTheHistoryDropsTheirRecord) {
    const QString sidecar = files.file("src/a.jpg.xmp", "<before/>");
    const journal::Operation op = rewrite(sidecar, "<after/>");
    ASSERT_TRUE(QFileInfo::exists(op.source));
    journal::Operation send;
    send.source = QStringLiteral("/x/a.jpg");
    send.target = QStringLiteral("/y/cat001.JPG");
    for (int i = 0; i < journal::Journal::kKeep; ++i)
        journal->record({send});
    journal->prune();
    EXPECT_FALSE(QFileInfo::exists(op.source));
    EXPECT_EQ(files.read("src/a.jpg.xmp"), "<after/>") << "the sidecar itself stays";
}

} // namespace
} // namespace quillo::test
