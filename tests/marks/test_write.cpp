/*
 * Checks what writing a mark does to the files around a picture: which sidecars are written or
 * made, that the rest of their content survives, and that a refusal leaves them untouched. Most
 * tests call writeMarks on a picture in a Sandbox, then look at the MarkOutcome, the bytes on disk
 * and what readMarks says afterwards. The outcome carries the former bytes and the new identity of
 * the files written, which an undo builds on. A callback given to writeMarks lets two tests change
 * the folder in the middle of a write.
 */
#include "marks/markfiles.h"
#include "tests/marks/fixtures.h"
#include "tests/support/sandbox.h"

#include <QDateTime>
#include <QFile>
#include <QSet>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quillo::test {
namespace {

using quillo::marks::MarkChange;
using quillo::marks::MarkOutcome;
using quillo::marks::Marks;
using quillo::marks::MarksError;
using quillo::marks::readMarks;
using quillo::marks::writeMarks;
using namespace quillo::test::marks;

// Marks as the tests write them: a rating and a label.
Marks marked(int rating, const char* label) {
    Marks marks;
    marks.rating = rating;
    marks.label = QString::fromUtf8(label);
    return marks;
}

// Names the tags that were altered, removed or added between two readings. With A=1 and B empty
// before, and A=2 and C=3 after, the result is A, B and C.
QSet<QString> changedTags(const QMap<QString, QString>& before, const QMap<QString, QString>& after) {
    QSet<QString> changed;
    // The default value marks a missing tag. Without it a tag that was empty and then vanished
    // would compare equal to an empty string and go unnoticed. The hex escape ends before the g,
    // which is no hex digit.
    for (auto it = before.begin(); it != before.end(); ++it)
        if (after.value(it.key(), QStringLiteral("\x01gone")) != it.value())
            changed << it.key();
    // Values were compared in the first loop, so only tags that are new are left to find.
    for (auto it = after.begin(); it != after.end(); ++it)
        if (!before.contains(it.key()))
            changed << it.key();
    return changed;
}

// A folder, the picture marked in it, and the two lists that must follow from it.
struct WhereCase {
    const char* name;
    QStringList present; // files there before; a name ending in .xmp gets a sidecar without marks
    const char* marked;
    // Relative to the sandbox and in sorted order, since the test sorts the outcome's paths before
    // it compares them.
    QStringList written; // the sidecars that get the mark
    // Pictures in the folder that are missing from this list must still read as 0 stars.
    QStringList rated;   // the pictures that have it afterwards
};

class WhereWritten : public ::testing::TestWithParam<WhereCase> {};

TEST_P(WhereWritten, EachExistingSidecarOrTheOneItsKindKeeps) {
    const WhereCase& c = GetParam();
    Sandbox box;
    QMap<QString, QByteArray> pictures;
    for (const QString& name : c.present) {
        // The sidecars start without marks, so four stars are a change for any of them. A
        // picture's content is its own name, which makes the contents differ and shows a mix-up of
        // two files.
        const QByteArray content = name.endsWith(QLatin1String(".xmp"), Qt::CaseInsensitive)
                                       ? plainSidecar({{"xmp:CreatorTool", "x"}})
                                       : name.toUtf8();
        box.file(name, content);
        if (!name.endsWith(QLatin1String(".xmp"), Qt::CaseInsensitive))
            pictures.insert(name, content);
    }
    // Taken before the write; what may exist afterwards is this list plus the expected sidecars.
    const QStringList before = box.entries();
    const MarkOutcome outcome = writeMarks(box.at(c.marked), MarkChange::stars(4));

    QStringList written;
    // Cuts off the sandbox path and the slash after it, hence the one added to the length.
    for (const auto& file : outcome.files)
        written << file.path.mid(box.path().size() + 1);
    written.sort();
    EXPECT_EQ(written, c.written);
    QStringList expected = before;
    for (const QString& name : c.written)
        if (!expected.contains(name))
            expected << name;
    // New names were appended at the end and must be sorted in to match the listing.
    expected.sort();
    EXPECT_EQ(box.entries(), expected) << "no other file made, none left behind";
    for (auto it = pictures.begin(); it != pictures.end(); ++it)
        EXPECT_EQ(box.read(it.key()), it.value()) << "the picture itself is never written";
    for (auto it = pictures.begin(); it != pictures.end(); ++it)
        EXPECT_EQ(readMarks(box.at(it.key())).rating, c.rated.contains(it.key()) ? 4 : 0)
            << it.key().toStdString();
}

// Existing sidecars take the mark, both of them if both names exist, and no further one is made.
// Without any, a raw file or a raw and JPEG pair gets NAME.xmp and another picture NAME.EXT.xmp. A
// pair's new sidecar follows the raw file's spelling: img_0042.nef with IMG_0042.JPG gives
// img_0042.xmp. A JPEG and a PNG of one name are no pair, so the PNG stays unmarked.
INSTANTIATE_TEST_SUITE_P(
    Marks, WhereWritten,
    ::testing::Values(WhereCase{"raw", {"IMG_0042.CR2"}, "IMG_0042.CR2", {"IMG_0042.xmp"}, {"IMG_0042.CR2"}},
                      WhereCase{
                          "jpeg", {"IMG_0042.JPG"}, "IMG_0042.JPG", {"IMG_0042.JPG.xmp"}, {"IMG_0042.JPG"}},
                      WhereCase{"png", {"scan.png"}, "scan.png", {"scan.png.xmp"}, {"scan.png"}},
                      WhereCase{"pairMarkedOnItsJpeg",
                                {"IMG_0042.CR2", "IMG_0042.JPG"},
                                "IMG_0042.JPG",
                                {"IMG_0042.xmp"},
                                {"IMG_0042.CR2", "IMG_0042.JPG"}},
                      WhereCase{"pairWithTheRawInOtherCase",
                                {"img_0042.nef", "IMG_0042.JPG"},
                                "IMG_0042.JPG",
                                {"img_0042.xmp"},
                                {"img_0042.nef", "IMG_0042.JPG"}},
                      WhereCase{"darktablesForARaw",
                                {"IMG_0042.CR2", "IMG_0042.CR2.xmp"},
                                "IMG_0042.CR2",
                                {"IMG_0042.CR2.xmp"},
                                {"IMG_0042.CR2"}},
                      WhereCase{"lightroomsForAJpeg",
                                {"IMG_0042.JPG", "IMG_0042.xmp"},
                                "IMG_0042.JPG",
                                {"IMG_0042.xmp"},
                                {"IMG_0042.JPG"}},
                      WhereCase{"bothNames",
                                {"IMG_0042.CR2", "IMG_0042.CR2.xmp", "IMG_0042.XMP"},
                                "IMG_0042.CR2",
                                {"IMG_0042.CR2.xmp", "IMG_0042.XMP"},
                                {"IMG_0042.CR2"}},
                      WhereCase{"pairWithTheJpegsOwn",
                                {"IMG_0042.CR2", "IMG_0042.JPG", "IMG_0042.JPG.xmp"},
                                "IMG_0042.CR2",
                                {"IMG_0042.JPG.xmp"},
                                {"IMG_0042.CR2", "IMG_0042.JPG"}},
                      WhereCase{"jpegBesideAnotherPictureOnly",
                                {"IMG_0042.JPG", "IMG_0042.PNG"},
                                "IMG_0042.JPG",
                                {"IMG_0042.JPG.xmp"},
                                {"IMG_0042.JPG"}}),
    [](const auto& info) { return std::string(info.param.name); });

struct MergeCase {
    const char* name;
    QByteArray sidecar;
    MarkChange change;
    // Compared for equality, so a tag listed here that did not change fails the case just like an
    // unlisted one that did.
    QSet<QString> changed; // exiftool's tags that may differ afterwards
    int rating;
    const char* label;
};

class MergeRoundTrip : public ::testing::TestWithParam<MergeCase> {};

// exiftool reads the sidecar before and after, so what survived is judged by a reader independent
// of the code that wrote it.
TEST_P(MergeRoundTrip, OnlyTheMarksChange) {
    if (!haveExiftool())
        GTEST_SKIP() << "exiftool is not installed";
    const MergeCase& c = GetParam();
    Sandbox box;
    box.file("IMG_0042.CR2", "raw");
    const QString sidecar = box.file("IMG_0042.CR2.xmp", c.sidecar);
    const auto before = exiftoolTags(sidecar);
    // With no tags read beforehand the comparison would say nothing about what was kept, so the
    // test ends here.
    ASSERT_FALSE(before.isEmpty());

    const MarkOutcome outcome = writeMarks(box.at("IMG_0042.CR2"), c.change);
    ASSERT_EQ(outcome.files.size(), 1);
    const auto after = exiftoolTags(sidecar);
    EXPECT_EQ(changedTags(before, after), c.changed);
    const Marks marks = readMarks(box.at("IMG_0042.CR2"));
    EXPECT_EQ(marks.rating, c.rating);
    EXPECT_EQ(marks.label, c.label);
}

// A label goes into xmp:Label and also into the program's own colour tag where the sidecar has
// one. In darktableLabelRemoved colour 3 is Blue, so toggling Blue takes it off, and only
// darktable's tag changes. In lightroomLabel the rating reads 0 before and after, yet its tag is
// expected to change along with the label.
INSTANTIATE_TEST_SUITE_P(
    Marks, MergeRoundTrip,
    ::testing::Values(
        MergeCase{"darktableStars", darktableSidecar(1), MarkChange::stars(4), {"XMP-xmp:Rating"}, 4, ""},
        MergeCase{"darktableLabel",
                  darktableSidecar(2),
                  MarkChange::toggleLabel("Blue"),
                  {"XMP-xmp:Label", "XMP-darktable:Colorlabels"},
                  2,
                  "Blue"},
        MergeCase{"darktableLabelReplacesBothColours",
                  darktableSidecar(2, "0,4"),
                  MarkChange::toggleLabel("Green"),
                  {"XMP-xmp:Label", "XMP-darktable:Colorlabels"},
                  2,
                  "Green"},
        MergeCase{"darktableLabelRemoved",
                  darktableSidecar(2, "3"),
                  MarkChange::toggleLabel("Blue"),
                  {"XMP-darktable:Colorlabels"},
                  2,
                  ""},
        MergeCase{"darktableReject",
                  darktableSidecar(3, "1"),
                  MarkChange::toggleReject(),
                  {"XMP-xmp:Rating"},
                  -1,
                  "Yellow"},
        MergeCase{"lightroomStars",
                  lightroomSidecar(2, "Green"),
                  MarkChange::stars(5),
                  {"XMP-xmp:Rating"},
                  5,
                  "Green"},
        MergeCase{"lightroomLabel",
                  lightroomSidecar(0),
                  MarkChange::toggleLabel("Red"),
                  {"XMP-xmp:Label", "XMP-xmp:Rating"},
                  0,
                  "Red"},
        MergeCase{"digikamLabel",
                  digikamSidecar(4, 75, 5),
                  MarkChange::toggleLabel("Yellow"),
                  {"XMP-xmp:Label", "XMP-digiKam:ColorLabel"},
                  4,
                  "Yellow"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(MarkUndo, BytesBeforeAndIdentityAfterPutEveryFileBackExactly) {
    Sandbox box;
    box.file("IMG_0042.CR2", "raw");
    const QByteArray darktable = darktableSidecar(2, "1");
    const QByteArray lightroom = lightroomSidecar(3, "Yellow");
    const QString dtPath = box.file("IMG_0042.CR2.xmp", darktable);
    const QString lrPath = box.file("IMG_0042.xmp", lightroom);
    // With the common umask of 022 a new file gets 0644, so a sidecar replaced without carrying
    // its mode over shows up in the stat below.
    ASSERT_EQ(::chmod(QFile::encodeName(lrPath).constData(), 0640), 0);

    const MarkOutcome outcome = writeMarks(box.at("IMG_0042.CR2"), MarkChange::stars(5));
    ASSERT_EQ(outcome.files.size(), 2);
    EXPECT_EQ(outcome.before.rating, 3);
    EXPECT_EQ(outcome.after.rating, 5);
    EXPECT_EQ(outcome.after.label, "Yellow");
    for (const auto& file : outcome.files) {
        // Must hold before the next line reads through it; an empty value means that the file did
        // not exist.
        ASSERT_TRUE(file.before);
        EXPECT_EQ(*file.before, file.path == dtPath ? darktable : lightroom);
        // The identity has to be that of the file now under this name, so that a later undo can
        // tell whether it was changed since.
        EXPECT_EQ(file.after, *platform::identityOfName(file.path));
    }
    struct stat st;
    ASSERT_EQ(::stat(QFile::encodeName(lrPath).constData(), &st), 0);
    // The mask drops the file type bits from st_mode and leaves the permission bits.
    EXPECT_EQ(st.st_mode & 07777, 0640u) << "permissions kept";
    // Plays the part of an undo: the kept bytes alone must be enough to restore both sidecars.
    for (const auto& file : outcome.files)
        box.file(file.path.mid(box.path().size() + 1), *file.before);
    EXPECT_EQ(box.read("IMG_0042.CR2.xmp"), darktable);
    EXPECT_EQ(box.read("IMG_0042.xmp"), lightroom);

    // A sidecar the mark made: nothing was there before.
    const QString jpeg = box.file("b.jpg", jpegWith());
    const MarkOutcome made = writeMarks(jpeg, MarkChange::toggleLabel("Red"));
    ASSERT_EQ(made.files.size(), 1);
    EXPECT_EQ(made.files[0].path, box.at("b.jpg.xmp"));
    // Empty and not zero bytes long: an undo must delete this file rather than write an empty one.
    EXPECT_FALSE(made.files[0].before);
    EXPECT_EQ(readMarks(jpeg).label, "Red");
}

TEST(MarkUndo, NothingWrittenWhenTheMarksAreSoAlready) {
    Sandbox box;
    const QString jpeg = box.file("a.jpg", jpegWith());
    // Zero stars on an unmarked picture is no change, so no sidecar may appear for it.
    EXPECT_TRUE(writeMarks(jpeg, MarkChange::stars(0)).files.isEmpty());
    EXPECT_FALSE(box.exists("a.jpg.xmp"));
    box.file("a.jpg.xmp", plainSidecar({{"xmp:Rating", "3"}}));
    // Setting stars is no toggle: three on three leaves them and writes nothing.
    EXPECT_TRUE(writeMarks(jpeg, MarkChange::stars(3)).files.isEmpty());
}

// Works on values without any file. Labels and rejection toggle against the current marks while
// stars are set outright.
TEST(MarkChanges, TogglesAgainstTheMarksOnDisk) {
    // Rejecting replaces the stars and does not remember them: 3 becomes -1, and a second toggle
    // gives 0, not 3. The label stays through both. A label given as "blue" comes out as "Blue".
    struct Case {
        Marks now;
        MarkChange change;
        int rating;
        const char* label;
    } const cases[] = {
        {marked(3, "Red"), MarkChange::stars(0), 0, "Red"},
        {marked(-1, ""), MarkChange::stars(2), 2, ""},
        {marked(3, "Red"), MarkChange::toggleLabel("Red"), 3, ""},
        {marked(3, "Red"), MarkChange::toggleLabel("blue"), 3, "Blue"},
        {marked(3, ""), MarkChange::toggleReject(), -1, ""},
        {marked(-1, "Green"), MarkChange::toggleReject(), 0, "Green"},
    };
    for (const Case& c : cases) {
        const Marks after = c.change.appliedTo(c.now);
        EXPECT_EQ(after.rating, c.rating) << c.now.rating << " " << c.now.label.toStdString();
        EXPECT_EQ(after.label, c.label) << c.now.rating << " " << c.now.label.toStdString();
    }
}

TEST(MarkWhileChanged, ASidecarWrittenMeanwhileIsReadAgainAndMerged) {
    Sandbox box;
    box.file("IMG_0042.CR2", "raw");
    const QString sidecar = box.file("IMG_0042.CR2.xmp", darktableSidecar(1));
    int calls = 0;
    // darktable saves a new colour while Quillo writes its stars.
    const MarkOutcome outcome = writeMarks(box.at("IMG_0042.CR2"), MarkChange::stars(5), [&] {
        // Only the first call changes the sidecar. If each call did, every new attempt would find
        // the file changed again.
        if (calls++ == 0)
            box.file("IMG_0042.CR2.xmp", darktableSidecar(1, "2"));
    });
    // One call for the attempt that was overtaken and one for the attempt that succeeded.
    EXPECT_EQ(calls, 2);
    ASSERT_EQ(outcome.files.size(), 1);
    // The bytes kept for undo are those of the second reading. With the first ones an undo would
    // throw away the colour darktable had just saved.
    EXPECT_EQ(*outcome.files[0].before, darktableSidecar(1, "2"));
    const Marks marks = readMarks(box.at("IMG_0042.CR2"));
    EXPECT_EQ(marks.rating, 5);
    EXPECT_EQ(marks.label, "Green");
    // Part of darktable's own editing data, which must come through the merge beside the new
    // stars.
    EXPECT_TRUE(box.read("IMG_0042.CR2.xmp").contains("filmicrgb"));
    EXPECT_EQ(box.entries().size(), 2) << "no temporary file left";
    (void)sidecar;
}

TEST(MarkWhileChanged, ASidecarThatAppearsMeanwhileIsMergedNotReplaced) {
    Sandbox box;
    const QString jpeg = box.file("a.jpg", jpegWith());
    int calls = 0;
    const MarkOutcome outcome = writeMarks(jpeg, MarkChange::stars(4), [&] {
        if (calls++ == 0)
            box.file("a.jpg.xmp", darktableSidecar(1, "2"));
    });
    ASSERT_EQ(outcome.files.size(), 1);
    // No sidecar existed when the write began, yet the former bytes are set: the file that
    // appeared was read and merged, and an undo must bring it back instead of deleting it.
    EXPECT_EQ(*outcome.files[0].before, darktableSidecar(1, "2"));
    const Marks marks = readMarks(jpeg);
    EXPECT_EQ(marks.rating, 4);
    EXPECT_EQ(marks.label, "Green");
    EXPECT_TRUE(box.read("a.jpg.xmp").contains("filmicrgb"));
    EXPECT_EQ(box.entries().size(), 2);
}

TEST(DamagedSidecar, LeftAsItIsAndTheMarkRefusedNamingIt) {
    // Plain text, binary data and XML that stops inside a tag. The binary one needs its length
    // given, as its first byte is a zero that would otherwise end the string at once; three bytes
    // and the seven letters make 10.
    const QByteArray damaged[] = {
        "not xmp at all\n", QByteArray("\x00\x01\x02garbage", 10),
        "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"><rdf:RDF xmlns:rdf=\"http://www.w3.org/"
        "1999/02/22-rdf-syntax-ns#\"><rdf:Description"};
    for (const QByteArray& bytes : damaged) {
        Sandbox box;
        box.file("IMG_0042.CR2", "raw");
        // A good sidecar stands beside the damaged one. It must keep its bytes, so the damage has
        // to be found before either is written.
        const QByteArray lightroom = lightroomSidecar(2);
        box.file("IMG_0042.xmp", lightroom);
        const QString bad = box.file("IMG_0042.CR2.xmp", bytes);
        try {
            writeMarks(box.at("IMG_0042.CR2"), MarkChange::stars(4));
            // Reached only if writeMarks returned without an error.
            ADD_FAILURE() << "no error for " << bytes.toStdString();
        } catch (const MarksError& e) {
            EXPECT_TRUE(QString::fromUtf8(e.what()).contains(bad)) << e.what();
        }
        EXPECT_EQ(box.read("IMG_0042.CR2.xmp"), bytes);
        EXPECT_EQ(box.read("IMG_0042.xmp"), lightroom) << "the other sidecar is not written either";
        EXPECT_EQ(box.entries().size(), 3);
    }
}

// Makes a folder unwritable for as long as it lives, in a way root respects too (the immutable
// flag) when the tests run as root; false when neither way is open.
class UnwritableFolder {
public:
    // Root is not held back by permission bits, so for root the immutable flag is used instead. It
    // depends on the file system and on privileges, and where it cannot be set ok() stays false.
    explicit UnwritableFolder(const QString& path) : FPath(QFile::encodeName(path)) {
        if (::geteuid() != 0) {
            FOk = ::chmod(FPath.constData(), 0555) == 0;
            return;
        }
        const int fd = ::open(FPath.constData(), O_RDONLY | O_DIRECTORY);
        int flags = 0;
        // The chain stops at the first failure, so flags are set only after they were read. The
        // flag is added to those already there, which keeps the others.
        FOk = fd >= 0 && ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0 &&
              (flags |= FS_IMMUTABLE_FL, ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0);
        // Tells the destructor which of the two ways it has to undo.
        FImmutable = FOk;
        if (fd >= 0)
            ::close(fd);
    }
    // Declare the object after its Sandbox: locals are destroyed in reverse order, so the folder
    // is writable again by the time the sandbox's own destructor runs.
    ~UnwritableFolder() {
        if (!FOk)
            return;
        if (!FImmutable) {
            ::chmod(FPath.constData(), 0755);
            return;
        }
        const int fd = ::open(FPath.constData(), O_RDONLY | O_DIRECTORY);
        int flags = 0;
        if (fd >= 0 && ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0) {
            // The flags are read again and just this bit is cleared, so others set on the folder
            // stay.
            flags &= ~FS_IMMUTABLE_FL;
            ::ioctl(fd, FS_IOC_SETFLAGS, &flags);
        }
        if (fd >= 0)
            ::close(fd);
    }
    // Check this before relying on the lock; when false, the folder may still be writable.
    bool ok() const { return FOk; }

private:
    QByteArray FPath;
    bool FOk = false;
    bool FImmutable = false;
};

TEST(UnwritableFolder, NothingChangesNotEvenAWritableSidecar) {
    Sandbox box;
    box.file("pics/IMG_0042.CR2", "raw");
    box.file("pics/IMG_0042.JPG", jpegWith());
    const QByteArray darktable = darktableSidecar(2);
    const QString dt = box.file("pics/IMG_0042.CR2.xmp", darktable);
    box.file("pics/lone.jpg", jpegWith());
    // Locked only now, because the files above could not be made in it afterwards.
    UnwritableFolder locked(box.at("pics"));
    if (!locked.ok())
        GTEST_SKIP() << "cannot make a folder unwritable here";
    // The first picture shares a sidecar that exists and is itself writable; the second would need
    // a new one. Both must fail, since the folder takes no new names.
    for (const char* picture : {"pics/IMG_0042.JPG", "pics/lone.jpg"}) {
        try {
            writeMarks(box.at(picture), MarkChange::stars(5));
            ADD_FAILURE() << "no error for " << picture;
        } catch (const platform::FileError& e) {
            EXPECT_TRUE(QString::fromUtf8(e.what()).contains(box.at("pics/"))) << e.what();
        }
    }
    EXPECT_EQ(box.read("pics/IMG_0042.CR2.xmp"), darktable);
    // The two pictures of the pair, darktable's sidecar and lone.jpg: no temporary or new file is
    // left.
    EXPECT_EQ(box.entries("pics").size(), 4);
    (void)dt;
}

} // namespace
} // namespace quillo::test
