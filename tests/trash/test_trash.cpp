#include "journal/trash.h"

#include "journal/journal.h"
#include "journal/undo.h"
#include "platform/fileidentity.h"

#include "platform/errors.h"
#include "tests/support/fatfs/cardmount.h"
#include "tests/support/printers.h"
#include "tests/support/sandbox.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QThread>
#include <QTimer>

#include <unistd.h>

// GLib reads the home and data folders once per process; ctest runs every test in a process of
// its own, so each test points them where it wants before its first trashing.

namespace quillo {
namespace {

using test::CardMount;
using test::Sandbox;

void setHomes(const QString& home, const QString& dataHome) {
    qputenv("HOME", QFile::encodeName(home));
    qputenv("XDG_DATA_HOME", QFile::encodeName(dataHome));
}

QStringList everything(const QString& folder) {
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
}

QString failureOf(const QString& path) {
    try {
        journal::MoveToTrash(path);
    } catch (const platform::FileError& error) {
        return QString::fromUtf8(error.what());
    }
    return {};
}

QByteArray read(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(missing)");
}

// A new account, or XDG_DATA_HOME pointing at a folder that is not there: the trash is made,
// and the folder being sorted gets nothing.
TEST(Trash, AMissingDataFolderIsMade) {
    Sandbox box;
    const QString photo = box.file("pics/photo.jpg", "photo");
    setHomes(box.folder("home"), box.at("home/new/share"));
    const QString inTrash = journal::MoveToTrash(photo);
    EXPECT_EQ(inTrash, box.at("home/new/share/Trash/files/photo.jpg"));
    EXPECT_EQ(read(inTrash), "photo");
    EXPECT_TRUE(QFileInfo::exists(journal::TrashInfoOf(inTrash)));
    // A name that the trash's description escapes, holding wildcards.
    const QString odd = box.file("pics/odd [1] 100%.jpg", "odd");
    EXPECT_EQ(journal::MoveToTrash(odd), box.at("home/new/share/Trash/files/odd [1] 100%.jpg"));
    EXPECT_TRUE(everything(box.at("pics")).isEmpty());
}

// Where no trash can be made or the trash is damaged, nothing moves and the reason is said.
TEST(Trash, WhereNoTrashCanTakeTheFileNothingMoves) {
    Sandbox box;
    const QString photo = box.file("pics/photo.jpg", "photo");
    setHomes(box.folder("home"), box.at("data"));
    struct Case {
        const char* name;
        QStringList files, folders; // what the trash is made of
        QString reason;
    } cases[] = {
        {"Trash is a file",
         {"data/Trash"},
         {},
         "Unable to create trash directory " + box.at("data/Trash") + ": Not a directory"},
        {"its info is a file",
         {"data/Trash/info"},
         {"data/Trash/files"},
         "Unable to create trashing info file for " + photo + ": Not a directory"},
        {"its files is a file",
         {"data/Trash/files"},
         {"data/Trash/info"},
         "Unable to trash file " + photo + ": Not a directory"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QDir(box.at("data")).removeRecursively();
        for (const QString& folder : c.folders)
            box.folder(folder);
        for (const QString& file : c.files)
            box.file(file, "not a folder");
        EXPECT_EQ(failureOf(photo), photo + " cannot be moved to the trash: " + c.reason + ".");
        EXPECT_EQ(everything(box.at("pics")), QStringList{"photo.jpg"});
        EXPECT_EQ(read(photo), "photo");
        for (const QString& folder : c.folders)
            EXPECT_TRUE(everything(box.at(folder)).isEmpty()) << folder.toStdString();
    }
}

// A read-only trash answers at once with the reason, and the picture stays.
TEST(Trash, AReadOnlyTrashAnswersAtOnce) {
    CardMount card({.readonly = "data/Trash", .stall = {}});
    if (!card.mounted())
        GTEST_SKIP() << card.skipReason().toStdString();
    ASSERT_TRUE(QDir().mkpath(card.backing("data/Trash/files")));
    ASSERT_TRUE(QDir().mkpath(card.backing("data/Trash/info")));
    ASSERT_TRUE(QDir().mkpath(card.backing("home")));
    ASSERT_TRUE(QDir().mkpath(card.backing("pics")));
    QFile(card.backing("pics/photo.jpg")).open(QIODevice::WriteOnly);
    // The trash on the same volume as home and the picture: it is the one to use.
    setHomes(card.at("home"), card.at("data"));
    const QString photo = card.at("pics/photo.jpg");
    EXPECT_EQ(failureOf(photo),
              photo + " cannot be moved to the trash: Unable to create trashing info file for " + photo +
                  ": Read-only file system.");
    EXPECT_EQ(everything(card.at("pics")), QStringList{"photo.jpg"});
    EXPECT_TRUE(everything(card.at("data/Trash/files")).isEmpty());
}

// A trash on a disk or share that hangs holds Delete no longer than its bound, and the window
// keeps painting meanwhile; should it answer later, the file is in the trash.
TEST(Trash, AHangingTrashDoesNotHoldTheWindow) {
    CardMount card({.readonly = {}, .stall = "data/Trash"});
    if (!card.mounted())
        GTEST_SKIP() << card.skipReason().toStdString();
    for (const char* folder : {"data/Trash/files", "data/Trash/info", "home", "pics"})
        ASSERT_TRUE(QDir().mkpath(card.backing(folder)));
    QFile(card.backing("pics/photo.jpg")).open(QIODevice::WriteOnly);
    setHomes(card.at("home"), card.at("data"));
    const QString photo = card.at("pics/photo.jpg");
    journal::detail::setTrashWaitForTesting(200);
    // The window waits for the trash, but keeps painting: a timer of its thread goes on firing.
    int argc = 1;
    char name[] = "test_trash";
    char* argv[] = {name, nullptr};
    QCoreApplication app(argc, argv);
    int ticks = 0;
    QTimer painter;
    QObject::connect(&painter, &QTimer::timeout, [&] { ++ticks; });
    painter.start(5);
    EXPECT_EQ(failureOf(photo),
              photo + " was not moved to the trash: the trash did not answer within 0.2 s (a disk "
                      "or share that hangs?). Should it answer later, the file is found in the "
                      "trash.");
    EXPECT_GE(ticks, 2) << "the window froze while the trash did not answer";
    card.release();
    QDeadlineTimer deadline(30000);
    while (QFileInfo::exists(photo) && !deadline.hasExpired())
        QThread::yieldCurrentThread();
    EXPECT_TRUE(QFileInfo::exists(card.at("data/Trash/files/photo.jpg")));
    EXPECT_FALSE(QFileInfo::exists(photo));
}

// On a card the trash is the card's own, at its top; the trash numbers a file on its way in
// anew, and a second file of the same name is told from the first.
TEST(Trash, AFileOnACardGoesToTheCardsOwnTrash) {
    CardMount card;
    if (!card.mounted())
        GTEST_SKIP() << card.skipReason().toStdString();
    Sandbox box;
    setHomes(box.folder("home"), box.at("home/.local/share"));
    for (const char* folder : {"a", "b"}) {
        ASSERT_TRUE(QDir().mkpath(card.at(folder)));
        QFile file(card.at(QStringLiteral("%1/photo.jpg").arg(folder)));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(folder);
    }
    const QString trash = card.at(QStringLiteral(".Trash-%1/files/").arg(::getuid()));
    const QString first = journal::MoveToTrash(card.at("a/photo.jpg"));
    const QString second = journal::MoveToTrash(card.at("b/photo.jpg"));
    EXPECT_EQ(first, trash + "photo.jpg");
    EXPECT_TRUE(second.startsWith(trash)) << second.toStdString();
    EXPECT_NE(second, first);
    EXPECT_EQ(read(first), "a");
    EXPECT_EQ(read(second), "b");
    EXPECT_TRUE(QFileInfo::exists(journal::TrashInfoOf(second)));
    EXPECT_TRUE(everything(card.at("a")).isEmpty());
    EXPECT_FALSE(QDir(box.at("home/.local/share/Trash/files")).exists())
        << "the home trash is for home's volume";

    // Recorded as Delete records it, and undone after the card was put back.
    journal::Journal history(box.folder("config"));
    journal::Operation op;
    op.kind = journal::OpKind::Trash;
    op.source = card.at("b/photo.jpg");
    op.target = second;
    op.placed = *platform::identityOfName(second);
    history.record({op});
    ASSERT_TRUE(card.remount()) << card.skipReason().toStdString();
    const journal::UndoOutcome undone = journal::UndoEngine(history).undoLast();
    EXPECT_TRUE(undone.done) << undone.message.toStdString();
    EXPECT_EQ(read(card.at("b/photo.jpg")), "b");
    EXPECT_FALSE(QFileInfo::exists(second));
    EXPECT_FALSE(QFileInfo::exists(journal::TrashInfoOf(second)));
}

} // namespace
} // namespace quillo
