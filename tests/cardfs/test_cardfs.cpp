#include "app/sorting.h"
#include "journal/journal.h"
#include "journal/undo.h"
#include "platform/fileidentity.h"
#include "platform/filesvc.h"

#include "tests/filesvc/faults.h"
#include "tests/support/fatfs/cardmount.h"
#include "tests/support/printers.h"
#include "tests/support/sandbox.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>

#include <cerrno>

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quillo {
namespace {

using platform::FileIdentity;
using test::CardMount;
using test::Sandbox;

QByteArray native(const QString& path) {
    return QFile::encodeName(path);
}

void write(const QString& path, const QByteArray& content) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
    file.write(content);
}

QByteArray read(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(missing)");
}

class CardTest : public testing::Test {
protected:
    void SetUp() override {
        if (!card.mounted())
            GTEST_SKIP() << card.skipReason().toStdString();
    }
    void TearDown() override { NameMemory::shared().clear(); }

    CardMount card;
    Sandbox local;
};

// The card tests prove something only while the card refuses what a card refuses.
TEST_F(CardTest, TheCardHasACardsLimits) {
    write(card.at("a.jpg"), "a");
    const QByteArray a = native(card.at("a.jpg"));
    EXPECT_NE(::link(a.constData(), native(card.at("b.jpg")).constData()), 0);
    EXPECT_EQ(errno, EPERM);
    EXPECT_NE(::renameat2(AT_FDCWD, a.constData(), AT_FDCWD, native(card.at("c.jpg")).constData(),
                          RENAME_NOREPLACE),
              0);
    EXPECT_EQ(errno, EINVAL);
    EXPECT_LT(::open(native(card.path()).constData(), O_TMPFILE | O_WRONLY, 0600), 0);
    EXPECT_NE(::chmod(a.constData(), 0600), 0);

    const FileIdentity before = *platform::identityOfName(card.at("a.jpg"));
    EXPECT_TRUE(before.loose());
    EXPECT_EQ(before.mtimeNs % 2'000'000'000, 0) << "times in 2 s steps";
    ASSERT_TRUE(QDir().mkpath(card.at("sub")));
    ASSERT_EQ(::rename(a.constData(), native(card.at("sub/a.jpg")).constData()), 0);
    const FileIdentity after = *platform::identityOfName(card.at("sub/a.jpg"));
    EXPECT_NE(after.inode, before.inode) << "a moved file is numbered anew";
    EXPECT_TRUE(after.sameContentAs(before)) << "and is still known as the same file";
}

enum class Moment {
    BeforePlacing, // just before the file is placed at the name found free
    AtPublish,     // as the finished copy is given the name
    IntoReserved,  // another program writes into the name once Quillo reserved it
};

struct RaceCase {
    const char* name;
    bool fromLocalDisk; // the source on the computer's disk, else on the card itself
    bool move;
    Moment moment;
};

// Without a no-replace rename or hard links, the name of a finished copy is taken by an
// exclusive create: a file that appears at the name at the last moment is never replaced, and
// the picture takes the next number.
TEST_F(CardTest, NameTakenAtTheLastMomentIsNeverReplaced) {
    const RaceCase cases[] = {
        {"move on the card, taken before placing", false, true, Moment::BeforePlacing},
        {"move on the card, taken as it is named", false, true, Moment::AtPublish},
        {"move on the card, written into once reserved", false, true, Moment::IntoReserved},
        {"copy on the card, taken before placing", false, false, Moment::BeforePlacing},
        {"copy on the card, taken as it is named", false, false, Moment::AtPublish},
        {"copy on the card, written into once reserved", false, false, Moment::IntoReserved},
        {"move onto the card, taken before placing", true, true, Moment::BeforePlacing},
        {"move onto the card, taken as it is named", true, true, Moment::AtPublish},
        {"move onto the card, written into once reserved", true, true, Moment::IntoReserved},
        {"copy onto the card, taken before placing", true, false, Moment::BeforePlacing},
        {"copy onto the card, taken as it is named", true, false, Moment::AtPublish},
        {"copy onto the card, written into once reserved", true, false, Moment::IntoReserved},
    };
    int row = 0;
    for (const RaceCase& c : cases) {
        SCOPED_TRACE(c.name);
        const QString tag = QString::number(++row);
        const QString source =
            c.fromLocalDisk ? local.file(tag + "/dog.jpg", "dog") : card.at(tag + "/src/dog.jpg");
        if (!c.fromLocalDisk)
            write(source, "dog");
        const QString pics = card.at(tag + "/pics/");
        ASSERT_TRUE(QDir().mkpath(pics));
        bool raced = false;
        auto takeName = [&](const QString& target) {
            if (!raced && QFileInfo(target).fileName() == "cat001.JPG") {
                raced = true;
                write(target, "theirs");
            }
        };
        Sorter sorter([](const QString&) { return true; });
        if (c.moment == Moment::AtPublish)
            sorter.publishing.beforePublish = takeName;
        else if (c.moment == Moment::IntoReserved)
            sorter.publishing.overPlaceholder = takeName;
        else
            sorter.beforePlacing = takeName;
        const SendOutcome sent = sorter.send({1, 3, pics, "cat"}, source, [&] { return c.move; });
        EXPECT_TRUE(raced);
        EXPECT_EQ(sent.result, c.move ? SendResult::Moved : SendResult::Copied);
        EXPECT_EQ(read(pics + "cat001.JPG"), "theirs");
        EXPECT_EQ(read(pics + "cat002.JPG"), "dog");
        EXPECT_EQ(QFileInfo::exists(source), !c.move);
        EXPECT_EQ(QDir(pics).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                  (QStringList{"cat001.JPG", "cat002.JPG"}))
            << "nothing of ours is left behind";
    }
}

QStringList gLogged;

void keepFileLines(QtMsgType, const QMessageLogContext& context, const QString& message) {
    if (context.category && QByteArray(context.category) == "quillo.files")
        gLogged << message;
}

// Without a no-replace rename, a move within the card that is known to be one (a batch, an
// undo, a redo) is still one rename over a reserved name, not a copy of the picture and the
// removal of its source.
TEST_F(CardTest, AKnownMoveWithinTheCardIsOneRename) {
    const QString source = card.at("src/dog.jpg");
    write(source, "dog");
    ASSERT_TRUE(QDir().mkpath(card.at("pics")));
    QLoggingCategory::setFilterRules(QStringLiteral("quillo.files.debug=true"));
    gLogged.clear();
    const QtMessageHandler previous = qInstallMessageHandler(keepFileLines);
    const platform::FileResult moved = platform::MoveFileNoReplace(source, card.at("pics/cat001.JPG"));
    qInstallMessageHandler(previous);
    QLoggingCategory::setFilterRules({});
    EXPECT_EQ(moved, platform::FileResult::Done);
    EXPECT_EQ(read(card.at("pics/cat001.JPG")), "dog");
    EXPECT_FALSE(QFileInfo::exists(source));
    EXPECT_EQ(gLogged, QStringList{QStringLiteral("rename \"%1\" to \"%2\" over a reserved name")
                                       .arg(source, card.at("pics/cat001.JPG"))});

    // The name taken at the last moment stays theirs, and the picture stays where it was.
    for (const auto& [name, moment] :
         {std::pair("taken as it is reserved", &platform::PublishOptions::beforePublish),
          std::pair("written into once reserved", &platform::PublishOptions::overPlaceholder)}) {
        SCOPED_TRACE(name);
        const QString photo = card.at("src/photo.jpg"), target = card.at("pics/cat002.JPG");
        write(photo, "photo");
        platform::PublishOptions take;
        take.*moment = [&](const QString& at) { write(at, "theirs"); };
        EXPECT_EQ(platform::MoveFileNoReplace(photo, target, {}, take), platform::FileResult::NameTaken);
        EXPECT_EQ(read(target), "theirs");
        EXPECT_EQ(read(photo), "photo");
        QFile::remove(target);
    }
}

// Records a send as the main window does: the file before, and as placed.
std::int64_t record(journal::Journal& history, journal::OpKind kind, const FileIdentity& original,
                    const SendOutcome& sent) {
    journal::Operation op;
    op.kind = kind;
    op.source = sent.files.first().source;
    op.target = sent.files.first().target;
    op.original = original;
    op.placed = sent.files.first().identity;
    journal::Naming naming;
    naming.folder = QFileInfo(op.target).absolutePath() + '/';
    naming.prefix = "cat";
    naming.width = 3;
    return history.record({op}, naming);
}

// A card taken out and put back has another device number and numbers every file anew; the
// copy onto it has its time in 2 s steps. Undo and redo still know the files they placed.
TEST_F(CardTest, UndoAndRedoAfterTheCardWasPutBackIn) {
    journal::Journal history(local.folder("config"));
    Sorter sorter([](const QString&) { return true; });
    const QString pics = card.at("pics/");
    ASSERT_TRUE(QDir().mkpath(pics));

    const QString onCard = card.at("src/dog.jpg");
    write(onCard, "dog");
    const FileIdentity dogBefore = *platform::identityOfName(onCard);
    const SendOutcome moved = sorter.send({1, 3, pics, "cat"}, onCard, [] { return true; });
    ASSERT_EQ(moved.result, SendResult::Moved);
    record(history, journal::OpKind::Move, dogBefore, moved);

    const QString onDisk = local.file("cat.jpg", "cat");
    test::setModificationTime(onDisk, 1222222223, 500'000'000);
    const FileIdentity catBefore = *platform::identityOfName(onDisk);
    const SendOutcome copied = sorter.send({1, 3, pics, "cat"}, onDisk, [] { return false; });
    ASSERT_EQ(copied.result, SendResult::Copied);
    record(history, journal::OpKind::Copy, catBefore, copied);

    ASSERT_TRUE(card.remount()) << card.skipReason().toStdString();
    journal::UndoEngine engine(history);
    const journal::UndoOutcome copyUndone = engine.undoLast();
    EXPECT_TRUE(copyUndone.done) << copyUndone.message.toStdString();
    EXPECT_FALSE(QFileInfo::exists(pics + "cat002.JPG"));
    EXPECT_EQ(read(onDisk), "cat");
    const journal::UndoOutcome moveUndone = engine.undoLast();
    EXPECT_TRUE(moveUndone.done) << moveUndone.message.toStdString();
    EXPECT_EQ(read(onCard), "dog");
    EXPECT_FALSE(QFileInfo::exists(pics + "cat001.JPG"));

    ASSERT_TRUE(card.remount()) << card.skipReason().toStdString();
    const journal::UndoOutcome redone = engine.redoLast();
    EXPECT_TRUE(redone.done) << redone.message.toStdString();
    EXPECT_EQ(read(pics + "cat001.JPG"), "dog");
    EXPECT_FALSE(QFileInfo::exists(onCard));
}

} // namespace
} // namespace quillo
