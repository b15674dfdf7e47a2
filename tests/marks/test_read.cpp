/*
 * Checks that reading a picture's marks gives the right rating and label and names the file they
 * came from. The tests put pictures and sidecars built by fixture helpers into a Sandbox, call
 * readMarks on a picture there and compare the Marks it returns. A parameter table covers the
 * naming and embedding conventions, and separate tests cover percent ratings, sidecars that
 * disagree, formats written by exiftool and a broken sidecar. The last test works on bare packets
 * without files and holds the light reader and the exiv2 one to the same answer.
 */
#include "marks/markfiles.h"
#include "marks/xmppacket.h"
#include "tests/marks/fixtures.h"
#include "tests/support/sandbox.h"

#include <QDateTime>
#include <QFile>

#include <gtest/gtest.h>

namespace quillo::test {
namespace {

using quillo::marks::Marks;
using quillo::marks::Origin;
using quillo::marks::readMarks;
using namespace quillo::test::marks;

// Sets a file's modification time, seconds from now.
void age(const QString& path, int seconds) {
    QFile file(path);
    // A failed assertion returns from this helper only; the calling test is marked failed but runs
    // on. The file must be open before setFileTime can change its time.
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    ASSERT_TRUE(
        file.setFileTime(QDateTime::currentDateTime().addSecs(seconds), QFileDevice::FileModificationTime));
}

// One folder and what reading one picture in it must give. The name becomes part of the gtest
// name, so it has to be unique in the table and made of letters, digits or underscores.
struct ReadCase {
    const char* name;
    QMap<QString, QByteArray> files;
    // The picture that is read, which need not be the one the sidecar is named after: a pair's
    // sidecar is also found from its JPEG.
    const char* picture;
    // Zero stands for no stars and -1 for rejected.
    int rating;
    const char* label;
    Origin origin;
    // The file the marks must be credited to. An empty string means that no file held marks; the
    // test then expects an empty QString rather than a path in the sandbox.
    const char* from;
};

class ConventionRead : public ::testing::TestWithParam<ReadCase> {};

TEST_P(ConventionRead, MarksComeFromTheFileThatHoldsThem) {
    const ReadCase& c = GetParam();
    Sandbox box;
    for (auto it = c.files.begin(); it != c.files.end(); ++it)
        box.file(it.key(), it.value());
    // The files are complete before this one read, so the result depends on the finished folder
    // and not on the order in which the map hands out its keys.
    const Marks marks = readMarks(box.at(c.picture));
    EXPECT_EQ(marks.rating, c.rating);
    EXPECT_EQ(marks.label, QString::fromUtf8(c.label));
    EXPECT_EQ(marks.origin, c.origin);
    EXPECT_EQ(marks.from, *c.from ? box.at(c.from) : QString());
    // A sidecar or packet that the reader could not parse would be listed here, so a case cannot
    // pass on right values while one of its files was given up as damaged.
    EXPECT_TRUE(marks.unreadable.isEmpty());
}

// The table's JPEG without marks: the case named nothing expects rating 0 and Origin::Nothing from
// it.
QByteArray jpeg() {
    return jpegWith();
}

// Sidecars may be called NAME.EXT.xmp or NAME.xmp, in another letter case too, and win over an
// embedded packet. Marks are taken from one source and not mixed: in sidecarBeatsEmbedded the
// sidecar's rating 1 comes with an empty label, although the JPEG itself says Red. A sidecar with
// neither rating nor label is passed over, so the embedded 2 counts. Of darktable's colours the
// first listed is taken: "4,2" gives 4, Purple. A sidecar named a.jpg2.xmp does not belong to
// a.jpg.
INSTANTIATE_TEST_SUITE_P(
    Marks, ConventionRead,
    ::testing::Values(
        ReadCase{"darktable",
                 {{"IMG_0042.CR2", "raw"}, {"IMG_0042.CR2.xmp", darktableSidecar(3, "1")}},
                 "IMG_0042.CR2",
                 3,
                 "Yellow",
                 Origin::Sidecar,
                 "IMG_0042.CR2.xmp"},
        ReadCase{"darktableRejected",
                 {{"IMG_0042.CR2", "raw"}, {"IMG_0042.CR2.xmp", darktableSidecar(-1)}},
                 "IMG_0042.CR2",
                 -1,
                 "",
                 Origin::Sidecar,
                 "IMG_0042.CR2.xmp"},
        ReadCase{"darktableTwoColoursTakesTheFirst",
                 {{"IMG_0042.CR2", "raw"}, {"IMG_0042.CR2.xmp", darktableSidecar(1, "4,2")}},
                 "IMG_0042.CR2",
                 1,
                 "Purple",
                 Origin::Sidecar,
                 "IMG_0042.CR2.xmp"},
        ReadCase{"lightroom",
                 {{"IMG_0042.CR2", "raw"}, {"IMG_0042.xmp", lightroomSidecar(2, "Green")}},
                 "IMG_0042.CR2",
                 2,
                 "Green",
                 Origin::Sidecar,
                 "IMG_0042.xmp"},
        ReadCase{
            "lightroomPairReadFromTheJpeg",
            {{"IMG_0042.CR2", "raw"}, {"IMG_0042.JPG", jpeg()}, {"IMG_0042.xmp", lightroomSidecar(4, "Red")}},
            "IMG_0042.JPG",
            4,
            "Red",
            Origin::Sidecar,
            "IMG_0042.xmp"},
        ReadCase{"lightroomOtherCase",
                 {{"img_0042.cr2", "raw"}, {"IMG_0042.XMP", lightroomSidecar(5)}},
                 "img_0042.cr2",
                 5,
                 "",
                 Origin::Sidecar,
                 "IMG_0042.XMP"},
        ReadCase{"digikamColourLabel",
                 {{"IMG_0042.JPG", jpeg()}, {"IMG_0042.JPG.xmp", digikamSidecar(4, 75, 5)}},
                 "IMG_0042.JPG",
                 4,
                 "Blue",
                 Origin::Sidecar,
                 "IMG_0042.JPG.xmp"},
        ReadCase{"lowerCaseLabel",
                 {{"a.png", "png"}, {"a.png.xmp", plainSidecar({{"xmp:Label", "red"}, {"xmp:Rating", "1"}})}},
                 "a.png",
                 1,
                 "Red",
                 Origin::Sidecar,
                 "a.png.xmp"},
        ReadCase{"otherProgramsLabelKept",
                 {{"a.png", "png"}, {"a.png.xmp", plainSidecar({{"xmp:Label", "Select"}})}},
                 "a.png",
                 0,
                 "Select",
                 Origin::Sidecar,
                 "a.png.xmp"},
        ReadCase{"embeddedInJpeg",
                 {{"IMG_0042.JPG", jpegWith(wrappedPacket(lightroomSidecar(5, "Red")))}},
                 "IMG_0042.JPG",
                 5,
                 "Red",
                 Origin::Embedded,
                 "IMG_0042.JPG"},
        ReadCase{"embeddedAfterExif",
                 {{"IMG_0042.JPG", jpegWith(wrappedPacket(lightroomSidecar(2, "Blue")), true)}},
                 "IMG_0042.JPG",
                 2,
                 "Blue",
                 Origin::Embedded,
                 "IMG_0042.JPG"},
        ReadCase{"embeddedWindowsRating",
                 {{"IMG_0042.JPG", jpegWith(wrappedPacket(plainSidecar({{"MicrosoftPhoto:Rating", "50"}})))}},
                 "IMG_0042.JPG",
                 3,
                 "",
                 Origin::Embedded,
                 "IMG_0042.JPG"},
        ReadCase{"embeddedInTiffLittleEndian",
                 {{"scan.tif", tiffWith(plainSidecar({{"xmp:Rating", "2"}}), false)}},
                 "scan.tif",
                 2,
                 "",
                 Origin::Embedded,
                 "scan.tif"},
        ReadCase{"embeddedInTiffBigEndian",
                 {{"scan.tiff", tiffWith(plainSidecar({{"xmp:Rating", "4"}, {"xmp:Label", "Blue"}}), true)}},
                 "scan.tiff",
                 4,
                 "Blue",
                 Origin::Embedded,
                 "scan.tiff"},
        ReadCase{"sidecarBeatsEmbedded",
                 {{"IMG_0042.JPG", jpegWith(wrappedPacket(lightroomSidecar(5, "Red")))},
                  {"IMG_0042.JPG.xmp", plainSidecar({{"xmp:Rating", "1"}})}},
                 "IMG_0042.JPG",
                 1,
                 "",
                 Origin::Sidecar,
                 "IMG_0042.JPG.xmp"},
        ReadCase{"sidecarWithoutMarksSaysNothing",
                 {{"IMG_0042.JPG", jpegWith(wrappedPacket(plainSidecar({{"xmp:Rating", "2"}})))},
                  {"IMG_0042.JPG.xmp", plainSidecar({{"xmp:CreatorTool", "scanner"}})}},
                 "IMG_0042.JPG",
                 2,
                 "",
                 Origin::Embedded,
                 "IMG_0042.JPG"},
        ReadCase{"nothing", {{"IMG_0042.JPG", jpeg()}}, "IMG_0042.JPG", 0, "", Origin::Nothing, ""},
        ReadCase{"anotherJpegsSidecarIsNotOurs",
                 {{"a.jpg", jpeg()}, {"a.jpg2.xmp", lightroomSidecar(3)}},
                 "a.jpg",
                 0,
                 "",
                 Origin::Nothing,
                 ""}),
    [](const auto& info) { return std::string(info.param.name); });

struct PercentCase {
    int percent;
    int stars;
};

// A percent rating counts only while xmp:Rating is absent, and maps to stars in bands: 1 to 12 is
// one star, 13 to 37 two, 38 to 62 three, 63 to 87 four and 88 to 100 five.
TEST(WindowsRating, PercentBecomesStarsWhereNothingElseIsSet) {
    // The values sit on both sides of each band's edge, so a limit moved by one fails: 37 must
    // still give 2 and 38 already 3. Zero stays unrated, while 1 is enough for a star.
    const PercentCase cases[] = {{0, 0},  {1, 1},  {12, 1}, {13, 2}, {37, 2}, {38, 3},
                                 {62, 3}, {63, 4}, {87, 4}, {88, 5}, {99, 5}, {100, 5}};
    Sandbox box;
    box.file("a.png", "png");
    for (const PercentCase& c : cases) {
        // The same sidecar is overwritten in each round, so a reader that remembered its answer by
        // path alone would fail at the next change of stars.
        box.file("a.png.xmp", plainSidecar({{"MicrosoftPhoto:Rating", QByteArray::number(c.percent)}}));
        EXPECT_EQ(readMarks(box.at("a.png")).rating, c.stars) << c.percent << "%";
    }
    // Here the two ratings contradict each other: 99 percent alone would be five stars, but the
    // two stars of xmp:Rating must win.
    box.file("a.png.xmp", plainSidecar({{"MicrosoftPhoto:Rating", "99"}, {"xmp:Rating", "2"}}));
    EXPECT_EQ(readMarks(box.at("a.png")).rating, 2) << "xmp:Rating is set";
}

TEST(SidecarsDisagree, TheOneModifiedLastWins) {
    Sandbox box;
    box.file("IMG_0042.CR2", "raw");
    const QString darktable = box.file("IMG_0042.CR2.xmp", darktableSidecar(1, "0"));
    const QString lightroom = box.file("IMG_0042.xmp", lightroomSidecar(4, "Blue"));
    // The times are set by hand because two files written one after the other could be too close
    // in age to tell which is newer. Lightroom's, 10 seconds old, is now newer than darktable's at
    // 100.
    age(darktable, -100);
    age(lightroom, -10);
    Marks marks = readMarks(box.at("IMG_0042.CR2"));
    EXPECT_EQ(marks.rating, 4);
    EXPECT_EQ(marks.label, "Blue");
    EXPECT_EQ(marks.from, lightroom);

    // Only the time changes, not a byte of either sidecar. With darktable's now 1 second old
    // against 10, the answer flips, which shows that age decides and not the name or the program.
    age(darktable, -1);
    marks = readMarks(box.at("IMG_0042.CR2"));
    EXPECT_EQ(marks.rating, 1);
    EXPECT_EQ(marks.label, "Red");
    EXPECT_EQ(marks.from, darktable);
}

TEST(EmbeddedRead, DngHeicAndAvifAsExiftoolWritesThem) {
    if (!haveExiftool())
        GTEST_SKIP() << "exiftool is not installed";
    // The ratings are strings because they are joined onto exiftool's arguments; the check below
    // turns them into numbers. The target names mix upper and lower case extensions.
    struct Case {
        const char* source;
        const char* name;
        const char* rating;
        const char* label;
    } const cases[] = {{"formats/no-preview.dng", "IMG_0042.DNG", "4", "Green"},
                       {"formats/quadrants.heic", "IMG_0042.HEIC", "2", "Red"},
                       {"formats/quadrants-with-40-thumbnail.heic", "IMG_0043.heic", "5", "Blue"},
                       {"formats/quadrants.avif", "IMG_0044.AVIF", "1", "Yellow"}};
    for (const Case& c : cases) {
        Sandbox box; // each alone: a DNG beside a HEIC of the same name would be a pair
        const QString picture = box.at(c.name);
        // The sample is copied first because exiftool then writes into the picture, and the test
        // data must stay as it is for the next run.
        ASSERT_TRUE(QFile::copy(QStringLiteral(QUILLO_TEST_DATA "/") + c.source, picture));
        ASSERT_TRUE(exiftoolWrite(picture, {QStringLiteral("-XMP-xmp:Rating=") + c.rating,
                                            QStringLiteral("-XMP-xmp:Label=") + c.label}))
            << c.name;
        const Marks marks = readMarks(picture);
        EXPECT_EQ(marks.rating, QByteArray(c.rating).toInt()) << c.name;
        EXPECT_EQ(marks.label, c.label) << c.name;
        // No sidecar was made, so the marks can have come only from the packet inside the picture.
        EXPECT_EQ(marks.origin, Origin::Embedded) << c.name;
        EXPECT_EQ(marks.from, picture) << c.name;
    }
}

TEST(DamagedSidecar, ListedAsUnreadableAndTheOtherSidecarsStillCount) {
    Sandbox box;
    box.file("IMG_0042.CR2", "raw");
    box.file("IMG_0042.xmp", lightroomSidecar(3));
    // The text breaks off inside an end tag, after a rating of 5 was already spelled out. A reader
    // that kept what it had seen so far would answer 5; the expected 3 comes from IMG_0042.xmp.
    const QString damaged =
        box.file("IMG_0042.CR2.xmp", "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"><rdf:RDF "
                                     "xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\">"
                                     "<xmp:Rating>5</xmp:Ra");
    const Marks marks = readMarks(box.at("IMG_0042.CR2"));
    EXPECT_EQ(marks.rating, 3);
    // The damaged file is reported by its full path, and the readable sidecar is not listed with
    // it.
    EXPECT_EQ(marks.unreadable, QStringList{damaged});
}

} // namespace
} // namespace quillo::test

