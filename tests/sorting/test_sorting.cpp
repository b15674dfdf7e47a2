#include "app/sorting.h"

#include "platform/filesvc.h"
#include "tests/filesvc/faults.h"
#include "tests/support/printers.h"
#include "tests/support/sandbox.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QFileInfo>

#include <random>

#include <sys/stat.h>
#include <unistd.h>

namespace quillo {
namespace {

using test::Sandbox;

// Zeros go in front of the whole text, sign included: -5 at width 4 becomes 00-5. A number longer
// than the width is left whole, and 4294967296 shows that values beyond 32 bits survive, with two
// zeros added to its ten digits to reach width 12.
TEST(ZeroPad, PadsToTheWidthAndNeverCuts) {
    struct Case {
        qint64 number;
        int width;
        const char* expected;
    } cases[] = {
        {7, 0, "7"},  {7, 1, "7"},    {7, 3, "007"},   {12345, 4, "12345"},
        {0, 2, "00"}, {3, 4, "0003"}, {-5, 4, "00-5"}, {4294967296, 12, "004294967296"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(QStringLiteral("%1 width %2").arg(c.number).arg(c.width).toStdString());
        EXPECT_EQ(ZeroPad(c.number, c.width), QString::fromLatin1(c.expected));
    }
    // The width is capped, so one digit at a width of a billion gives 4096 characters instead of a
    // gigabyte-sized string.
    EXPECT_EQ(ZeroPad(1, 1'000'000'000).size(), 4096) << "a silly stored width stays affordable";
}

TEST(TargetExtension, FromTheFileNameUpperCased) {
    // Only a dot in the last path component counts, so the folder my.album adds no extension. JPEG
    // in any case becomes .JPG, but .jpeg2 is merely upper-cased. A name that ends in a dot keeps
    // the bare dot.
    struct Case {
        const char* source;
        const char* expected;
    } cases[] = {
        {"/p/photo.jpeg", ".JPG"},
        {"/p/scan.Bmp", ".BMP"},
        {"/p/noext", ""},
        {"/p/my.album/noext", ""},
        {"/p/anim.tar.gif", ".GIF"},
        {"/p/x.JPEG", ".JPG"},
        {"/p/x.jpg", ".JPG"},
        {"/p/x.jpeg2", ".JPEG2"},
        {"relative.Gif", ".GIF"},
        {"", ""},
        {"/p/trailing.", "."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.source);
        EXPECT_EQ(TargetExtension(QString::fromUtf8(c.source)), QString::fromUtf8(c.expected));
    }
}

TEST(CandidateName, PlainConcatenation) {
    // The parts are joined as they are given. A folder without its final slash runs into the
    // prefix, as in /picscat001.JPG, so callers have to pass the folder through JoinableFolder()
    // first.
    struct Case {
        const char* folder;
        const char* prefix;
        qint64 number;
        int width;
        const char* extension;
        const char* expected;
    } cases[] = {
        {"/pics/", "cat", 3, 3, ".JPG", "/pics/cat003.JPG"},
        {"/pics", "cat", 1, 3, ".JPG", "/picscat001.JPG"},
        {"/pics/", "", 7, 0, ".BMP", "/pics/7.BMP"},
        {"/pics/", "sub/cat", 12345, 4, "", "/pics/sub/cat12345"},
        {"", "", 1, 4, "", "0001"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected);
        EXPECT_EQ(CandidateName(c.folder, c.prefix, c.number, c.width, c.extension), QString(c.expected));
    }
    EXPECT_EQ(FolderPromptText("/pics/"), QString("The folder /pics/ don't exit.\r\nMake it ?"));
}

// The message of what body throws; empty when it throws nothing.
QString failureOf(const std::function<void()>& body) {
    // Only exceptions derived from std::exception are turned into text. Comparing the result with
    // a full message therefore also proves that something was thrown.
    try {
        body();
    } catch (const std::exception& e) {
        return QString::fromStdString(e.what());
    }
    return {};
}

// A sandbox with a source folder and a destination folder, and a sorter whose prompts and
// move/copy answers the test sets.
class SorterTest : public ::testing::Test {
protected:
    Sandbox box;
    QStringList prompts;
    bool makeFolder = true;
    bool moveAnswer = true;
    int isMoveCalls = 0;
    // The prompt callback reads makeFolder when it is called and not when the sorter is built, so
    // a test can change the user's answer between two sends. It also records the folder, which
    // lets tests count the questions.
    Sorter sorter{[this](const QString& folder) {
        prompts << folder;
        return makeFolder;
    }};

    // The fields of a destination are start number, width, folder and prefix, in that order. The
    // defaults lead to pics/cat001 with the extension of the sent file.
    Destination pics(const char* prefix = "cat", int width = 3, int start = 1) {
        return {start, width, box.at("pics/"), prefix};
    }
    // Each call is counted, because when and how often the sorter asks is part of what is tested:
    // not before a file is in place, and once for a whole batch.
    Sorter::IsMove isMove() {
        return [this] {
            ++isMoveCalls;
            return moveAnswer;
        };
    }
    SendResult send(const QString& source, const Destination& destination) {
        return sorter.send(destination, source, isMove()).result;
    }
};

TEST_F(SorterTest, FreeNameSearch) {
    struct Case {
        const char* name;
        std::function<void(Sandbox&)> existing;
        int width, start;
        const char* expected;
    } cases[] = {
        {"next after two", [](Sandbox& b) { b.file("pics/cat001.JPG"), b.file("pics/cat002.JPG"); }, 3, 1,
         "cat003.JPG"},
        {"gap is filled", [](Sandbox& b) { b.file("pics/cat002.JPG"); }, 3, 1, "cat001.JPG"},
        {"folder takes a name", [](Sandbox& b) { b.folder("pics/cat001.JPG"); }, 3, 1, "cat002.JPG"},
        {"dangling link takes a name",
         [](Sandbox& b) { ::symlink("x", QFile::encodeName(b.at("pics/cat001.JPG")).constData()); }, 3, 1,
         "cat002.JPG"},
        {"other case of the prefix is another base name", [](Sandbox& b) { b.file("pics/Cat001.JPG"); }, 3, 1,
         "cat001.JPG"},
        // A number is taken by its base name (up to the first dot), whatever follows.
        {"other extension takes the number", [](Sandbox& b) { b.file("pics/cat001.GIF"); }, 3, 1,
         "cat002.JPG"},
        {"other case of the extension takes the number", [](Sandbox& b) { b.file("pics/cat001.jpg"); }, 3, 1,
         "cat002.JPG"},
        {"a sidecar, a double extension, no extension take their numbers",
         [](Sandbox& b) { b.file("pics/cat001.xmp"), b.file("pics/cat002.CR2.XMP"), b.file("pics/cat003"); },
         3, 1, "cat004.JPG"},
        {"a longer base name is another one", [](Sandbox& b) { b.file("pics/cat001a.JPG"); }, 3, 1,
         "cat001.JPG"},
        {"more zeros than the width is another name",
         [](Sandbox& b) { b.file("pics/cat0001.JPG"), b.file("pics/cat01.JPG"); }, 3, 1, "cat001.JPG"},
        {"wider numbers count", [](Sandbox& b) { b.file("pics/cat1000.JPG"), b.file("pics/cat01001.JPG"); },
         3, 1000, "cat1001.JPG"},
        {"prefix must match exactly",
         [](Sandbox& b) { b.file("pics/Cat001.JPG"), b.file("pics/xcat001.JPG"); }, 3, 1, "cat001.JPG"},
        {"a backup of a numbered name takes the number", [](Sandbox& b) { b.file("pics/cat001.JPG.bak"); }, 3,
         1, "cat002.JPG"},
        {"width 0 start 7", [](Sandbox&) {}, 0, 7, "cat7.JPG"},
        {"wider than width", [](Sandbox&) {}, 4, 12345, "cat12345.JPG"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Sandbox world;
        world.folder("pics");
        c.existing(world);
        const QString source = world.file("src/dog.jpg", "dog");
        Sorter fresh([](const QString&) { return false; });
        ASSERT_EQ(
            fresh.send({c.start, c.width, world.at("pics/"), "cat"}, source, [] { return true; }).result,
            SendResult::Moved);
        EXPECT_EQ(fresh.lastTarget(), world.at(QStringLiteral("pics/") + c.expected));
        EXPECT_EQ(world.read(QStringLiteral("pics/") + c.expected), "dog");
    }
    // A prefix that holds a folder: the plain search, by base name too.
    Sandbox world;
    world.file("pics/sub/cat001.DNG");
    Sorter fresh([](const QString&) { return false; });
    fresh.send({1, 3, world.at("pics/"), "sub/cat"}, world.file("src/dog.jpg", "dog"), [] { return true; });
    EXPECT_EQ(fresh.lastTarget(), world.at("pics/sub/cat002.JPG"));
}

TEST_F(SorterTest, MoveAndCopyAskOnlyOnceTheFileIsInPlace) {
    box.folder("pics");
    const QString source = box.file("src/dog.jpeg", "dog");
    test::setModificationTime(source, 1111111111, 0);
    bool inPlace = false;
    // This stands in for the question whether to move. It looks at the target while the send is
    // still running and answers no, which makes the send a copy.
    auto check = [&] {
        inPlace = box.read("pics/cat001.JPG") == "dog";
        return false;
    };
    ASSERT_EQ(sorter.send(pics(), source, check).result, SendResult::Copied);
    EXPECT_TRUE(inPlace);
    EXPECT_EQ(box.read("src/dog.jpeg"), "dog");
    // Within one file system a file is placed as a second name for the same data. A copy must not
    // stay that way, or a later edit of one file would change the other.
    EXPECT_FALSE(platform::SameFile(source, box.at("pics/cat001.JPG"))) << "a copy has data of its own";
    EXPECT_EQ(test::modificationTime(box.at("pics/cat001.JPG")).tv_sec, 1111111111);

    // The same source is sent again, now as a move. cat001.JPG is held by the copy, so the file
    // goes to cat002.JPG and its old name disappears.
    ASSERT_EQ(send(source, pics()), SendResult::Moved);
    EXPECT_FALSE(platform::NameTaken(source));
    EXPECT_EQ(box.read("pics/cat002.JPG"), "dog");
    EXPECT_EQ(box.entries("pics"), (QStringList{"cat001.JPG", "cat002.JPG"}));
    EXPECT_TRUE(test::leftovers(box.at("pics")).isEmpty());
}

// The store cannot say whether it is a move: the action stops, and the file placed for it goes.
TEST_F(SorterTest, FailingToReadTheActionChangesNothing) {
    box.folder("pics");
    const QString source = box.file("src/dog.jpg", "dog");
    // When there is no second file system, the loop goes through the same folder twice and the
    // checks hold as before.
    const auto other = test::otherFilesystemDir(box.path());
    for (const QString& folder : {box.at("pics/"), other ? other->path() + "/" : box.at("pics/")}) {
        SCOPED_TRACE(folder.toStdString());
        EXPECT_THROW(
            sorter.send({1, 3, folder, "cat"}, source, []() -> bool { throw std::runtime_error("store"); }),
            std::runtime_error);
        // Hidden entries are listed too, so a temporary file left behind by the failed send would
        // show up here.
        EXPECT_EQ(QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                  QStringList());
        EXPECT_EQ(box.read("src/dog.jpg"), "dog");
    }
}

TEST_F(SorterTest, MissingFolderIsMadeOnlyWhenTheUserSaysYes) {
    const QString source = box.file("src/dog.jpg", "dog");
    makeFolder = false;
    EXPECT_EQ(send(source, pics()), SendResult::NotSent);
    EXPECT_EQ(prompts, QStringList{box.at("pics/")});
    EXPECT_FALSE(platform::NameTaken(box.at("pics")));

    makeFolder = true;
    EXPECT_EQ(send(source, pics()), SendResult::Moved);
    EXPECT_EQ(box.read("pics/cat001.JPG"), "dog");

    // Only the last level is made: a missing parent stops the action, and the user is told why.
    prompts.clear();
    const QString other = box.file("src/cat.jpg", "cat");
    EXPECT_EQ(failureOf([&] {
                  send(other, {1, 3, box.at("a/b/"), "x"});
              }),
              "Cannot make the folder " + box.at("a/b/") + ": No such file or directory");
    // The question is put once and answered yes; only then does making the folder fail, because
    // its parent is missing. The sorter does not build the parent by itself.
    EXPECT_EQ(prompts.size(), 1);
    EXPECT_FALSE(platform::NameTaken(box.at("a")));
    EXPECT_EQ(box.read("src/cat.jpg"), "cat");
    // The single call belongs to the send that succeeded. Neither the refused folder nor the one
    // that could not be made got as far as the question.
    EXPECT_EQ(isMoveCalls, 1);
}

TEST_F(SorterTest, NothingToSendSendsNothing) {
    box.folder("pics");
    // The folder is dealt with before the source is looked at. With no file selected and a missing
    // folder the user is still asked about the folder, as the second case expects.
    struct Case {
        const char* name;
        QString source;
        Destination destination;
        QStringList expectedPrompts;
    } cases[] = {
        {"nothing selected", QString(), pics(), {}},
        {"nothing selected, folder missing", QString(), {1, 3, box.at("new/"), "cat"}, {box.at("new/")}},
    };
    makeFolder = false;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        prompts.clear();
        EXPECT_EQ(send(c.source, c.destination), SendResult::NotSent);
        EXPECT_EQ(prompts, c.expectedPrompts);
    }
    EXPECT_EQ(isMoveCalls, 0);
    EXPECT_TRUE(box.entries("pics").isEmpty());
}

// Every failure says which file or folder and why (the system's reason), and changes nothing.
TEST_F(SorterTest, FailuresNameTheFileAndTheReason) {
    box.folder("pics");
    const QString dog = box.file("src/dog.jpg", "dog");
    // A prefix may contain a slash, and sub/cat then points into a sub-folder. The question about
    // a missing folder covers only the destination folder, so a missing sub-folder surfaces as a
    // write error. A plain file in the folder's place lets the question be answered yes and then
    // fails when the folder is made.
    struct Case {
        const char* name;
        QString source;
        Destination destination;
        QString expected;
    } cases[] = {
        {"source deleted after it was listed", box.at("src/deleted-after-listing.jpg"), pics(),
         "Cannot read " + box.at("src/deleted-after-listing.jpg") + ": No such file or directory"},
        {"prefix names a missing sub-folder", dog, pics("sub/cat"),
         "Cannot write " + box.at("pics/sub/cat001.JPG") + ": No such file or directory"},
        {"the folder is a file",
         dog,
         {1, 3, box.file("plain.txt") + "/", "cat"},
         "Cannot make the folder " + box.at("plain.txt/") + ": File exists"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(failureOf([&] { send(c.source, c.destination); }), c.expected);
    }
    EXPECT_EQ(isMoveCalls, 0);
    EXPECT_TRUE(box.entries("pics").isEmpty());
    EXPECT_EQ(box.read("src/dog.jpg"), "dog");

    // Names that look free but are refused every time: the search gives up and says so.
    Sorter refusing([](const QString&) { return true; }, nullptr);
    int refusals = 0;
    refusing.beforePlacing = [&](const QString& target) {
        // The hook puts a file at each name just before the sorter uses it, so every candidate
        // turns out to be taken. The sandbox wants relative names, hence the cut after its path
        // and one slash.
        ++refusals, box.file(target.mid(box.path().size() + 1));
    };
    // After 10000 refusals the search ends with an error. Without a limit this hook would keep it
    // running for ever.
    EXPECT_EQ(failureOf([&] { refusing.send(pics(), dog, isMove()); }),
              "No free name found in " + box.at("pics/") + ": 10000 names that looked free were refused.");
    EXPECT_EQ(refusals, 10000);
    EXPECT_EQ(box.read("src/dog.jpg"), "dog");
    EXPECT_TRUE(test::leftovers(box.at("pics")).isEmpty());
}

// The destination dialog may store a folder without its final "/": the file still goes inside.
TEST_F(SorterTest, FolderTextWithoutSlashIsJoinedWithOne) {
    box.folder("pics");
    const QString source = box.file("src/dog.jpg", "dog");
    ASSERT_EQ(send(source, {1, 3, box.at("pics"), "cat"}), SendResult::Moved);
    EXPECT_EQ(box.read("pics/cat001.JPG"), "dog");
    EXPECT_FALSE(box.exists("picscat001.JPG"));
    EXPECT_EQ(JoinableFolder("/pics"), "/pics/");
    EXPECT_EQ(JoinableFolder("/pics/"), "/pics/");
    // Empty text stays empty. Adding a slash would turn a missing folder into the root of the file
    // system.
    EXPECT_EQ(JoinableFolder(""), "");
}

TEST_F(SorterTest, NameTakenAfterTheSearchIsNeverReplaced) {
    box.folder("pics");
    for (bool move : {true, false}) {
        SCOPED_TRACE(move ? "move" : "copy");
        Sandbox world;
        world.folder("pics");
        const QString source = world.file("dog.jpg", "dog");
        Sorter racing([](const QString&) { return true; });
        int races = 0;
        // The counter lets the other program win twice. Numbers 1 and 2 are lost to it, and the
        // third attempt gets cat003.JPG. Placing must fail on an existing name for this to work; a
        // plain rename would overwrite the other file.
        racing.beforePlacing = [&](const QString& target) {
            if (races++ < 2)
                world.file(QFileInfo(target).fileName().prepend("pics/"), "theirs");
        };
        ASSERT_EQ(racing.send({1, 3, world.at("pics/"), "cat"}, source, [&] { return move; }).result,
                  move ? SendResult::Moved : SendResult::Copied);
        EXPECT_EQ(world.read("pics/cat001.JPG"), "theirs");
        EXPECT_EQ(world.read("pics/cat002.JPG"), "theirs");
        EXPECT_EQ(world.read("pics/cat003.JPG"), "dog");
        EXPECT_EQ(racing.lastTarget(), world.at("pics/cat003.JPG"));
    }
}

TEST_F(SorterTest, AcrossFileSystems) {
    const auto other = test::otherFilesystemDir(box.path());
    if (!other)
        GTEST_SKIP() << "no second file system (/dev/shm) here";
    const QString source = box.file("dog.jpg", "dog");
    test::setModificationTime(source, 1222222222, 0);
    const Destination there{1, 3, other->path() + "/", "cat"};
    // The copy comes first and takes number 1, which leaves the source for the move that follows
    // as number 2. Both must carry the modification time of the source, although the data was
    // written anew.
    moveAnswer = false;
    ASSERT_EQ(send(source, there), SendResult::Copied);
    moveAnswer = true;
    ASSERT_EQ(send(source, there), SendResult::Moved);
    EXPECT_FALSE(platform::NameTaken(source));
    for (const char* name : {"/cat001.JPG", "/cat002.JPG"}) {
        SCOPED_TRACE(name);
        QFile f(other->path() + name);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        EXPECT_EQ(f.readAll(), "dog");
        EXPECT_EQ(test::modificationTime(f.fileName()).tv_sec, 1222222222);
    }

    // A batch knows it moves after the first file: the others go by the move of the file services.
    QStringList sources;
    // Each file holds its own name as content. Finding c.jpg inside b003.JPG later proves that the
    // files were numbered in the order of the list.
    for (const char* name : {"a.jpg", "b.jpg", "c.jpg"})
        sources << box.file(QStringLiteral("batch/") + name, name);
    EXPECT_EQ(sorter.sendAll(sources, {1, 3, other->path() + "/", "b"}, isMove(), {}).sent, 3);
    EXPECT_TRUE(box.entries("batch").isEmpty());
    QFile last(other->path() + "/b003.JPG");
    ASSERT_TRUE(last.open(QIODevice::ReadOnly));
    EXPECT_EQ(last.readAll(), "c.jpg");
    EXPECT_TRUE(test::leftovers(other->path()).isEmpty());
}

// The disk fills up in the middle of the copy: no file under the target name, no temporary
// file, the source untouched, and a message with the system's reason.
TEST_F(SorterTest, WriteFailingMidCopyLosesNothing) {
    // At 512 KiB the content is eight times the limit of 64 KiB set below, so the write breaks off
    // part-way and not at the first byte or the last.
    const QByteArray content(512 * 1024, 'x');
    const QString source = box.file("src/dog.jpg", content);
    box.folder("pics");
    const auto other = test::otherFilesystemDir(box.path());
    struct Case {
        const char* name;
        QString folder;
        bool move;
    };
    // A move is tried only across file systems. Inside one, a move needs just a new name, writes
    // no content and would never reach the limit.
    std::vector<Case> cases = {{"copy", box.at("pics/"), false}};
    if (other)
        cases.push_back({"move across file systems", other->path() + "/", true});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The size limit applies to a whole process, so it is set in a child and cannot disturb
        // later tests. The child reports through the number it returns, and the parent looks at
        // the files afterwards.
        const int result = test::inChild([&] {
            test::limitFileSize(64 * 1024);
            const QString message = failureOf([&] {
                sorter.send({1, 3, c.folder, "cat"}, source, [&] { return c.move; });
            });
            return message == "Cannot write " + c.folder + "cat001.JPG: File too large" ? 0 : 1;
        });
        EXPECT_EQ(result, 0);
        EXPECT_FALSE(platform::NameTaken(c.folder + "cat001.JPG"));
        EXPECT_TRUE(test::leftovers(c.folder).isEmpty());
        EXPECT_EQ(box.read("src/dog.jpg"), content);
    }
}

TEST_F(SorterTest, PermissionsRefused) {
    const QString source = box.file("src/dog.jpg", "dog");
    const QString locked = box.file("src/locked.jpg", "locked");
    box.folder("pics");
    box.folder("readonly");
    box.folder("ro-src");
    const QString stuck = box.file("ro-src/stuck.jpg", "stuck");
    auto mode = [&](const char* relative, mode_t m) {
        ::chmod(QFile::encodeName(box.at(relative)).constData(), m);
    };
    // The folders are opened up because the child gives up root's rights and must still be able to
    // reach and read the files by their full paths.
    mode("", 0755);
    mode("src", 0777);
    mode("src/dog.jpg", 0666);
    mode("src/locked.jpg", 0);
    mode("pics", 0777);
    mode("readonly", 0555);
    if (::geteuid() == 0)
        ::chown(QFile::encodeName(stuck).constData(), 65534, 65534);
    // This comes after stuck.jpg has been created. Removing a name needs write permission on its
    // folder, not on the file, so from here on the file can be read but not moved away.
    mode("ro-src", 0555);
    const auto other = test::otherFilesystemDir(box.path());
    const QString elsewhere = other ? other->path() : QString();
    if (other)
        ::chmod(QFile::encodeName(elsewhere).constData(), 0777);
    const int result = test::inChild([&] {
        if (!test::dropRootRights())
            return 100;
        Sorter s([](const QString&) { return true; });
        // Each check that fails sets a bit of its own, so the number alone tells which ones went
        // wrong. All six together give 63, which cannot be mistaken for the 100 that means root's
        // rights could not be dropped.
        int code = 0;
        int asked = 0;
        // The comma expression counts the question and then answers that it is a move.
        auto moves = [&] { return ++asked, true; };
        if (failureOf([&] {
                s.send({1, 3, box.at("readonly/"), "cat"}, source, moves);
            }) != "Cannot write " + box.at("readonly/cat001.JPG") + ": Permission denied")
            code |= 1;
        if (failureOf([&] {
                s.send({1, 3, box.at("pics/"), "cat"}, locked, [] { return false; });
            }) != "Cannot read " + locked + ": Permission denied")
            code |= 2;
        // The source cannot go: the move is refused before anything is copied, on one file
        // system or onto another, and the user is told; a copy of it is fine.
        const QString refused =
            "Cannot move " + stuck +
            ": its folder does not let it be removed (Permission denied). Nothing was copied.";
        if (failureOf([&] { s.send({1, 3, box.at("pics/"), "st"}, stuck, moves); }) != refused)
            code |= 4;
        if (!elsewhere.isEmpty() && failureOf([&] {
                                        s.send({1, 3, elsewhere + "/", "st"}, stuck, moves);
                                    }) != refused)
            code |= 8;
        if (s.send({1, 3, box.at("pics/"), "copy"}, stuck, [] { return false; }).result != SendResult::Copied)
            code |= 16;
        // Only the refused moves of stuck.jpg count here, one into pics and one more when there is
        // a second file system. The send into the read-only folder fails while placing and never
        // asks.
        if (asked != (elsewhere.isEmpty() ? 1 : 2))
            code |= 32;
        return code;
    });
    // The rights are given back before the checks and also before a skip, so that the parent can
    // read the files and the sandbox can be removed.
    mode("ro-src", 0755);
    mode("src/locked.jpg", 0644);
    if (result == 100)
        GTEST_SKIP() << "cannot give up root's rights here";
    EXPECT_EQ(result, 0);
    EXPECT_TRUE(box.entries("readonly").isEmpty());
    // The sends with the prefixes cat and st have left nothing in pics; the allowed copy is the
    // only entry.
    EXPECT_EQ(box.entries("pics"), QStringList{"copy001.JPG"});
    EXPECT_EQ(box.read("src/dog.jpg"), "dog");
    EXPECT_EQ(box.read("src/locked.jpg"), "locked");
    EXPECT_EQ(box.read("ro-src/stuck.jpg"), "stuck");
    if (!elsewhere.isEmpty()) {
        EXPECT_TRUE(
            QDir(elsewhere).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot).isEmpty());
    }
}

TEST_F(SorterTest, BatchSendsEveryFileInListOrder) {
    box.file("pics/cat002.JPG", "old");
    QStringList sources;
    for (const char* name : {"a.jpg", "B.jpg", "c.gif", "d.jpeg", "e.jpg"})
        sources << box.file(QStringLiteral("src/") + name, name);
    QList<int> progress;
    const auto result = sorter.sendAll(sources, pics(), isMove(), [&](int done, int total, const QString&) {
        EXPECT_EQ(total, 5);
        progress << done;
        return true;
    });
    EXPECT_EQ(result.sent, 5);
    EXPECT_TRUE(result.moved);
    EXPECT_FALSE(result.cancelled);
    EXPECT_EQ(isMoveCalls, 1) << "asked once, when the first file is in place";
    EXPECT_EQ(progress, (QList<int>{0, 1, 2, 3, 4}));
    EXPECT_EQ(box.read("pics/cat001.JPG"), "a.jpg");
    EXPECT_EQ(box.read("pics/cat002.JPG"), "old");
    EXPECT_EQ(box.read("pics/cat003.JPG"), "B.jpg");
    EXPECT_EQ(box.read("pics/cat004.GIF"), "c.gif") << "one count of numbers for every extension";
    EXPECT_EQ(box.read("pics/cat005.JPG"), "d.jpeg");
    EXPECT_EQ(box.read("pics/cat006.JPG"), "e.jpg");
    EXPECT_TRUE(box.entries("src").isEmpty());
}

TEST_F(SorterTest, BatchOfCopiesThenStopsAndCancels) {
    QStringList sources;
    for (const char* name : {"a.jpg", "b.jpg", "c.jpg"})
        sources << box.file(QStringLiteral("src/") + name, name);
    box.folder("pics");
    moveAnswer = false;
    auto all = sorter.sendAll(sources, pics(), isMove(), {});
    EXPECT_EQ(all.sent, 3);
    EXPECT_FALSE(all.moved);
    EXPECT_EQ(box.entries("pics"), (QStringList{"cat001.JPG", "cat002.JPG", "cat003.JPG"}));
    EXPECT_EQ(box.entries("src").size(), 3);

    // A file that vanished stops the batch there; so does Cancel, after the current file.
    QFile::remove(sources.at(1));
    auto stopped = sorter.sendAll(sources, pics("dog"), isMove(), {});
    EXPECT_EQ(stopped.sent, 1);
    // The answer is true for 0 files done and false for 1, so the batch sends one file and stops
    // before the second, which by then no longer exists.
    auto cancelled = sorter.sendAll(sources, pics("cow"), isMove(),
                                    [](int done, int, const QString&) { return done < 1; });
    EXPECT_EQ(cancelled.sent, 1);
    EXPECT_TRUE(cancelled.cancelled);
    // Three copies named cat, one named dog and one named cow make five. The batch that met the
    // missing file kept what it had sent before and did not go on to c.jpg.
    EXPECT_EQ(box.entries("pics").size(), 5);
}

// The batch remembers the numbers it has seen taken, but a name taken meanwhile still counts.
TEST_F(SorterTest, BatchIntoAFullFolderKeepsCounting) {
    for (int n = 1; n <= 50; ++n)
        box.file(QStringLiteral("pics/cat%1.JPG").arg(n, 3, 10, QLatin1Char('0')), "old");
    QStringList sources;
    for (const char* name : {"a.jpg", "b.jpg", "c.jpg"})
        sources << box.file(QStringLiteral("src/") + name, name);
    // The flag makes the other program strike once only. Numbers 1 to 50 are full, so a.jpg gets
    // 51; b.jpg loses 52 at the last moment and takes 53, and c.jpg carries on with 54.
    bool raced = false;
    sorter.beforePlacing = [&](const QString& target) {
        if (target.endsWith("cat052.JPG") && !std::exchange(raced, true))
            box.file("pics/cat052.JPG", "theirs");
    };
    const auto result = sorter.sendAll(sources, pics(), isMove(), {});
    EXPECT_EQ(result.sent, 3);
    EXPECT_EQ(box.read("pics/cat051.JPG"), "a.jpg");
    EXPECT_EQ(box.read("pics/cat052.JPG"), "theirs");
    EXPECT_EQ(box.read("pics/cat053.JPG"), "b.jpg");
    EXPECT_EQ(box.read("pics/cat054.JPG"), "c.jpg");
}

} // namespace
} // namespace quillo

namespace quillo {
namespace {

// This takes a full path, for folders outside the sandbox. A file that cannot be opened gives the
// same empty result as an empty one, so it is compared only with content that is not empty.
QByteArray contentOf(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// What another program does to a file while Quillo moves it: an editor saves a new version
// (a new file renamed over the name).
void saveOver(const QString& path, const QByteArray& content) {
    // The new file is written next to the old one, so that the rename stays within one file system
    // and replaces the name in a single step. Afterwards the path leads to a different file, not
    // to the old one with changed content.
    QFile f(path + ".new");
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(content);
    f.close();
    ASSERT_EQ(::rename(QFile::encodeName(f.fileName()).constData(), QFile::encodeName(path).constData()), 0);
}

// The name is read back as a move only once the file is in place; an editor that saved a new
// version meanwhile keeps it: both stay, and the user is told.
TEST_F(SorterTest, MoveKeepsASourceThatChangedMeanwhile) {
    const auto other = test::otherFilesystemDir(box.path());
    QStringList folders{box.folder("pics") + "/"};
    if (other)
        folders << other->path() + "/";
    for (const QString& folder : folders) {
        SCOPED_TRACE(folder.toStdString());
        const QString source = box.file("src/dog.jpg", "old version");
        const SendOutcome outcome = sorter.send({1, 3, folder, "cat"}, source, [&] {
            saveOver(source, "new version");
            return true;
        });
        EXPECT_EQ(outcome.result, SendResult::SourceKept);
        ASSERT_EQ(outcome.files.size(), 1);
        EXPECT_FALSE(outcome.files.first().moved);
        EXPECT_EQ(failureOf([&] { outcome.raiseFailure(); }),
                  "The file " + source + " changed while it was moved: it stays where it was, and the copy " +
                      folder + "cat001.JPG is kept beside it.");
        EXPECT_EQ(box.read("src/dog.jpg"), "new version");
        EXPECT_EQ(contentOf(folder + "cat001.JPG"), "old version");
        QFile::remove(source);
    }

    // In a batch onto another file system (the move known after the first file), the file
    // changed while it is copied stops the batch there.
    if (!other)
        return;
    QStringList sources;
    for (const char* name : {"a.jpg", "b.jpg", "c.jpg"})
        sources << box.file(QStringLiteral("batch/") + name, name);
    sorter.publishing.beforePublish = [&](const QString& target) {
        if (target.endsWith("b002.JPG"))
            saveOver(sources.at(1), "b, new");
    };
    const auto result = sorter.sendAll(sources, {1, 3, other->path() + "/", "b"}, isMove(), {});
    sorter.publishing = {};
    EXPECT_EQ(result.sent, 1);
    ASSERT_TRUE(result.failure);
    EXPECT_EQ(result.outcomes.size(), 2);
    EXPECT_EQ(box.entries("batch"), (QStringList{"b.jpg", "c.jpg"}));
    EXPECT_EQ(box.read("batch/b.jpg"), "b, new");
    EXPECT_EQ(contentOf(other->path() + "/b002.JPG"), "b.jpg");
}

// What the journal hears: every file placed with its identity, and the hooks around a move by
// copy, which is not atomic.
TEST_F(SorterTest, OutcomeAndHooksSayWhatWasDone) {
    box.folder("pics");
    const QString dog = box.file("src/dog.jpg", "dog");
    SendOutcome moved = sorter.send(pics(), dog, isMove());
    ASSERT_EQ(moved.files.size(), 1);
    EXPECT_EQ(moved.files.first().source, dog);
    EXPECT_EQ(moved.files.first().target, box.at("pics/cat001.JPG"));
    EXPECT_TRUE(moved.files.first().moved);
    EXPECT_EQ(moved.files.first().identity, *platform::identityOfName(box.at("pics/cat001.JPG")));

    const auto other = test::otherFilesystemDir(box.path());
    if (!other)
        GTEST_SKIP() << "no second file system (/dev/shm) here";
    QStringList heard;
    sorter.steps.begin = [&](const QStringList& s, const QStringList& t, bool move) {
        heard << QStringLiteral("begin %1 %2 %3")
                     .arg(QFileInfo(s.first()).fileName(), QFileInfo(t.first()).fileName(),
                          move ? "move" : "not known");
    };
    sorter.steps.moving = [&] { heard << "moving"; };
    sorter.steps.abandon = [&] { heard << "abandon"; };
    const Destination there{1, 3, other->path() + "/", "x"};
    const QString cat = box.file("src/cat.jpg", "cat");
    moveAnswer = false;
    const SendOutcome copied = sorter.send(there, cat, isMove());
    ASSERT_EQ(copied.files.size(), 1);
    EXPECT_FALSE(copied.files.first().moved);
    EXPECT_EQ(copied.files.first().identity, *platform::identityOfName(other->path() + "/x001.JPG"));
    moveAnswer = true;
    sorter.send(there, cat, isMove());
    EXPECT_THROW(
        sorter.send(there, box.file("src/cow.jpg"), []() -> bool { throw std::runtime_error("store"); }),
        std::runtime_error);
    // The journal hears of every send before its first file is placed: the copy, the move (told
    // once it is known to be one), and the send whose answer failed (taken back).
    EXPECT_EQ(heard, (QStringList{"begin cat.jpg x001.JPG not known", "begin cat.jpg x002.JPG not known",
                                  "moving", "begin cow.jpg x003.JPG not known", "abandon"}));
    EXPECT_FALSE(platform::NameTaken(other->path() + "/x003.JPG"));

    // A batch: one outcome per file, the hooks around each copy.
    heard.clear();
    const QStringList sources{box.file("b/1.jpg"), box.file("b/2.jpg")};
    const auto batch = sorter.sendAll(sources, there, isMove(), {});
    ASSERT_EQ(batch.outcomes.size(), 2);
    EXPECT_EQ(batch.outcomes.at(1).files.first().target, other->path() + "/x004.JPG");
    EXPECT_TRUE(batch.outcomes.at(1).files.first().moved);
    // The first file's answer is read once it is in place; the next is known to be a move.
    EXPECT_EQ(heard, (QStringList{"begin 1.jpg x003.JPG not known", "moving", "begin 2.jpg x004.JPG move"}));
}

// Another program puts a file of its own at the new name (a rename over it) once the file is
// placed and before its source goes: the source stays, and so does the other program's file,
// also when the send then fails and takes back what it placed. Within one file system the file
// is placed as a second name, across file systems as a copy.
TEST_F(SorterTest, ATargetReplacedBeforeTheSourceGoesKeepsTheSource) {
    const auto other = test::otherFilesystemDir(box.path());
    struct Case {
        const char* name;
        QString folder;
    };
    std::vector<Case> cases{{"one file system", box.at("pics/")}};
    if (other)
        cases.push_back({"across file systems", other->path() + "/"});
    std::vector<std::pair<Case, bool>> runs; // and whether the answer fails
    // Each folder is tried with an answer that succeeds and again with one that throws. The first
    // checks that the source is not removed, the second that taking back the placed file does not
    // delete somebody else's.
    for (const bool fails : {false, true})
        for (const Case& c : cases)
            runs.push_back({c, fails});
    for (const auto& [c, answerFails] : runs) {
        SCOPED_TRACE(c.name + std::string(answerFails ? ", the answer fails" : ""));
        const QString source = box.file("src/dog.jpg", "the only dog");
        const QString target = c.folder + "cat001.JPG";
        const QString theirs = c.folder + "theirs.jpg";
        QDir().mkpath(c.folder);
        QFile file(theirs);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly) && file.write("another program's") > 0);
        file.close();
        SendOutcome sent;
        // The rename puts the other program's file over the placed one in a single step. The name
        // is still taken, but by a different file, so a check of the name alone would not notice
        // the change.
        const auto replaceThenMove = [&] {
            EXPECT_TRUE(platform::NameTaken(target));
            EXPECT_EQ(::rename(QFile::encodeName(theirs).constData(), QFile::encodeName(target).constData()),
                      0);
            if (answerFails)
                throw std::runtime_error("store");
            return true;
        };
        // In the failing rounds the exception is expected and dropped. The files are checked in
        // either case, and sent keeps its initial value when nothing was returned.
        try {
            sent = sorter.send({1, 3, c.folder, "cat"}, source, replaceThenMove);
        } catch (const std::exception&) {
        }
        EXPECT_EQ(box.read("src/dog.jpg"), "the only dog");
        QFile target_(target);
        ASSERT_TRUE(target_.open(QIODevice::ReadOnly));
        EXPECT_EQ(target_.readAll(), "another program's");
        EXPECT_NE(sent.result, SendResult::Moved);
        // The name has to be free again, or the next round would get cat002.JPG and its own target
        // would be missing.
        QFile::remove(target);
    }
}

// The batch asks first, naming what it will do: the names are those the files then get.
TEST_F(SorterTest, BatchQuestionPredictsTheNames) {
    box.file("pics/cat002.JPG", "old");
    QStringList sources;
    for (const char* name : {"a.jpg", "b.jpg", "c.gif"})
        sources << box.file(QStringLiteral("src/") + name, name);
    const QStringList expected{box.at("pics/cat001.JPG"), box.at("pics/cat003.JPG"),
                               box.at("pics/cat004.GIF")};
    EXPECT_EQ(sorter.predictTargets(pics(), sources), expected);
    EXPECT_EQ(box.entries("pics"), QStringList{"cat002.JPG"}) << "nothing changed";

    QList<Sorter::BatchPlan> plans;
    auto declined = sorter.sendAll(sources, pics(), isMove(), {}, [&](const Sorter::BatchPlan& plan) {
        plans << plan;
        return false;
    });
    EXPECT_TRUE(declined.cancelled);
    EXPECT_EQ(declined.sent, 0);
    EXPECT_EQ(box.entries("pics"), QStringList{"cat002.JPG"});
    ASSERT_EQ(plans.size(), 1);
    EXPECT_TRUE(plans.first().move);
    EXPECT_EQ(plans.first().files, 3);
    EXPECT_EQ(plans.first().targets, expected);
    EXPECT_EQ(BatchQuestionText(plans.first(), box.at("pics/")),
              "Move 3 files to " + box.at("pics") + " as cat001.JPG \u2026 cat004.GIF?");

    isMoveCalls = 0;
    auto done = sorter.sendAll(sources, pics(), isMove(), {}, [](const Sorter::BatchPlan&) { return true; });
    EXPECT_EQ(done.sent, 3);
    EXPECT_EQ(isMoveCalls, 1) << "asked once, for the question";
    EXPECT_EQ(box.read("pics/cat003.JPG"), "b.jpg");
    EXPECT_EQ(box.read("pics/cat004.GIF"), "c.gif");
    EXPECT_EQ(BatchQuestionText({false, 1, {box.at("pics/x7.JPG")}}, "/"), "Copy 1 file to / as x7.JPG?");
    // While a filter hides files, the question says which part of the list goes.
    EXPECT_EQ(BatchQuestionText(plans.first(), box.at("pics/"), 40, "★3+"),
              "Move 3 of the 40 files (those shown, ★3+) to " + box.at("pics") +
                  " as cat001.JPG \u2026 cat004.GIF?");
    EXPECT_EQ(BatchQuestionText({false, 1, {box.at("pics/x7.JPG")}}, "/", 9, "Red"),
              "Copy 1 of the 9 files (those shown, Red) to / as x7.JPG?");
}

// The free-name memory spares the search over a full folder, but only while the folder is
// as the last send left it: another program's change is noticed.
TEST(NameMemory, HoldsWhileTheFolderIsUnchanged) {
    Sandbox box;
    for (int n = 1; n <= 200; ++n)
        box.file(QStringLiteral("pics/cat%1.JPG").arg(n, 3, 10, QLatin1Char('0')), "old");
    NameMemory memory;
    Sorter sorter([](const QString&) { return true; }, &memory);
    const Destination pics{1, 3, box.at("pics/"), "cat"};
    auto sendOne = [&](const char* name) {
        return sorter.send(pics, box.file(QStringLiteral("src/") + name, name), [] { return true; })
            .files.first()
            .target.mid(box.at("pics/").size());
    };
    EXPECT_EQ(sendOne("a.jpg"), "cat201.JPG");

    // Another program frees a lower number: the next send takes it, as the plain search does.
    QFile::remove(box.at("pics/cat050.JPG"));
    EXPECT_EQ(sendOne("b.jpg"), "cat050.JPG");
    // Another program takes the next number.
    box.file("pics/cat202.JPG", "theirs");
    EXPECT_EQ(sendOne("c.jpg"), "cat203.JPG");
    EXPECT_EQ(box.read("pics/cat202.JPG"), "theirs");

    // The memory is what spares the search: a hole made behind its back (the folder's time put
    // back as it was) is not seen; a fresh memory sees it.
    const struct timespec before = test::modificationTime(box.at("pics"));
    QFile::remove(box.at("pics/cat010.JPG"));
    test::setModificationTime(box.at("pics"), before.tv_sec, before.tv_nsec);
    EXPECT_EQ(sendOne("d.jpg"), "cat204.JPG");
    memory.clear();
    EXPECT_EQ(sendOne("e.jpg"), "cat010.JPG");
    // One count for every extension: a GIF takes the next number no file holds.
    EXPECT_EQ(sendOne("f.gif"), "cat205.GIF");
}

// Whatever the memory and the look at the folder spare, every send takes the name the plain
// search (a stat per number from Start) finds at that moment, while other programs add and
// remove numbered files between the sends.
TEST(NameMemory, SameNamesAsThePlainSearch) {
    Sandbox box;
    // The seed is fixed, so each run goes through the same sequence of changes and a failure can
    // be repeated.
    std::mt19937 random(12345);
    for (int n = 1; n <= 300; ++n)
        if (random() % 4 != 0)
            box.file(QStringLiteral("pics/cat%1.JPG").arg(n, 3, 10, QLatin1Char('0')), "old");
    box.file("pics/cat0005.JPG"); // not the name of 5 with width 3
    NameMemory memory;
    Sorter sorter([](const QString&) { return true; }, &memory);
    const Destination pics{1, 3, box.at("pics/"), "cat"};
    for (int round = 0; round < 60; ++round) {
        SCOPED_TRACE(round);
        // The range from 1 to 320 reaches past the 300 numbers of the start, so that files also
        // appear ahead of the numbers in use and leave gaps to be found.
        const int number = int(random() % 320) + 1;
        const QString name = CandidateName(box.at("pics/"), "cat", number, 3, ".JPG");
        switch (random() % 3) {
        case 0:
            QFile::remove(name);
            break;
        case 1:
            if (!platform::NameTaken(name))
                box.file(name.mid(box.path().size() + 1), "theirs");
            break;
        default:
            break; // the memory holds
        }
        // This is the yardstick: it tries one number after another with nothing remembered. It
        // runs right before the send, while the folder is in the same state.
        qint64 plain = pics.start;
        while (platform::NameTaken(CandidateName(box.at("pics/"), "cat", plain, 3, ".JPG")))
            ++plain;
        // The source is created anew in each round, because the move before it took the file away.
        const SendOutcome sent = sorter.send(pics, box.file("src/x.jpg"), [] { return true; });
        ASSERT_EQ(sent.files.size(), 1);
        EXPECT_EQ(sent.files.first().target, CandidateName(box.at("pics/"), "cat", plain, 3, ".JPG"));
    }
}

// A file sorted again into the folder it is in frees its number there, and its companions at
// their new names are found when it is sent on.
TEST(NameMemory, SortingWithinOneFolder) {
    Sandbox box;
    for (int n = 1; n <= 5; ++n)
        box.file(QStringLiteral("pics/cat%1.JPG").arg(n, 3, 10, QLatin1Char('0')), "old");
    box.file("pics/cat003.CR2", "raw of 3");
    NameMemory memory;
    Sorter sorter([](const QString&) { return true; }, &memory);
    const Destination pics{1, 3, box.at("pics/"), "cat"};
    auto names = [](const SendOutcome& outcome) {
        QStringList list;
        for (const PlacedFile& file : outcome.files)
            list << QFileInfo(file.target).fileName();
        return list;
    };
    // While a free number is sought the file still holds cat003.JPG, and 1 to 5 are all taken, so
    // it goes to 6. Its raw file moves with it under the same number.
    EXPECT_EQ(names(sorter.send(pics, box.at("pics/cat003.JPG"), [] { return true; })),
              (QStringList{"cat006.JPG", "cat006.CR2"}));
    // The raw file now has a new name in a folder that was read earlier. It is found only if the
    // sorter knows about its own changes there.
    EXPECT_EQ(names(sorter.send({1, 3, box.folder("other") + "/", "dog"}, box.at("pics/cat006.JPG"),
                                [] { return true; })),
              (QStringList{"dog001.JPG", "dog001.CR2"}));
    // The first send left number 3 free. The memory must not go on counting from 6 and miss it.
    EXPECT_EQ(names(sorter.send(pics, box.file("src/x.jpg"), [] { return true; })),
              QStringList{"cat003.JPG"});
}

// A group of files shares one number: the first free for every one of its names.
class CompanionTest : public SorterTest {
protected:
    // Each placed file becomes old name, a greater-than sign and new name, so that one comparison
    // covers both which files went along and what they are called.
    QStringList placed(const SendOutcome& outcome) {
        QStringList names;
        for (const PlacedFile& file : outcome.files)
            names << QFileInfo(file.source).fileName() + ">" + QFileInfo(file.target).fileName();
        return names;
    }
};

TEST_F(CompanionTest, EveryKindTravelsWithTheSentFile) {
    box.folder("pics");
    for (const char* name :
         {"IMG_0012.JPG", "IMG_0012.CR2", "img_0012.xmp", "IMG_0012.JPG.xmp", "IMG_0012.cr2.XMP",
          "IMG_0012.aae", "IMG_0012.THM", "IMG_0012.pp3", "IMG_0012.dop", "IMG_0012.png", "IMG_0012.txt",
          "IMG_00123.CR2", "IMG_0012.png.xmp"})
        box.file(QStringLiteral("src/") + name, name);
    const SendOutcome sent = sorter.send(pics(), box.at("src/IMG_0012.JPG"), isMove());
    EXPECT_EQ(sent.result, SendResult::Moved);
    QStringList names = placed(sent);
    ASSERT_FALSE(names.isEmpty());
    EXPECT_EQ(names.takeFirst(), "IMG_0012.JPG>cat001.JPG") << "the sent file first";
    names.sort();
    EXPECT_EQ(names, (QStringList{"IMG_0012.CR2>cat001.CR2", "IMG_0012.JPG.xmp>cat001.JPG.XMP",
                                  "IMG_0012.THM>cat001.THM", "IMG_0012.aae>cat001.AAE",
                                  "IMG_0012.cr2.XMP>cat001.CR2.XMP", "IMG_0012.dop>cat001.DOP",
                                  "IMG_0012.pp3>cat001.PP3", "img_0012.xmp>cat001.XMP"}));
    EXPECT_EQ(box.read("pics/cat001.CR2.XMP"), "IMG_0012.cr2.XMP");
    EXPECT_EQ(box.entries("src"),
              (QStringList{"IMG_0012.png", "IMG_0012.png.xmp", "IMG_0012.txt", "IMG_00123.CR2"}));

    // A RAW file takes its JPEG or HEIC along; a PNG only its RAW and sidecars.
    for (const char* name : {"DSC_1.NEF", "DSC_1.heic", "dsc_1.jpeg", "DSC_1.tif"})
        box.file(QStringLiteral("src/") + name, name);
    names = placed(sorter.send(pics(), box.at("src/DSC_1.NEF"), isMove()));
    names.sort();
    EXPECT_EQ(names, (QStringList{"DSC_1.NEF>cat002.NEF", "DSC_1.heic>cat002.HEIC", "dsc_1.jpeg>cat002.JPG"}))
        << "cat001.JPG is taken: the whole group moves on";
    EXPECT_EQ(placed(sorter.send(pics(), box.at("src/IMG_0012.png"), isMove())),
              (QStringList{"IMG_0012.png>cat003.PNG", "IMG_0012.png.xmp>cat003.PNG.XMP"}));

    // Companions off: the file goes alone.
    box.file("src/solo.jpg", "solo");
    box.file("src/solo.xmp", "solo sidecar");
    sorter.companions = false;
    EXPECT_EQ(placed(sorter.send(pics(), box.at("src/solo.jpg"), isMove())),
              QStringList{"solo.jpg>cat004.JPG"});
    EXPECT_TRUE(box.exists("src/solo.xmp"));
}

// The source folder is read once and kept while it is unchanged: files another program puts
// there later are seen, and those the sends took away are not looked for again.
TEST_F(CompanionTest, TheSourceFolderIsReadAgainWhenItChanges) {
    box.folder("pics");
    box.file("src/a.jpg", "a");
    box.file("src/a.xmp", "a sidecar");
    box.file("src/b.jpg", "b");
    EXPECT_EQ(placed(sorter.send(pics(), box.at("src/a.jpg"), isMove())),
              (QStringList{"a.jpg>cat001.JPG", "a.xmp>cat001.XMP"}));
    // The raw file appears after the folder was read for the first send. Relying on that first
    // reading would leave it behind.
    box.file("src/b.CR2", "b raw");
    EXPECT_EQ(placed(sorter.send(pics(), box.at("src/b.jpg"), isMove())),
              (QStringList{"b.jpg>cat002.JPG", "b.CR2>cat002.CR2"}));
    // The name a.jpg is back, but its sidecar went away with the first send. A stale list would
    // still hold a.xmp and try to send a file that is gone.
    box.file("src/a.jpg", "a again");
    EXPECT_EQ(placed(sorter.send(pics(), box.at("src/a.jpg"), isMove())), QStringList{"a.jpg>cat003.JPG"});
}

TEST_F(CompanionTest, SecondMemberTakenMovesTheWholeGroupOn) {
    box.file("pics/cat001.CR2", "theirs");
    box.file("src/a.jpg", "a");
    box.file("src/a.CR2", "a raw");
    box.file("src/lone.jpg", "lone");
    box.file("src/lone2.CR2", "lone raw");
    EXPECT_EQ(placed(sorter.send(pics(), box.at("src/a.jpg"), isMove())),
              (QStringList{"a.jpg>cat002.JPG", "a.CR2>cat002.CR2"}));
    // A number another file holds by its base name is taken for every kind of file.
    EXPECT_EQ(placed(sorter.send(pics(), box.at("src/lone.jpg"), isMove())),
              QStringList{"lone.jpg>cat003.JPG"});
    EXPECT_EQ(placed(sorter.send(pics(), box.at("src/lone2.CR2"), isMove())),
              QStringList{"lone2.CR2>cat004.CR2"});
    // A name taken just before the member is placed: the group moves on, whole.
    box.file("src/b.jpg", "b");
    box.file("src/b.xmp", "b sidecar");
    sorter.beforePlacing = [&](const QString& target) {
        if (target.endsWith("cat005.XMP"))
            box.file("pics/cat005.XMP", "raced");
    };
    EXPECT_EQ(placed(sorter.send(pics(), box.at("src/b.jpg"), isMove())),
              (QStringList{"b.jpg>cat006.JPG", "b.xmp>cat006.XMP"}));
    EXPECT_FALSE(box.exists("pics/cat005.JPG"));
    EXPECT_EQ(box.read("pics/cat005.XMP"), "raced");
    box.file("src/c.jpg", "c");
    EXPECT_EQ(placed(sorter.send(pics(), box.at("src/c.jpg"), isMove())), QStringList{"c.jpg>cat007.JPG"})
        << "the sidecar that took number 5 holds it for a JPEG too";
}

TEST_F(CompanionTest, AMemberThatCannotBePlacedTakesTheGroupBack) {
    box.folder("pics");
    box.file("src/a.jpg", "a");
    box.file("src/a.xmp", "a sidecar");
    ASSERT_EQ(::mkfifo(QFile::encodeName(box.at("src/a.CR2")).constData(), 0644), 0);
    // The raw companion is a pipe and not a regular file, so it cannot be placed. The whole send
    // fails for it: the picture and the sidecar stay where they are, and whether to move is never
    // asked.
    EXPECT_EQ(failureOf([&] { sorter.send(pics(), box.at("src/a.jpg"), isMove()); }),
              "Cannot read " + box.at("src/a.CR2") + ": Invalid argument");
    EXPECT_TRUE(box.entries("pics").isEmpty());
    EXPECT_EQ(box.read("src/a.jpg"), "a");
    EXPECT_EQ(box.read("src/a.xmp"), "a sidecar");
    EXPECT_EQ(isMoveCalls, 0);

    // A copy that fails half-way (a full disk) on the second member: the first goes again.
    QFile::remove(box.at("src/a.CR2"));
    box.file("src/a.CR2", QByteArray(256 * 1024, 'r'));
    // The picture is one byte and passes the limit of 64 KiB, while the raw file of 256 KiB breaks
    // it. The answer is no because only a copy has to write the data within one file system.
    const int result = test::inChild([&] {
        test::limitFileSize(64 * 1024);
        return failureOf([&] {
                   sorter.send(pics(), box.at("src/a.jpg"), [] { return false; });
               }).contains("File too large")
                   ? 0
                   : 1;
    });
    EXPECT_EQ(result, 0);
    EXPECT_TRUE(box.entries("pics").isEmpty());
    EXPECT_EQ(box.entries("src"), (QStringList{"a.CR2", "a.jpg", "a.xmp"}));
}

TEST_F(CompanionTest, BatchSendsEachGroupOnce) {
    box.folder("pics");
    QStringList sources;
    for (const char* name : {"a.aae", "a.CR2", "a.jpg", "b.jpg", "c.xmp"})
        sources << box.file(QStringLiteral("src/") + name, name);
    EXPECT_EQ(sorter.predictTargets(pics(), sources),
              (QStringList{box.at("pics/cat001.CR2"), box.at("pics/cat002.JPG"), box.at("pics/cat003.XMP")}));
    const auto result = sorter.sendAll(sources, pics(), isMove(), {});
    EXPECT_EQ(result.sent, 5);
    ASSERT_EQ(result.outcomes.size(), 3);
    EXPECT_EQ(placed(result.outcomes.at(0)),
              (QStringList{"a.CR2>cat001.CR2", "a.aae>cat001.AAE", "a.jpg>cat001.JPG"}));
    EXPECT_EQ(placed(result.outcomes.at(1)), QStringList{"b.jpg>cat002.JPG"});
    EXPECT_EQ(placed(result.outcomes.at(2)), QStringList{"c.xmp>cat003.XMP"});
    EXPECT_TRUE(box.entries("src").isEmpty());
    EXPECT_FALSE(result.failure);
}

} // namespace
} // namespace quillo
