/*
 * Runs wildcard masks against names from one table and asks for each verdict twice, once with the
 * decoded name and once with the same UTF-8 bytes, so that both entry points must agree. A second
 * test leaves matching aside and checks how a mask text is cut into patterns and when a mask
 * counts as empty.
 */
#include "platform/wildcard.h"
#include "tests/support/printers.h"

#include <gtest/gtest.h>

namespace quillo::platform {
namespace {

struct MatchRow {
    const char* mask;
    const char* name;
    bool expected;
};

// Patterns are alternatives separated by semicolons, and a mask with no pattern left matches
// nothing. Letter case is ignored beyond ASCII too: É matches é, but not a plain e. The last two
// rows put seven stars over a long run of one letter, where a matcher that tried every way to
// share the run out would take far too long.
const MatchRow kMatchRows[] = {
    {"*.jpg", "IMG_0001.JPG", true},
    {"*.jpg", "photo.jpeg", false},
    {"*.jpg", "x.jpg.txt", false},
    {"*.jpg", ".jpg", true},
    {"*.jpg", "", false},
    {" *.jpg ", "a.jpg", true},
    {";;", "a.jpg", false},
    {"", "a.jpg", false},
    {"*", "README", true},
    {"**", "x", true},
    {"?", "a", true},
    {"?", "ab", false},
    {"?", "", false},
    {"?.gif", "a.GIF", true},
    {"?.gif", "ab.gif", false},
    {"a*b*c", "aXXbYYc", true},
    {"a*b*c", "aXXbYY", false},
    {"*.bmp;;*.GIF", "anim.gif", true},
    {"*.bmp; ;*.GIF", "anim.png", false},
    {"photo.jpg", "PHOTO.JPG", true},
    {"photo.jpg", "photo.jpgx", false},
    {"*.jpg", "été.JPG", true},
    {"É*.png", "éte.PNG", true},
    {"É*.png", "ete.png", false},
    {"*a*a*a*a*a*a*b", "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa", false},
    {"*a*a*a*a*a*a*b", "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaab", true},
};

TEST(WildcardMask, MatchesByTable) {
    for (const MatchRow& row : kMatchRows) {
        SCOPED_TRACE(testing::Message() << "mask \"" << row.mask << "\", name \"" << row.name << "\"");
        const WildcardMask mask(QString::fromUtf8(row.mask));
        EXPECT_EQ(mask.matches(QString::fromUtf8(row.name)), row.expected);
        // The file system's bytes must give the same answer as the decoded name.
        EXPECT_EQ(mask.matchesEncoded(row.name), row.expected);
    }
}

TEST(WildcardMask, SplitsTrimsAndDropsEmptyPatterns) {
    EXPECT_EQ(splitMask(" *.jpg ;; *.gif;"), QStringList({"*.jpg", "*.gif"}));
    EXPECT_TRUE(WildcardMask(";; ;").isEmpty());
    const WildcardMask mask("*.bmp;*.jpg");
    EXPECT_EQ(mask.text(), "*.bmp;*.jpg");
    EXPECT_EQ(mask.patterns().size(), 2);
}

} // namespace
} // namespace quillo::platform