namespace quillo::test {
namespace {

// The light reader that scans folders must read every packet as exiv2 does, or hand it over.
TEST(LightReader, ReadsEveryPacketAsExiv2Does) {
    // Besides the usual sidecars, the set holds the spots where two parsers easily part: two
    // colours, a rating that is not a number beside a valid percent, an empty label, a label in
    // lower case and the packet wrapping.
    const QByteArray packets[] = {
        darktableSidecar(3, "1"),
        darktableSidecar(-1),
        darktableSidecar(2, "4,0"),
        lightroomSidecar(0),
        lightroomSidecar(5, "Purple"),
        digikamSidecar(2, 25, 4),
        plainSidecar({{"MicrosoftPhoto:Rating", "63"}}),
        plainSidecar({{"xmp:Rating", "abc"}, {"MicrosoftPhoto:Rating", "13"}}),
        plainSidecar({{"xmp:Label", ""}}),
        wrappedPacket(lightroomSidecar(4, "yellow")),
        // Properties as elements, and one description per namespace.
        R"(<x:xmpmeta xmlns:x="adobe:ns:meta/"><rdf:RDF xmlns:rdf="http://www.w3.org/1999/02/22-rdf-syntax-ns#">
<rdf:Description rdf:about="" xmlns:xmp="http://ns.adobe.com/xap/1.0/"><xmp:Rating>2</xmp:Rating>
<xmp:Label>Blue</xmp:Label></rdf:Description>
<rdf:Description rdf:about="" xmlns:darktable="http://darktable.sf.net/" darktable:xmp_version="5"/>
</rdf:RDF></x:xmpmeta>)",
        // A rating nested in a structure is not the picture's rating.
        R"(<rdf:RDF xmlns:rdf="http://www.w3.org/1999/02/22-rdf-syntax-ns#"><rdf:Description rdf:about=""
 xmlns:xmp="http://ns.adobe.com/xap/1.0/" xmlns:crs="http://ns.adobe.com/camera-raw-settings/1.0/">
<crs:Look><rdf:Description xmp:Rating="4"/></crs:Look></rdf:Description></rdf:RDF>)",
    };
    for (const QByteArray& packet : packets) {
        const auto light = quillo::marks::detail::marksOfPacket(packet);
        const auto exiv2 = quillo::marks::detail::marksOfPacketThroughExiv2(packet);
        // Both readers must give a result here. Passing a packet on is no valid answer for this
        // set, and the lines below need both values to be present.
        ASSERT_TRUE(light && exiv2) << packet.toStdString();
        // Compared apart from the values, since a rating of 0 alone does not tell a packet that
        // says 0 from one that says nothing. The readers are held against each other and not
        // against fixed numbers; those are in ConventionRead.
        EXPECT_EQ(light->holdsAny, exiv2->holdsAny) << packet.toStdString();
        EXPECT_EQ(light->rating, exiv2->rating) << packet.toStdString();
        EXPECT_EQ(light->label, exiv2->label) << packet.toStdString();
        EXPECT_EQ(light->darktable, exiv2->darktable) << packet.toStdString();
    }
}

} // namespace
} // namespace quillo::test
