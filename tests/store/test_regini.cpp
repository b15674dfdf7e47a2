// The store's tree: defaults, names without regard to case, nested keys, the page list.
#include "store/layout.h"
#include "store/reginifile.h"
#include "tests/store/rawdb.h"
#include "tests/support/storefixture.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>

#include <chrono>
#include <thread>

namespace quillo::store {
namespace {

using test::RawDb;

// Writes and reads settings through RegIniFile objects and then, where the stored form matters,
// looks at the same SQLite file with plain SQL through RawDb. The objects are made without a file
// name and meet in the file that the sandbox sets up, so separate instances in one test share
// their state through it. GoogleTest builds a new fixture for each TEST_F, so each of those tests
// starts without a store file. The last two tests need no stored values: they check how key names,
// value names and the file's location are put together.
class RegIniTest : public testing::Test {
protected:
    test::StoreSandbox FSandbox;
};

// The reads sit in a block of their own so that the object is gone before the disk is checked:
// neither reading nor closing may leave a file or a folder behind.
TEST_F(RegIniTest, FreshStoreReadsDefaultsAndCreatesNothing) {
    {
        RegIniFile ini;
        EXPECT_EQ(ini.fileName(), FSandbox.fileName());
        EXPECT_TRUE(PageNames(ini).isEmpty());
        const QString page = PageKeyOf(QStringLiteral("Default"));
        EXPECT_EQ(ini.ReadString(page, ValueName(kButtom, 1), QString()), QString());
        EXPECT_EQ(ini.ReadString(page, ValueName(kDest, 10), QStringLiteral("c:\\")), QStringLiteral("c:\\"));
        EXPECT_EQ(ini.ReadInteger(page, ValueName(kDigit, 3), kSortDefaultDigit), kSortDefaultDigit);
        EXPECT_EQ(ini.ReadInteger(page, ValueName(kStart, 3), kSortDefaultStart), kSortDefaultStart);
    }
    EXPECT_FALSE(FSandbox.fileExists());
    EXPECT_TRUE(QDir(FSandbox.configHome()).isEmpty()) << "reading made folders";
}

TEST_F(RegIniTest, FirstWriteMakesTheFileWithTheSchema) {
    RegIniFile ini;
    ini.WriteString(PageKeyOf(QStringLiteral("Photo")), ValueName(kButtom, 1), QStringLiteral("Cats"));
    ASSERT_TRUE(FSandbox.fileExists());
    RawDb raw(FSandbox.fileName());
    // Ordering by cid, the column's position, checks the order of the columns as well as their
    // names.
    EXPECT_EQ(raw.rows("SELECT name FROM pragma_table_info('reg_key') ORDER BY cid"),
              QStringList({"path_folded", "path"}));
    EXPECT_EQ(raw.rows("SELECT name FROM pragma_table_info('reg_value') ORDER BY cid"),
              QStringList({"key_folded", "name_folded", "name", "type", "data"}));
    // The key gains the root hkey_local_machine, which PageKeyOf does not supply, and is stored
    // folded, while the value keeps its spelling in a separate column. typeof shows that the text
    // is stored as a blob, not as SQLite text.
    EXPECT_EQ(
        raw.rows("SELECT key_folded, name_folded, name, type, typeof(data), data FROM reg_value"),
        QStringList({"hkey_local_machine\\software\\brevmont\\quillo\\photo|buttom1|Buttom1|1|blob|Cats"}));
}

TEST_F(RegIniTest, KeyAndValueNamesIgnoreCaseAndKeepTheirFirstSpelling) {
    RegIniFile ini;
    ini.WriteString(QStringLiteral("Software\\Brevmont\\Quillo\\Photo"), QStringLiteral("BUTTOM1"),
                    QStringLiteral("Cats"));
    EXPECT_EQ(
        ini.ReadString(QStringLiteral("software\\brevmont\\quillo\\photo"), QStringLiteral("buttom1"), "?"),
        QStringLiteral("Cats"));
    // Non-ASCII names fold too.
    ini.WriteString(PageKeyOf(QStringLiteral("Été")), QStringLiteral("Name1"), QStringLiteral("summer"));
    // SQLite's built-in case folding covers ASCII alone, so É matching é depends on folding done
    // by the store's code.
    EXPECT_EQ(ini.ReadString(PageKeyOf(QStringLiteral("ÉTÉ")), QStringLiteral("NAME1"), "?"),
              QStringLiteral("summer"));

    // A second write in other case replaces the value and leaves the names as first written.
    ini.WriteString(QStringLiteral("SOFTWARE\\brevmont\\quillo\\PHOTO\\Sub"), QStringLiteral("buttom1"),
                    QStringLiteral("Dogs"));
    ini.WriteString(QStringLiteral("software\\brevmont\\quillo\\photo"), QStringLiteral("Buttom1"),
                    QStringLiteral("Dogs"));
    EXPECT_EQ(
        ini.ReadString(QStringLiteral("SOFTWARE\\BREVMONT\\QUILLO\\PHOTO"), QStringLiteral("BUTTOM1"), "?"),
        QStringLiteral("Dogs"));
    RawDb raw(FSandbox.fileName());
    // The write to PHOTO\Sub passed through parents that already existed in another case. They
    // keep their first spelling and get no second row; Sub alone is new.
    EXPECT_EQ(raw.rows("SELECT path FROM reg_key ORDER BY path_folded"),
              QStringList({"HKEY_LOCAL_MACHINE", "HKEY_LOCAL_MACHINE\\Software",
                           "HKEY_LOCAL_MACHINE\\Software\\Brevmont",
                           "HKEY_LOCAL_MACHINE\\Software\\Brevmont\\Quillo",
                           "HKEY_LOCAL_MACHINE\\Software\\Brevmont\\Quillo\\Photo",
                           "HKEY_LOCAL_MACHINE\\Software\\Brevmont\\Quillo\\Photo\\Sub",
                           "HKEY_LOCAL_MACHINE\\Software\\Brevmont\\Quillo\\Été"}));
    // The pattern has no trailing wildcard, so it leaves out photo\sub, whose own buttom1 also
    // holds Dogs. One row is left, which proves that the second write replaced Cats and did not
    // add a value beside it.
    EXPECT_EQ(raw.rows("SELECT name, data FROM reg_value WHERE key_folded LIKE '%photo'"),
              QStringList({"BUTTOM1|Dogs"}));
}

TEST_F(RegIniTest, BackslashesMakeNestedKeysAndEmptyComponentsDrop) {
    RegIniFile ini;
    // A backslash in a page name is not escaped: this page becomes the key Trips with the key 2024
    // below it.
    const QString nested = PageKeyOf(QStringLiteral("Trips\\2024"));
    ini.WriteString(nested, ValueName(kDest, 10), QStringLiteral("/pics/2024/"));
    EXPECT_EQ(ini.ReadString(QStringLiteral("software\\brevmont\\quillo\\trips\\2024"),
                             QStringLiteral("Dest10"), "?"),
              QStringLiteral("/pics/2024/"));
    // The parent is a key of its own, without the child's values.
    EXPECT_EQ(ini.ReadString(PageKeyOf(QStringLiteral("Trips")), QStringLiteral("Dest10"), "?"),
              QStringLiteral("?"));
    // Doubled, leading and trailing backslashes name the same keys.
    EXPECT_EQ(ini.ReadString(QStringLiteral("\\software\\\\brevmont\\quillo\\\\Trips\\2024\\"),
                             QStringLiteral("Dest10"), "?"),
              QStringLiteral("/pics/2024/"));
    // Backslashes separate components in key paths, but in the data they are ordinary characters
    // and come back unchanged.
    ini.WriteString(BaseKey() + QStringLiteral("\\"), ValueName(kFolder, 1), QStringLiteral("Trips\\2024"));
    EXPECT_EQ(ini.ReadString(BaseKey(), QStringLiteral("Folder1"), "?"), QStringLiteral("Trips\\2024"));

    RawDb raw(FSandbox.fileName());
    // Six rows, one per level from the root down: the doubled and trailing backslashes above made
    // no key with an empty name.
    EXPECT_EQ(raw.rows("SELECT path_folded FROM reg_key ORDER BY path_folded"),
              QStringList({"hkey_local_machine", "hkey_local_machine\\software",
                           "hkey_local_machine\\software\\brevmont",
                           "hkey_local_machine\\software\\brevmont\\quillo",
                           "hkey_local_machine\\software\\brevmont\\quillo\\trips",
                           "hkey_local_machine\\software\\brevmont\\quillo\\trips\\2024"}));
}

TEST_F(RegIniTest, PageListEndsAtTheFirstMissingOrEmptyFolder) {
    struct Row {
        const char* name;
        QStringList stored; // Folder1, Folder2 ... as written; a null entry is left unwritten
        QStringList expected;
    };
    const Row rows[] = {
        {"two pages", {"photo", "travel"}, {"photo", "travel"}},
        {"Folder2 empty", {"photo", "", "travel"}, {"photo"}},
        {"Folder2 missing", {"photo", QString(), "travel"}, {"photo"}},
        {"Folder1 empty", {"", "travel"}, {}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Each row needs its own store. In a shared one the empty Folder2 of the second row would
        // still be there for the third, which would then no longer test a missing value.
        test::StoreSandbox sandbox;
        RegIniFile ini;
        // The index counts from 0 and the value names from 1, so a null at index 1 leaves Folder2
        // unwritten while index 2 still writes Folder3. An empty string is not null and does get
        // written.
        for (qsizetype i = 0; i < row.stored.size(); ++i)
            if (!row.stored[i].isNull())
                ini.WriteString(BaseKey(), ValueName(kFolder, int(i + 1)), row.stored[i]);
        EXPECT_EQ(PageNames(RegIniFile()), row.expected);
    }
}

TEST_F(RegIniTest, AnotherObjectSeesTheWrites) {
    RegIniFile earlier; // made before the file exists
    {
        RegIniFile writer;
        writer.WriteString(PageKeyOf(QStringLiteral("Photo")), QStringLiteral("Buttom2"),
                           QStringLiteral("Dogs"));
        writer.WriteInteger(PageKeyOf(QStringLiteral("Photo")), QStringLiteral("Start2"), 42);
    }
    RegIniFile later;
    // The default passed to each read differs from the stored value, so an object that missed the
    // writes would return "?" or 1 and fail.
    for (const RegIniFile* reader : {&earlier, &later}) {
        SCOPED_TRACE(reader == &earlier ? "made before the first write" : "made after");
        EXPECT_EQ(reader->ReadString(PageKeyOf(QStringLiteral("photo")), QStringLiteral("Buttom2"), "?"),
                  QStringLiteral("Dogs"));
        EXPECT_EQ(reader->ReadInteger(PageKeyOf(QStringLiteral("photo")), QStringLiteral("Start2"), 1), 42);
    }
    // And a write of the earlier object lands in the same file.
    earlier.WriteString(PageKeyOf(QStringLiteral("Photo")), QStringLiteral("Buttom2"),
                        QStringLiteral("Birds"));
    // This object has already read Dogs from the same value, so it must not answer from what it
    // saw earlier.
    EXPECT_EQ(later.ReadString(PageKeyOf(QStringLiteral("Photo")), QStringLiteral("Buttom2"), "?"),
              QStringLiteral("Birds"));
}

TEST_F(RegIniTest, WriteWaitsWhileAnotherCopyHoldsTheLock) {
    const QString page = PageKeyOf(QStringLiteral("Photo"));
    // Creates the file, its tables and one row, which the raw connection needs for its UPDATE.
    RegIniFile().WriteString(page, QStringLiteral("Buttom1"), QStringLiteral("Cats"));
    RawDb other(FSandbox.fileName());
    // IMMEDIATE takes the write lock at once instead of at the first change, so it is held before
    // the thread starts.
    other.exec("BEGIN IMMEDIATE");
    // The cast keeps the data a blob, as the store itself writes it.
    other.exec("UPDATE reg_value SET data = CAST('Dogs' AS BLOB)");
    std::thread release([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        other.exec("COMMIT");
    });
    RegIniFile ini;
    // Runs while the lock is still held for about 300 ms, so the write has to wait for the COMMIT
    // instead of failing as busy. The macro also catches an exception, so the join below is
    // reached; destroying a thread that was not joined would end the program.
    EXPECT_NO_THROW(ini.WriteString(page, QStringLiteral("Buttom2"), QStringLiteral("Birds")));
    release.join();
    // Both changes must survive: the waiting write adds its value without undoing what the other
    // connection committed.
    EXPECT_EQ(ini.ReadString(page, QStringLiteral("Buttom1"), "?"), QStringLiteral("Dogs"));
    EXPECT_EQ(ini.ReadString(page, QStringLiteral("Buttom2"), "?"), QStringLiteral("Birds"));
}

TEST(StoreLayout, NamesAndKeys) {
    EXPECT_EQ(BaseKey(), QStringLiteral("software\\brevmont\\quillo"));
    // The page name keeps its case here; folding happens when the store is accessed, not when the
    // key is built.
    EXPECT_EQ(PageKeyOf(QStringLiteral("My Pics\\Old")),
              QStringLiteral("software\\brevmont\\quillo\\My Pics\\Old"));
    EXPECT_EQ(ValueName(kDest, 10), QStringLiteral("Dest10"));
    EXPECT_EQ(ValueName(kButtom, 1), QStringLiteral("Buttom1"));
}

TEST(StoreLocation, FollowsXdgConfigHome) {
    test::StoreSandbox sandbox;
    EXPECT_EQ(defaultStoreFileName(),
              sandbox.configHome() + QStringLiteral("/brevmont/quillo/registry.sqlite3"));
    const QByteArray saved = qgetenv("XDG_CONFIG_HOME");
    const QString home = QDir::homePath() + QStringLiteral("/.config/brevmont/quillo/registry.sqlite3");
    // The XDG rules treat an empty variable as unset and ignore a relative path, so both values
    // lead to .config under the home folder.
    for (const char* value : {"", "relative/dir"}) {
        SCOPED_TRACE(value);
        qputenv("XDG_CONFIG_HOME", value);
        EXPECT_EQ(defaultStoreFileName(), home);
    }
    // Put back while the sandbox still exists, so that it and the tests that follow find the
    // variable as it was.
    qputenv("XDG_CONFIG_HOME", saved);
}

} // namespace
} // namespace quillo::store
