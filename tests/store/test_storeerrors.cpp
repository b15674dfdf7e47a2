// A store file that is damaged, unreadable or unwritable, and values of the wrong type: a StoreError
// that names the file (or the value), and the file left exactly as it was.
#include "store/layout.h"
#include "store/reginifile.h"
#include "store/storeerror.h"
#include "tests/store/rawdb.h"
#include "tests/support/storefixture.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <fcntl.h>
#include <functional>
#include <sys/stat.h>
#include <unistd.h>

namespace quillo::store {
namespace {

using test::fileBytes;
using test::RawDb;
using test::writeBytes;

// The message of the StoreError that f raises; empty when it raises none.
QString storeErrorOf(const std::function<void()>& f) {
    try {
        f();
    } catch (const StoreError& e) {
        return QString::fromUtf8(e.what());
    }
    return {};
}

const QString kPage = QStringLiteral("software\\brevmont\\quillo\\Photo");

void readOnce() {
    RegIniFile().ReadString(kPage, QStringLiteral("Buttom1"), QString());
}
void writeOnce() {
    RegIniFile().WriteString(kPage, QStringLiteral("Buttom1"), QStringLiteral("x"));
}
// SQLite leaves a row it would rewrite with the same bytes alone, so a refused write must change something.
void writeOther() {
    RegIniFile().WriteString(kPage, QStringLiteral("Buttom1"), QStringLiteral("other"));
}

// A sound store of several pages, for cutting and damaging.
QByteArray soundStore(const QString& fileName) {
    RegIniFile().WriteString(kPage, QStringLiteral("Buttom1"), QStringLiteral("Cats"));
    RawDb(fileName).exec(
        "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 400) "
        "INSERT INTO reg_value SELECT 'hkey_local_machine\\software\\brevmont\\quillo\\photo', "
        "'dest' || i, 'Dest' || i, 1, CAST(printf('%0100d', i) AS BLOB) FROM n");
    return fileBytes(fileName);
}

TEST(StoreErrors, BrokenFilesRaiseAnErrorNamingTheFileAndStayUntouched) {
    struct Row {
        const char* name;
        std::function<QByteArray(const QByteArray& sound)> make;
    };
    const Row rows[] = {
        {"a text file", [](const QByteArray&) { return QByteArray("[Photo]\nButtom1=Cats\n"); }},
        {"one byte", [](const QByteArray&) { return QByteArray("S"); }},
        {"header only", [](const QByteArray& sound) { return sound.left(100); }},
        {"cut to half", [](const QByteArray& sound) { return sound.left(sound.size() / 2); }},
        {"cut inside a page", [](const QByteArray& sound) { return sound.left(sound.size() - 1000); }},
        {"pages after the first overwritten",
         [](const QByteArray& sound) {
             const qsizetype page = 4096;
             return sound.left(page) + QByteArray(sound.size() - page, '\xff');
         }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        test::StoreSandbox sandbox;
        const QByteArray broken = row.make(soundStore(sandbox.fileName()));
        writeBytes(sandbox.fileName(), broken);

        const QString readError = storeErrorOf(readOnce);
        EXPECT_TRUE(readError.contains(sandbox.fileName())) << readError.toStdString();
        const QString writeError = storeErrorOf(writeOnce);
        EXPECT_TRUE(writeError.contains(sandbox.fileName())) << writeError.toStdString();

        EXPECT_EQ(fileBytes(sandbox.fileName()), broken);
        EXPECT_EQ(QDir(QFileInfo(sandbox.fileName()).path()).entryList(QDir::Files),
                  QStringList("registry.sqlite3"))
            << "a journal or other file was left beside the store";
    }
}

// Another program holds the store: a short wait raises the busy error at once, and a write that
// cannot get in says that it could not be written.
TEST(StoreErrors, LockedStoreIsBusyAndAFailedWriteSaysItWasNotWritten) {
    test::StoreSandbox sandbox;
    RegIniFile().WriteString(BaseKey(), QStringLiteral("Folder1"), QStringLiteral("photo"));
    RawDb other(sandbox.fileName());
    other.exec("BEGIN EXCLUSIVE");
    const auto busyMessage = [&](const std::function<void()>& f) -> QString {
        try {
            f();
        } catch (const StoreBusyError& e) {
            return QString::fromUtf8(e.what());
        }
        return QStringLiteral("no busy error");
    };
    const QString read =
        busyMessage([&] { RegIniFile(sandbox.fileName(), 50).ReadString(BaseKey(), "Folder1", ""); });
    EXPECT_TRUE(read.contains(sandbox.fileName() + "\" cannot be read")) << read.toStdString();
    const QString write =
        busyMessage([&] { RegIniFile(sandbox.fileName(), 50).WriteString(BaseKey(), "Folder2", "travel"); });
    EXPECT_TRUE(write.contains(sandbox.fileName() + "\" cannot be written")) << write.toStdString();
    other.exec("ROLLBACK");
    EXPECT_EQ(RegIniFile(sandbox.fileName(), 50).ReadString(BaseKey(), "Folder1", ""), "photo");
}

// An index page that no longer matches its table would read as missing values, so as defaults.
TEST(StoreErrors, DamagedPagesRaiseTheStoreErrorInsteadOfReadingDefaults) {
    test::StoreSandbox sandbox;
    RegIniFile().WriteString(BaseKey(), QStringLiteral("Folder1"), QStringLiteral("photo"));
    const QStringList root =
        RawDb(sandbox.fileName())
            .rows("SELECT rootpage FROM sqlite_master WHERE name = 'sqlite_autoindex_reg_value_1'");
    const int pageSize = RawDb(sandbox.fileName()).rows("PRAGMA page_size").at(0).toInt();
    ASSERT_EQ(root.size(), 1);
    QByteArray bytes = fileBytes(sandbox.fileName());
    const qsizetype pageStart = qsizetype(root.at(0).toInt() - 1) * pageSize;
    const qsizetype at = bytes.indexOf("folder1", pageStart);
    ASSERT_TRUE(at >= pageStart && at < pageStart + pageSize);
    // Read once while sound: the check is then skipped while the file stays as it was, but not
    // once it changed (here: its modification time moved on, as any write moves it).
    EXPECT_EQ(PageNames(RegIniFile()), QStringList{"photo"});
    bytes.replace(at, 7, "folder9");
    writeBytes(sandbox.fileName(), bytes);
    const struct timespec later[2] = {{2000000000, 0}, {2000000000, 0}};
    ::utimensat(AT_FDCWD, QFile::encodeName(sandbox.fileName()).constData(), later, 0);

    const QString error = storeErrorOf([] { PageNames(RegIniFile()); });
    EXPECT_TRUE(error.contains(sandbox.fileName())) << error.toStdString();
    EXPECT_TRUE(error.contains("damaged")) << error.toStdString();
    EXPECT_EQ(fileBytes(sandbox.fileName()), bytes);
}

TEST(StoreErrors, EmptyFileIsAnEmptyStore) {
    // What SQLite itself makes of a zero-length file, and what a crash during the very first write leaves.
    test::StoreSandbox sandbox;
    QDir().mkpath(QFileInfo(sandbox.fileName()).path());
    writeBytes(sandbox.fileName(), {});
    EXPECT_EQ(RegIniFile().ReadString(kPage, QStringLiteral("Buttom1"), "?"), QStringLiteral("?"));
    EXPECT_EQ(fileBytes(sandbox.fileName()).size(), 0);
    writeOnce();
    EXPECT_EQ(RegIniFile().ReadString(kPage, QStringLiteral("Buttom1"), "?"), QStringLiteral("x"));
}

TEST(StoreErrors, StoreThatIsAFolderCannotBeOpened) {
    test::StoreSandbox sandbox;
    QDir().mkpath(sandbox.fileName());
    for (const auto& action : {readOnce, writeOnce}) {
        const QString error = storeErrorOf(action);
        EXPECT_TRUE(error.contains(sandbox.fileName())) << error.toStdString();
    }
    EXPECT_TRUE(QDir(sandbox.fileName()).isEmpty());
}

TEST(StoreErrors, FolderThatCannotBeMadeFailsTheWriteOnly) {
    // The configuration folder is a plain file, so nothing can be made below it, even as root.
    test::StoreSandbox sandbox;
    const QString blocker = sandbox.configHome() + QStringLiteral("/brevmont");
    writeBytes(blocker, "not a folder");
    EXPECT_EQ(RegIniFile().ReadString(kPage, QStringLiteral("Buttom1"), "?"), QStringLiteral("?"));
    const QString error = storeErrorOf(writeOnce);
    EXPECT_TRUE(error.contains(sandbox.fileName())) << error.toStdString();
    EXPECT_EQ(fileBytes(blocker), QByteArray("not a folder"));
}

TEST(StoreErrors, ValueOfAnotherTypeRaisesAnErrorNamingIt) {
    test::StoreSandbox sandbox;
    RegIniFile().WriteString(kPage, QStringLiteral("Buttom1"), QStringLiteral("Cats"));
    RawDb(sandbox.fileName())
        .exec("INSERT INTO reg_value VALUES ('hkey_local_machine\\software\\brevmont\\quillo\\photo', "
              "'start1', 'Start1', 4, X'10000000')");
    const QByteArray before = fileBytes(sandbox.fileName());

    RegIniFile ini;
    for (const auto& read : std::initializer_list<std::function<void()>>{
             [&] { ini.ReadInteger(kPage, QStringLiteral("START1"), 1); },
             [&] { ini.ReadString(kPage, QStringLiteral("Start1"), QString()); },
         }) {
        const QString error = storeErrorOf(read);
        EXPECT_TRUE(error.contains(QStringLiteral("Start1"))) << error.toStdString();
        EXPECT_TRUE(error.contains(QStringLiteral("Photo"))) << error.toStdString();
    }
    // The other values of the key still read.
    EXPECT_EQ(ini.ReadString(kPage, QStringLiteral("Buttom1"), "?"), QStringLiteral("Cats"));
    EXPECT_EQ(fileBytes(sandbox.fileName()), before);
}

// Permission bits do not stop root, so these run only for an ordinary user.
class StorePermissions : public testing::Test {
protected:
    void SetUp() override {
        if (geteuid() == 0)
            GTEST_SKIP() << "running as root: permission bits are not enforced";
        writeOnce();
        FBefore = fileBytes(FSandbox.fileName());
    }
    void TearDown() override {
        QFile::setPermissions(folder(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        QFile::setPermissions(FSandbox.fileName(), QFile::ReadOwner | QFile::WriteOwner);
    }
    QString folder() const { return QFileInfo(FSandbox.fileName()).path(); }
    void expectUnchanged() {
        QFile::setPermissions(FSandbox.fileName(), QFile::ReadOwner | QFile::WriteOwner);
        EXPECT_EQ(fileBytes(FSandbox.fileName()), FBefore);
    }

    test::StoreSandbox FSandbox;
    QByteArray FBefore;
};

TEST_F(StorePermissions, UnreadableFile) {
    QFile::setPermissions(FSandbox.fileName(), QFileDevice::Permissions());
    for (const auto& action : {readOnce, writeOther}) {
        const QString error = storeErrorOf(action);
        EXPECT_TRUE(error.contains(FSandbox.fileName())) << error.toStdString();
    }
    expectUnchanged();
}

TEST_F(StorePermissions, ReadOnlyFileReadsButDoesNotWrite) {
    QFile::setPermissions(FSandbox.fileName(), QFile::ReadOwner);
    EXPECT_EQ(RegIniFile().ReadString(kPage, QStringLiteral("Buttom1"), "?"), QStringLiteral("x"));
    const QString error = storeErrorOf(writeOther);
    EXPECT_TRUE(error.contains(FSandbox.fileName())) << error.toStdString();
    expectUnchanged();
}

TEST_F(StorePermissions, FolderWithoutWriteAccess) {
    QFile::setPermissions(folder(), QFile::ReadOwner | QFile::ExeOwner);
    EXPECT_EQ(RegIniFile().ReadString(kPage, QStringLiteral("Buttom1"), "?"), QStringLiteral("x"));
    const QString error = storeErrorOf(writeOther);
    EXPECT_TRUE(error.contains(FSandbox.fileName())) << error.toStdString();
    expectUnchanged();
}

} // namespace
} // namespace quillo::store
