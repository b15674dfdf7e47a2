/*
 * Checks the folder listing on real folders: which entries are listed, in what order, and what
 * happens to names or folders that cannot be read. Files are picked by a mask and sorted without
 * regard to case, names that are not UTF-8 go into a separate list in escaped form, and an
 * unreadable folder raises a FileError.
 */
#include "platform/dirlisting.h"

#include "platform/errors.h"
#include "tests/support/printers.h"
#include "tests/support/sandbox.h"

#include <gtest/gtest.h>

#include <QFile>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quillo::platform {
namespace {

// Lower case only; the tests rely on the match ignoring case, as with b.JPG.
const WildcardMask kPictures(QStringLiteral("*.bmp;*.gif;*.jpg;*.jpeg"));

TEST(DirListing, ListsPlainVisibleMatchingFilesOnly) {
    test::Sandbox box;
    box.file("b.JPG");
    box.file("a.jpg");
    box.file("C.gif");
    box.file(".hidden.jpg");
    box.file("notes.txt");
    box.folder("album.jpg"); // a folder with a picture's name
    ASSERT_TRUE(QFile::link(box.at("a.jpg"), box.at("link.jpg")));
    ASSERT_TRUE(QFile::link(box.at("missing.jpg"), box.at("dangling.jpg")));
    ASSERT_TRUE(QFile::link(box.at("album.jpg"), box.at("folderlink.jpg")));

    // A link counts as what it points to: the one to a file is listed, the dangling one and the
    // one to a folder are not.
    EXPECT_EQ(listFiles(box.path(), kPictures), QStringList({"a.jpg", "b.JPG", "C.gif", "link.jpg"}));
}

TEST(DirListing, NamesThatAreNotUtf8AreLeftOutAndReportedReadably) {
    test::Sandbox box;
    const QByteArray folder = QFile::encodeName(box.path()) + '/';
    // The third name is the valid encoding of U+FFFD itself, so finding that character in a
    // decoded name does not prove the bytes were bad. The last one does not match the mask and
    // must not be reported either.
    for (const QByteArray& name :
         {QByteArray("\xff.jpg"), QByteArray("\xfe.jpg"), QByteArray("\xef\xbf\xbd.jpg"),
          QByteArray("caf\xc3\xa9.jpg"), QByteArray("caf\xe9.jpg"), QByteArray("\xff.txt")}) {
        // Created with open(), because a QString could not carry these bytes to the file system
        // unchanged.
        const int fd = ::open((folder + name).constData(), O_CREAT | O_WRONLY, 0644);
        ASSERT_GE(fd, 0);
        ::close(fd);
    }
    QStringList leftOut;
    EXPECT_EQ(listFiles(box.path(), kPictures, &leftOut),
              QStringList({QStringLiteral("caf\u00e9.jpg"), QStringLiteral("\uFFFD.jpg")}));
    EXPECT_EQ(leftOut, QStringList({"\\xFE.jpg", "\\xFF.jpg", "caf\\xE9.jpg"}));

    // Valid sequences stay readable and each bad byte is escaped by itself: in the third row é
    // survives and only 0x80 is written out.
    const struct {
        QByteArray bytes;
        QString shown;
    } rows[] = {
        {"plain.jpg", "plain.jpg"},
        {"\xff", "\\xFF"},
        {"caf\xc3\xa9\x80", QStringLiteral("caf\u00e9\\x80")},
        {"\xe2\x82", "\\xE2\\x82"},          // a sequence cut short
        {"\xed\xa0\x80", "\\xED\\xA0\\x80"}, // a surrogate, which UTF-8 may not carry
        {"\xf0\x9f\x98\x80!", QStringLiteral("\U0001F600!")},
    };
    for (const auto& row : rows)
        EXPECT_EQ(escapedName(row.bytes), row.shown) << row.bytes.toHex().toStdString();
}

TEST(DirListing, AFileMatchedByTwoPatternsIsListedOnce) {
    test::Sandbox box;
    box.file("a.jpg");
    box.file("b.gif");
    // a.jpg fits all three patterns, b.gif only the last.
    EXPECT_EQ(listFiles(box.path(), WildcardMask("*.jpg;a*;*")), QStringList({"a.jpg", "b.gif"}));
}

TEST(DirListing, SortsWithoutRegardToCaseThenExactly) {
    QStringList names{"b", "a1", "B", "a", "_x", "A", "Zed", "ä"};
    sortNoCase(names);
    // Names equal but for case fall back to the exact order, so A precedes a. The underscore comes
    // before the letters and ä after Z, by character code and not by the rules of a language.
    EXPECT_EQ(names, QStringList({"_x", "A", "a", "a1", "B", "b", "Zed", "ä"}));
    // A sort needs this: no name may come before itself.
    EXPECT_FALSE(lessNoCase(u"a", u"a"));
}

TEST(DirListing, ListsSubfoldersAndLinksToFolders) {
    test::Sandbox box;
    box.folder("Zoo");
    box.folder("apple");
    box.folder(".git");
    box.file("file.jpg");
    ASSERT_TRUE(QFile::link(box.at("Zoo"), box.at("mango")));
    EXPECT_EQ(listFolders(box.path()), QStringList({"apple", "mango", "Zoo"}));
}

TEST(DirListing, AFolderThatCannotBeReadRaisesAnErrorNamingIt) {
    test::Sandbox box;
    const QString missing = box.at("gone");
    const QString file = box.file("plain.jpg");
    for (const QString& folder : {missing, file}) {
        SCOPED_TRACE(folder.toStdString());
        try {
            listFiles(folder, kPictures);
            ADD_FAILURE() << "no error";
        } catch (const FileError& error) {
            EXPECT_TRUE(QString::fromUtf8(error.what()).contains(folder)) << error.what();
        }
        EXPECT_THROW(listFolders(folder), FileError);
    }
}

TEST(DirListing, AFolderWithoutReadPermissionRaisesAnError) {
    if (geteuid() == 0)
        GTEST_SKIP() << "permissions do not bind root";
    test::Sandbox box;
    const QString locked = box.folder("locked");
    box.file("locked/a.jpg");
    // Write and search but no read permission: the folder can be entered but not listed.
    ASSERT_EQ(chmod(QFile::encodeName(locked).constData(), 0300), 0);
    EXPECT_THROW(listFiles(locked, kPictures), FileError);
    // Gives the read permission back, without which the folder could not be listed to remove its
    // contents. The check above does not end the test when it fails, so this line is still
    // reached.
    chmod(QFile::encodeName(locked).constData(), 0700);
}

} // namespace
} // namespace quillo::platform
