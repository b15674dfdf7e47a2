/*
 * Runs the no-replace file operations against real files, with each test building its own Sandbox
 * and checking both the reported FileResult and what is left on disk. The tests built on
 * PublishWays run once for each way of naming a finished copy. They pass a PublishOptions whose
 * beforePublish hook lets them interfere after the data is written and before the name is given.
 * Whatever would harm the test process itself (being killed, a file size limit, giving up root)
 * happens in a child, which reports back through its result. The logging test swaps the
 * process-wide message handler and filter rules, and puts both back at its end.
 */
#include "platform/filesvc.h"

#include "tests/filesvc/faults.h"
#include "tests/support/printers.h"
#include "tests/support/sandbox.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>

#include <cerrno>
#include <csignal>
#include <functional>

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quillo::platform {
namespace {

using test::Sandbox;

// 262144 bytes, well above the 64 KiB and 4096 byte file size limits set below, so that a copy
// under either limit is stopped with part of its data written.
QByteArray bigContent() {
    return QByteArray(256 * 1024, 'p');
}

// The expected answers for one name. A taken name need not be a file or a folder: a dangling link
// is neither, yet nothing else can be created under its name.
struct ExistsCase {
    const char* name;
    bool file, directory, taken;
};

TEST(FileServices, ExistsTestsTellFilesFoldersAndLinksApart) {
    Sandbox box;
    box.file("photo.jpg");
    box.folder("pics");
    // Link targets are relative, so they resolve from the link's own folder and stay inside the
    // sandbox.
    ASSERT_EQ(::symlink("photo.jpg", QFile::encodeName(box.at("link.jpg")).constData()), 0);
    ASSERT_EQ(::symlink("gone.jpg", QFile::encodeName(box.at("dangling.jpg")).constData()), 0);
    // File and folder tests follow a link, while NameTaken looks at the link itself; dangling.jpg
    // is the row that separates them. For "photo.jpg/inside" the system reports that a parent is
    // not a folder, rather than that the name is missing, and that must also count as free.
    const ExistsCase cases[] = {
        {"photo.jpg", true, false, true},     {"pics", false, true, true},
        {"link.jpg", true, false, true},      {"dangling.jpg", false, false, true},
        {"missing.jpg", false, false, false}, {"photo.jpg/inside", false, false, false},
    };
    for (const ExistsCase& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = box.at(c.name);
        EXPECT_EQ(FileExists(path), c.file);
        EXPECT_EQ(DirectoryExists(path), c.directory);
        EXPECT_EQ(NameTaken(path), c.taken);
    }
    EXPECT_FALSE(NameTaken(QString()));
    EXPECT_FALSE(DirectoryExists(QString()));
}

TEST(FileServices, CreateDirectoryMakesOnlyTheLastLevel) {
    Sandbox box;
    EXPECT_TRUE(CreateDirectory(box.at("pics")));
    EXPECT_TRUE(DirectoryExists(box.at("pics")));
    EXPECT_FALSE(CreateDirectory(box.at("pics"))) << "already there";
    // The parent "a" does not exist. The next check makes sure the failed call did not create it
    // on the way.
    EXPECT_FALSE(CreateDirectory(box.at("a/b")));
    EXPECT_FALSE(NameTaken(box.at("a")));
    EXPECT_FALSE(CreateDirectory(QString()));
}

// Every way of giving the finished copy its name must refuse a taken name and leave no litter.
class PublishWays : public ::testing::TestWithParam<Publish> {
protected:
    // Runs before each test body, on a fixture object made for that test alone, so a hook that one
    // test puts into way cannot reach the next.
    void SetUp() override { way.publish = GetParam(); }

    // Given to every call of the test: the way under test, and where the test steps in.
    PublishOptions way;
};

TEST_P(PublishWays, CopyKeepsDataTimeAndPermissions) {
    Sandbox box;
    const QString source = box.file("src/dog.jpg", bigContent());
    ::chmod(QFile::encodeName(source).constData(), 0640);
    // The nanoseconds are not zero on purpose: a copy that kept only whole seconds would pass the
    // tv_sec check and fail the tv_nsec one.
    test::setModificationTime(source, 1234567890, 123456789);
    box.folder("pics");

    ASSERT_EQ(CopyFileNoReplace(source, box.at("pics/cat001.JPG"), Flush::No, nullptr, way),
              FileResult::Done);
    EXPECT_EQ(box.read("pics/cat001.JPG"), bigContent());
    EXPECT_EQ(box.read("src/dog.jpg"), bigContent());
    const struct timespec mtime = test::modificationTime(box.at("pics/cat001.JPG"));
    EXPECT_EQ(mtime.tv_sec, 1234567890);
    EXPECT_EQ(mtime.tv_nsec, 123456789);
    struct stat st;
    ASSERT_EQ(::stat(QFile::encodeName(box.at("pics/cat001.JPG")).constData(), &st), 0);
    // The mask drops the file type bits that st_mode also carries. 0640 is neither the 0644 of a
    // plain create under the common umask 022 nor a private 0600, so it can only have come from
    // the source.
    EXPECT_EQ(st.st_mode & 0777, 0640u);
    EXPECT_FALSE(SameFile(source, box.at("pics/cat001.JPG"))) << "a copy owns its data";
    EXPECT_EQ(box.entries("pics"), QStringList{"cat001.JPG"});
}

// Tries three kinds of occupant. The dangling link is the hard one, since an existence test that
// follows links would call its name free.
TEST_P(PublishWays, TakenNamesAreNeverReplaced) {
    Sandbox box;
    const QString source = box.file("dog.jpg", "dog");
    box.file("pics/file.JPG", "theirs");
    box.folder("pics/folder.JPG");
    ::symlink("nowhere", QFile::encodeName(box.at("pics/dangling.JPG")).constData());
    for (const char* name : {"file.JPG", "folder.JPG", "dangling.JPG"}) {
        SCOPED_TRACE(name);
        const QString target = box.at(QStringLiteral("pics/") + name);
        EXPECT_EQ(CopyFileNoReplace(source, target, Flush::No, nullptr, way), FileResult::NameTaken);
        EXPECT_EQ(CopyFileNoReplace(source, target, Flush::Yes, nullptr, way), FileResult::NameTaken);
        // A refused move must leave its source in place; the later calls and rounds use the same
        // file, and would report Failed instead of NameTaken if it had gone.
        EXPECT_EQ(MoveFileNoReplace(source, target, {}, way), FileResult::NameTaken);
        // Linking takes no PublishOptions, so this check is the same for each parameter.
        EXPECT_EQ(LinkFileNoReplace(source, target), FileResult::NameTaken);
    }
    EXPECT_EQ(box.read("pics/file.JPG"), "theirs");
    EXPECT_TRUE(DirectoryExists(box.at("pics/folder.JPG")));
    EXPECT_TRUE(NameTaken(box.at("pics/dangling.JPG")));
    EXPECT_EQ(box.read("dog.jpg"), "dog");
    EXPECT_TRUE(test::leftovers(box.at("pics")).isEmpty());
}

TEST_P(PublishWays, NameTakenWhileCopyingIsNeverReplaced) {
    Sandbox box;
    const QString source = box.file("dog.jpg", "dog");
    box.folder("pics");
    // Takes the name when the data is already written, so a check made at the start of the copy
    // has passed and only the naming step itself can notice. The file name comes from the target,
    // which lets one hook serve both a.JPG and b.JPG.
    way.beforePublish = [&](const QString& target) {
        box.file("pics/" + QFileInfo(target).fileName(), "theirs");
    };
    EXPECT_EQ(CopyFileNoReplace(source, box.at("pics/a.JPG"), Flush::No, nullptr, way),
              FileResult::NameTaken);
    EXPECT_EQ(CopyFileNoReplace(source, box.at("pics/b.JPG"), Flush::Yes, nullptr, way),
              FileResult::NameTaken);
    EXPECT_EQ(box.read("pics/a.JPG"), "theirs");
    EXPECT_EQ(box.read("pics/b.JPG"), "theirs");
    EXPECT_EQ(box.entries("pics"), (QStringList{"a.JPG", "b.JPG"})) << "no temporary file left";
}

TEST_P(PublishWays, MoveWithinOneFileSystem) {
    Sandbox box;
    const QString source = box.file("src/dog.jpg", "dog");
    box.folder("pics");
    // Goes through the way under test, so each way has to remove the source's name as well as
    // create the new one.
    ASSERT_EQ(MoveFileNoReplace(source, box.at("pics/cat001.JPG"), {}, way), FileResult::Done);
    EXPECT_FALSE(NameTaken(source));
    EXPECT_EQ(box.read("pics/cat001.JPG"), "dog");
    EXPECT_EQ(box.entries("pics"), QStringList{"cat001.JPG"});
}

// A kill between the write and the naming (the worst moment) leaves nothing behind where the
// copy is an unnamed file; elsewhere it leaves a temporary name that carries the dead writer's
// pid, and the next copy into that folder removes it (but not one whose writer still runs).
TEST_P(PublishWays, KilledWriterLeavesNothingBehind) {
    struct Case {
        const char* name;
        // Arming changes the child's memory and limits only. The parent's way keeps no killing
        // hook, which matters because it is copied for the second copy below.
        std::function<void()> arm; // in the child, before the copy
    } cases[] = {
        {"killed before the naming",
         [this] { way.beforePublish = [](const QString&) { ::raise(SIGKILL); }; }},
        // Writing past the file size limit kills the writer (SIGXFSZ) in the middle of the data.
        {"killed while writing",
         [] {
             // The default action of SIGXFSZ writes a core file, which a zero core limit prevents.
             // The default action is then set explicitly because a process that ignores the signal
             // would see a failed write instead of dying.
             const struct rlimit none { 0, 0 };
             ::setrlimit(RLIMIT_CORE, &none);
             ::signal(SIGXFSZ, SIG_DFL);
             // 64 KiB out of 256 KiB: the first 65536 bytes can be written, and the attempt to go
             // on from there raises the signal.
             const struct rlimit limit { 64 * 1024, 64 * 1024 };
             ::setrlimit(RLIMIT_FSIZE, &limit);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Sandbox box;
        const QString source = box.file("dog.jpg", bigContent());
        const QString pics = box.folder("pics");
        const int died = test::inChild([&] {
            c.arm();
            CopyFileNoReplace(source, pics + "/a.JPG", Flush::No, nullptr, way);
            // Reached only if the copy outlives the kill; the result is then 0 and the check for
            // -1 fails.
            return 0;
        });
        EXPECT_EQ(died, -1) << "the child was killed";
        EXPECT_FALSE(NameTaken(pics + "/a.JPG"));
        const QStringList left = test::leftovers(pics);
        // The system frees an unnamed file when its last descriptor closes, even on a kill, so
        // there is nothing for a later copy to clear and the rest of the round does not apply.
        if (GetParam() == Publish::Auto) {
            EXPECT_EQ(left, QStringList()) << "an unnamed file goes with its writer";
            continue;
        }
        ASSERT_EQ(left.size(), 1);
        EXPECT_TRUE(left.first().startsWith(".quillo-tmp-")) << left.first().toStdString();
        // The parent of the test process stands for a writer that is still running. With parent
        // pid 4321 the file is .quillo-tmp-4321-abcdef: the same pattern as the dead child's file,
        // but with a live pid in it.
        const QString living =
            box.file(QStringLiteral("pics/.quillo-tmp-%1-abcdef").arg(::getppid()), "theirs");
        // Works on a copy of the options, so the flag set next does not carry over into the
        // following case.
        PublishOptions again = way;
        again.clearStaleAgain = true;
        ASSERT_EQ(CopyFileNoReplace(source, pics + "/b.JPG", Flush::No, nullptr, again), FileResult::Done);
        // Comparing the whole list checks three things at once: the dead child's file is gone, the
        // living writer's file stays, and this copy left no temporary file of its own.
        EXPECT_EQ(test::leftovers(pics), QStringList{QFileInfo(living).fileName()});
        EXPECT_EQ(box.read("pics/b.JPG"), bigContent());
    }
}

// Where the file system allows, the copy is never visible under any name before its own.
TEST_P(PublishWays, NamedTemporaryOnlyWhereNeeded) {
    Sandbox box;
    const QString source = box.file("dog.jpg", "dog");
    const QString pics = box.folder("pics");
    QStringList seen;
    // Looks at the folder at the last moment before the naming, when the data is complete and a
    // temporary name, if the way uses one, must still be there.
    way.beforePublish = [&](const QString&) { seen = test::leftovers(pics); };
    ASSERT_EQ(CopyFileNoReplace(source, pics + "/a.JPG", Flush::No, nullptr, way), FileResult::Done);
    if (GetParam() == Publish::Auto) {
        EXPECT_EQ(seen, QStringList());
    } else {
        ASSERT_EQ(seen.size(), 1);
        // The pid in the name is what lets a later copy tell a dead writer's file from one still
        // being written.
        EXPECT_TRUE(seen.first().startsWith(QStringLiteral(".quillo-tmp-%1-").arg(::getpid())))
            << seen.first().toStdString();
    }
    EXPECT_EQ(box.entries("pics"), QStringList{"a.JPG"});
}

INSTANTIATE_TEST_SUITE_P(FileServices, PublishWays,
                         ::testing::Values(Publish::Auto, Publish::NamedRename, Publish::LinkUnlink,
                                           Publish::ExclusiveCreate),
                         [](const auto& info) {
                             // The result becomes the last part of the test's name, as in
                             // FileServices/PublishWays.MoveWithinOneFileSystem/LinkUnlink.
                             // googletest accepts only letters, digits and underscores here, and
                             // the names must differ from each other.
                             switch (info.param) {
                             case Publish::Auto:
                                 return "Unnamed";
                             case Publish::NamedRename:
                                 return "RenameNoReplace";
                             case Publish::LinkUnlink:
                                 return "LinkUnlink";
                             // Also catches a Publish value added later, which would then need its
                             // own case: two equal names in one suite are rejected.
                             default:
                                 return "ExclusiveCreate";
                             }
                         });

TEST(FileServices, MoveWithinOneFileSystemIsARename) {
    Sandbox box;
    const QString source = box.file("dog.jpg", "dog");
    struct stat before, after;
    ::stat(QFile::encodeName(source).constData(), &before);
    ASSERT_EQ(MoveFileNoReplace(source, box.at("cat.JPG")), FileResult::Done);
    ::stat(QFile::encodeName(box.at("cat.JPG")).constData(), &after);
    // A copy exists beside its source until the source is deleted, so it would have another inode.
    // An equal number shows that only the name changed and no data was written.
    EXPECT_EQ(before.st_ino, after.st_ino);
}

TEST(FileServices, MoveAcrossFileSystemsCopiesThenDeletes) {
    Sandbox box;
    const auto other = test::otherFilesystemDir(box.path());
    if (!other)
        GTEST_SKIP() << "no second file system (/dev/shm) here";
    const QString source = box.file("dog.jpg", bigContent());
    // A time far in the past, so that a target stamped with the time of the copy cannot match it.
    test::setModificationTime(source, 1000000000, 0);
    const QString target = other->path() + "/cat001.JPG";
    ASSERT_EQ(MoveFileNoReplace(source, target), FileResult::Done);
    EXPECT_FALSE(NameTaken(source));
    QFile moved(target);
    ASSERT_TRUE(moved.open(QIODevice::ReadOnly));
    EXPECT_EQ(moved.readAll(), bigContent());
    EXPECT_EQ(test::modificationTime(target).tv_sec, 1000000000);
    EXPECT_TRUE(test::leftovers(other->path()).isEmpty());
    // The file has moved by now, so the link is tried from the other file system back into the
    // sandbox. A hard link cannot span two file systems, and there must be no silent fall back to
    // copying.
    EXPECT_EQ(LinkFileNoReplace(target, box.at("back.JPG")), FileResult::Failed) << "no links across";
}

// An editor saves a new version over the source while it is copied to another file system
// (a new file renamed over the name), or writes into it: the source stays, beside its copy.
TEST(FileServices, MoveAcrossFileSystemsKeepsASourceThatChanged) {
    Sandbox box;
    const auto other = test::otherFilesystemDir(box.path());
    if (!other)
        GTEST_SKIP() << "no second file system (/dev/shm) here";
    // Each change is made after the source has been read, so the copy holds the old bytes. The
    // first replaces the inode and the second changes size and time. The third changes only the
    // mode, which leaves size and modification time alone and moves just the inode's change time.
    struct Case {
        const char* name;
        std::function<void(const QString& source)> change;
        QByteArray expected;
    } cases[] = {
        {"saved over by rename",
         [&](const QString& source) {
             box.file("new.jpg", "new version");
             ::rename(QFile::encodeName(box.at("new.jpg")).constData(),
                      QFile::encodeName(source).constData());
         },
         "new version"},
        {"written in place",
         [&](const QString& source) {
             // The file closes at the end of this lambda, which flushes the added bytes before the
             // move goes on to look at the source again.
             QFile f(source);
             ASSERT_TRUE(f.open(QIODevice::Append));
             f.write("more");
         },
         bigContent() + "more"},
        {"touched", [&](const QString& source) { ::chmod(QFile::encodeName(source).constData(), 0600); },
         bigContent()},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Written afresh for each case, because the one before left it changed.
        const QString source = box.file("dog.jpg", bigContent());
        // Numbered cat1, cat2, cat3: each copy stays behind, so a repeated name would give
        // NameTaken instead of Changed.
        const QString target = other->path() + QStringLiteral("/cat%1.JPG").arg(++n);
        PublishOptions changing;
        changing.beforePublish = [&](const QString&) { c.change(source); };
        const FileResult moved = MoveFileNoReplace(source, target, {}, changing);
        // Changed is an outcome of its own: the copy was finished and keeps its name, but the
        // source was not deleted, so both files exist afterwards.
        EXPECT_EQ(moved, FileResult::Changed);
        EXPECT_EQ(box.read("dog.jpg"), c.expected);
        QFile copy(target);
        ASSERT_TRUE(copy.open(QIODevice::ReadOnly));
        EXPECT_EQ(copy.readAll(), bigContent());
    }
    // Unchanged, it goes.
    const QString source = box.file("dog.jpg", "dog");
    EXPECT_EQ(MoveFileNoReplace(source, other->path() + "/last.JPG"), FileResult::Done);
    EXPECT_FALSE(NameTaken(source));
}

TEST(FileServices, RemovableTellsWhyNot) {
    Sandbox box;
    // Deleting a name needs rights on its folder, not on the file. Below, "open" becomes 0777
    // (anyone may delete), "closed" 0555 (no one but root) and "shared" 01777 (sticky: only the
    // owner of the file or folder, or root). The sandbox itself gets 0755 so that another user can
    // reach them.
    const QString open = box.file("open/a.jpg");
    const QString closed = box.file("closed/a.jpg");
    const QString shared = box.file("shared/a.jpg");
    ::chmod(QFile::encodeName(box.path()).constData(), 0755);
    ::chmod(QFile::encodeName(box.at("open")).constData(), 0777);
    ::chmod(QFile::encodeName(box.at("closed")).constData(), 0555);
    ::chmod(QFile::encodeName(box.at("shared")).constData(), 01777);
    EXPECT_EQ(CheckRemovable(box.at("missing.jpg")).error, ENOENT);
    // Without root the child keeps the same user, owns the file in the sticky folder and may
    // delete it, so that case is checked only when the test starts as root.
    const bool othersFile = ::geteuid() == 0; // the child then runs as another user
    const int result = test::inChild([&] {
        if (!test::dropRootRights())
            return 100;
        const FileResult a = CheckRemovable(open), b = CheckRemovable(closed), c = CheckRemovable(shared);
        // One bit for each folder, so a failure shows which answers were wrong: 6 means "closed"
        // and "shared". 100 lies outside the range 0 to 7 and is kept for a child that could not
        // give up its rights.
        int code = 0;
        if (a != FileResult::Done)
            code |= 1;
        if (b != FileResult::Failed || b.error != EACCES || !b.atSource)
            code |= 2;
        // The file belongs to another user (root, who made it) in a sticky folder.
        if (othersFile && (c != FileResult::Failed || c.error != EPERM))
            code |= 4;
        return code;
    });
    ::chmod(QFile::encodeName(box.at("closed")).constData(), 0755);
    // Stands after the folder's mode is restored because skipping returns at once, and an ordinary
    // user cannot delete anything inside a 0555 folder.
    if (result == 100)
        GTEST_SKIP() << "cannot give up root's rights here";
    EXPECT_EQ(result, 0);
}

TEST(FileServices, SourcesThatAreNoPlainFileFail) {
    Sandbox box;
    box.folder("album");
    box.folder("pics");
    // A folder can be opened for reading just like a file, so a successful open is not enough to
    // accept a source.
    for (const char* name : {"missing.jpg", "album"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(CopyFileNoReplace(box.at(name), box.at("pics/a.JPG")), FileResult::Failed);
        EXPECT_EQ(LinkFileNoReplace(box.at(name), box.at("pics/a.JPG")), FileResult::Failed);
    }
    EXPECT_EQ(MoveFileNoReplace(box.at("missing.jpg"), box.at("pics/a.JPG")), FileResult::Failed);
    EXPECT_EQ(CopyFileNoReplace(QString(), box.at("pics/a.JPG")), FileResult::Failed);
    // Confirms that a refused source leaves neither a target nor a temporary file.
    EXPECT_TRUE(box.entries("pics").isEmpty());
}

TEST(FileServices, LinkToAPictureNotToTheLinkItself) {
    Sandbox box;
    box.file("dog.jpg", "dog");
    ::symlink("dog.jpg", QFile::encodeName(box.at("alias.jpg")).constData());
    // On Linux a hard link made to a symbolic link names the link itself, so a.JPG would be a
    // second alias instead of the picture. Copying reads through the link and can accept it.
    EXPECT_EQ(LinkFileNoReplace(box.at("alias.jpg"), box.at("a.JPG")), FileResult::Failed);
    ASSERT_EQ(CopyFileNoReplace(box.at("alias.jpg"), box.at("b.JPG")), FileResult::Done);
    EXPECT_EQ(box.read("b.JPG"), "dog");
    EXPECT_FALSE(QFileInfo(box.at("b.JPG")).isSymLink());
}

// A write that fails half-way (here the file size limit; a full disk behaves alike): the
// target name stays free, no temporary file is left, the source is untouched.
TEST(FileServices, WriteFailingMidCopyLeavesNothing) {
    Sandbox box;
    const QString source = box.file("dog.jpg", bigContent());
    box.folder("pics");
    // May be empty where there is no second file system; then only the move case is dropped and
    // the two copies still run.
    const auto other = test::otherFilesystemDir(box.path());
    struct Case {
        const char* name;
        QString target;
        std::function<FileResult()> run;
    };
    std::vector<Case> cases = {
        {"copy", box.at("pics/a.JPG"), [&] { return CopyFileNoReplace(source, box.at("pics/a.JPG")); }},
        {"flushed copy", box.at("pics/b.JPG"),
         [&] { return CopyFileNoReplace(source, box.at("pics/b.JPG"), Flush::Yes); }},
    };
    // Added only when the second folder exists, since both the target and the lambda dereference
    // it.
    if (other)
        cases.push_back({"move across file systems", other->path() + "/c.JPG",
                         [&] { return MoveFileNoReplace(source, other->path() + "/c.JPG"); }});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // In a child because the limit applies to the whole process and would also hit the files
        // that later cases and tests write.
        const int result = test::inChild([&] {
            test::limitFileSize(4096);
            const FileResult r = c.run();
            // The child must survive to report EFBIG, unlike the killed writer above. atSource
            // must be false, as it was the target that could not be written.
            return r == FileResult::Failed && r.error == EFBIG && !r.atSource ? 0 : 1;
        });
        EXPECT_EQ(result, 0) << "failed, with the system's reason";
        EXPECT_FALSE(NameTaken(c.target));
        // Looks in the target's own folder, which for the move lies on the other file system.
        EXPECT_TRUE(test::leftovers(QFileInfo(c.target).absolutePath()).isEmpty());
        EXPECT_EQ(box.read("dog.jpg"), bigContent());
    }
}

TEST(FileServices, FolderWithoutWritePermission) {
    Sandbox box;
    // The source folder becomes 0777 and the file 0666, so the child can read and remove the
    // source even as another user. The 0555 on "pics" is then the only reason left for a failure.
    const QString source = box.file("src/dog.jpg", "dog");
    const QString pics = box.folder("pics");
    ::chmod(QFile::encodeName(box.path()).constData(), 0755);
    ::chmod(QFile::encodeName(box.at("src")).constData(), 0777);
    ::chmod(QFile::encodeName(source).constData(), 0666);
    ::chmod(QFile::encodeName(pics).constData(), 0555);
    const int result = test::inChild([&] {
        // Root ignores permission bits, and all three calls would succeed with its rights.
        if (!test::dropRootRights())
            return 100;
        const FileResult copy = CopyFileNoReplace(source, pics + "/a.JPG");
        const FileResult move = MoveFileNoReplace(source, pics + "/a.JPG");
        const bool made = CreateDirectory(pics + "/sub");
        return copy == FileResult::Failed && move == FileResult::Failed && !made ? 0 : 1;
    });
    ::chmod(QFile::encodeName(pics).constData(), 0755);
    if (result == 100)
        GTEST_SKIP() << "cannot give up root's rights here";
    EXPECT_EQ(result, 0);
    EXPECT_TRUE(box.entries("pics").isEmpty());
    // The failed move must not have deleted its source.
    EXPECT_EQ(box.read("src/dog.jpg"), "dog");
}

TEST(FileServices, DeleteAndSameFile) {
    Sandbox box;
    const QString a = box.file("a.jpg");
    // A hard link gives one file two names, which is what SameFile has to recognise.
    ASSERT_EQ(LinkFileNoReplace(a, box.at("b.jpg")), FileResult::Done);
    EXPECT_TRUE(SameFile(a, box.at("b.jpg")));
    EXPECT_TRUE(FlushToDisk(box.at("b.jpg")));
    EXPECT_TRUE(DeleteFile(a));
    // The name is already gone, and deleting nothing counts as a failure.
    EXPECT_FALSE(DeleteFile(a));
    // A missing name is the same file as nothing, even though the surviving name once shared its
    // inode. The data lives on under b.jpg until that name goes too.
    EXPECT_FALSE(SameFile(a, box.at("b.jpg")));
    EXPECT_TRUE(FileExists(box.at("b.jpg")));
}

} // namespace
} // namespace quillo::platform

namespace quillo::platform {
namespace {

// Global because a Qt message handler is a plain function pointer and cannot capture a test's
// variables.
QStringList gLogged;

// Keeps the lines of one category and drops the rest, so unrelated Qt messages cannot upset the
// exact comparison. The category pointer can be null and is tested before it is converted.
void keepFileLines(QtMsgType, const QMessageLogContext& context, const QString& message) {
    if (context.category && QByteArray(context.category) == "quillo.files")
        gLogged << message;
}

// A bug report needs to know what was done to which file: one line per operation, none for one
// that changed nothing.
TEST(FileServices, EachOperationDoneIsLoggedWithItsFiles) {
    Sandbox box;
    const QString a = box.file("a.jpg", "a");
    // Debug output of a category can be switched off, so it is turned on here to reach the
    // handler.
    QLoggingCategory::setFilterRules(QStringLiteral("quillo.files.debug=true"));
    const QtMessageHandler previous = qInstallMessageHandler(keepFileLines);
    // The order matters, as the cases build on each other: the first makes b.jpg, which the second
    // finds taken; the link c.jpg is renamed to d.jpg and then unlinked; b.jpg is deleted last.
    // The lambdas run only in the loop, so the identity of d.jpg is read once that file exists.
    struct Case {
        const char* name;
        std::function<FileResult()> run;
        QString line; // empty: nothing logged
    } cases[] = {
        {"copy", [&] { return CopyFileNoReplace(a, box.at("b.jpg")); },
         QStringLiteral("copy \"%1\" to \"%2\"").arg(a, box.at("b.jpg"))},
        {"copy to a taken name", [&] { return CopyFileNoReplace(a, box.at("b.jpg")); }, {}},
        {"link", [&] { return LinkFileNoReplace(a, box.at("c.jpg")); },
         QStringLiteral("link \"%1\" to \"%2\"").arg(a, box.at("c.jpg"))},
        {"rename", [&] { return MoveFileNoReplace(box.at("c.jpg"), box.at("d.jpg")); },
         QStringLiteral("rename \"%1\" to \"%2\"").arg(box.at("c.jpg"), box.at("d.jpg"))},
        {"unlink", [&] { return RemoveIfUnchanged(box.at("d.jpg"), *identityOfName(box.at("d.jpg"))); },
         QStringLiteral("unlink \"%1\"").arg(box.at("d.jpg"))},
        {"delete", [&] { return DeleteFile(box.at("b.jpg")) ? FileResult::Done : FileResult::Failed; },
         QStringLiteral("unlink \"%1\"").arg(box.at("b.jpg"))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        gLogged.clear();
        // The result is ignored: an operation that failed unexpectedly logs no line, and the
        // comparison below shows it.
        c.run();
        EXPECT_EQ(gLogged, c.line.isEmpty() ? QStringList() : QStringList{c.line});
    }
    // The loop uses only EXPECT checks, which do not return on failure, so the handler and the
    // rules are put back even when a case fails.
    qInstallMessageHandler(previous);
    QLoggingCategory::setFilterRules({});
}

} // namespace
} // namespace quillo::platform
