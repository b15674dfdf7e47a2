/*
 * Checks real decoding for the full view, from files on disk to the pictures and facts handed
 * back. The helpers build JPEGs with a known left and right half and, when asked, a hand-made EXIF
 * block, so that size, turning and date can be foreseen. The fixture writes such files to a
 * sandbox and collects what the source answers through onReady. Most checks go through shown(),
 * which requests a picture, waits for the source to be idle and picks the final answer. The tests
 * of decoding ahead look at the answers before any wait, as their point is when an answer comes.
 */
#include "fullview/pipelinesource.h"
#include "pipeline/pipeline.h"
#include "tests/support/printers.h"
#include "tests/support/sandbox.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QImage>

#include <sys/stat.h>

namespace quillo::fullview {
namespace {

QByteArray le16(int v) {
    return QByteArray(1, char(v & 0xff)) + QByteArray(1, char((v >> 8) & 0xff));
}
QByteArray le32(quint32 v) {
    return le16(int(v & 0xffff)) + le16(int(v >> 16));
}
// One 12-byte IFD entry: tag, type, count and a value field of four bytes. A short value is padded
// with zeros, so orientation 6 becomes 06 00 00 00; a longer one would be cut, so the caller
// stores it elsewhere and passes its offset.
QByteArray entry(int tag, int type, quint32 count, QByteArray value) {
    value.resize(4, '\0');
    return le16(tag) + le16(type) + le32(count) + value;
}

// A little-endian TIFF block of EXIF: the orientation in IFD0 when given, and DateTimeOriginal in
// the EXIF IFD when given.
QByteArray exifBlock(int orientation, const QByteArray& taken) {
    // The length is given because the text holds a zero byte. IFD0 starts at 8, right after this
    // header.
    QByteArray tiff = QByteArray("II*\0", 4) + le32(8);
    const int entries = (orientation ? 1 : 0) + (taken.isEmpty() ? 0 : 1);
    // The EXIF IFD follows IFD0: header, entry count, entries and the offset of the next IFD. With
    // a date alone that is 8 + 2 + 12 + 4 = 26, with an orientation as well 38. Offsets count from
    // the "II" header, not from the "Exif" prefix added at the end.
    const quint32 exifIfd = 8 + 2 + 12 * entries + 4;
    tiff += le16(entries);
    // TIFF wants entries in ascending order of tag, so the orientation goes before the pointer to
    // the EXIF IFD.
    if (orientation)
        tiff += entry(0x0112, 3, 1, le16(orientation));
    if (!taken.isEmpty())
        tiff += entry(0x8769, 4, 1, le32(exifIfd));
    tiff += le32(0);
    if (!taken.isEmpty()) {
        // The date text lies behind the one-entry EXIF IFD, at 26 + 18 = 44 when there is no
        // orientation. Its count includes the closing zero byte. Storing it by offset is right
        // only for text that does not fit the four-byte value field.
        const quint32 text = exifIfd + 2 + 12 + 4;
        tiff += le16(1) + entry(0x9003, 2, quint32(taken.size() + 1), le32(text)) + le32(0);
        tiff += taken + QByteArray(1, '\0');
    }
    return QByteArray("Exif\0\0", 6) + tiff;
}

// A JPEG of width x height, red on its left half and blue on its right, with an EXIF block when
// an orientation or a date is given.
QByteArray halvesJpeg(int width, int height, int orientation = 0, const QByteArray& taken = {}) {
    QImage image(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            image.setPixel(x, y, x < width / 2 ? qRgb(255, 0, 0) : qRgb(0, 0, 255));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPG", 95);
    if (orientation == 0 && taken.isEmpty())
        return bytes;
    const QByteArray payload = exifBlock(orientation, taken);
    QByteArray segment("\xff\xe1");
    // The length is big-endian, unlike the TIFF data inside, and counts its own two bytes but not
    // the marker. An orientation alone makes a payload of 32 bytes and a length of 34.
    segment += char((payload.size() + 2) >> 8);
    segment += char((payload.size() + 2) & 0xff);
    segment += payload;
    // Byte 2 is just behind the start-of-image marker, ahead of the segments Qt wrote.
    bytes.insert(2, segment);
    return bytes;
}

// The limits leave room for JPEG loss, yet an even mix of the halves, about (128, 0, 128), is
// neither reddish nor bluish.
bool reddish(QRgb c) {
    return qRed(c) > 180 && qBlue(c) < 80;
}
bool bluish(QRgb c) {
    return qBlue(c) > 180 && qRed(c) < 80;
}

class PipelineSourceTest : public testing::Test {
protected:
    PipelineSourceTest() {
        for (const char* name : {"a.jpg", "b.jpg", "c.jpg"})
            paths << box.file(name, halvesJpeg(400, 300));
        source.onReady = [this](const ShownPicture& picture) {
            answers << picture;
            ready << picture.path;
        };
    }
    // The last real picture answered for path after the decodes settle.
    ShownPicture shown(const QString& path, QSize size, const QStringList& ahead = {}) {
        // Only answers is emptied here; a test that looks at ready clears it itself. If no final
        // answer comes, the result is an empty ShownPicture, whose error is empty too, so tests
        // must also check the image or another field.
        answers.clear();
        source.request(path, size, ahead);
        source.waitForIdle();
        for (auto it = answers.rbegin(); it != answers.rend(); ++it)
            if (it->path == path && !it->preliminary)
                return *it;
        return {};
    }

    test::Sandbox box;
    QStringList paths;
    QStringList ready;
    QList<ShownPicture> answers;
    // Declared last and so destroyed first, while the sandbox and the lists that onReady writes to
    // still exist.
    PipelineSource source;
};

TEST_F(PipelineSourceTest, FitsInsideTheBoxAndNeverEnlarges) {
    const QString big = box.file("big.jpg", halvesJpeg(1200, 800));
    const ShownPicture picture = shown(big, QSize(300, 300));
    ASSERT_TRUE(picture.error.isEmpty()) << picture.error.toStdString();
    EXPECT_EQ(picture.naturalSize, QSize(1200, 800));
    // The width decides: 300 / 1200 is a quarter, less than 300 / 800, and a quarter of 800 is
    // 200.
    EXPECT_EQ(picture.image.size(), QSize(300, 200));
    // Averaged, not picked: the halves stay pure after a fourfold shrink.
    EXPECT_TRUE(reddish(picture.image.pixel(10, 100)));
    EXPECT_TRUE(bluish(picture.image.pixel(290, 100)));
    EXPECT_EQ(shown(box.file("small.jpg", halvesJpeg(64, 48)), QSize(1920, 1080)).image.size(),
              QSize(64, 48));
    // An empty box asks for the natural size (100 %).
    EXPECT_EQ(shown(big, QSize()).image.size(), QSize(1200, 800));
}

TEST_F(PipelineSourceTest, PicturesComeUpright) {
    // Stored red left, blue right: 6 turns it clockwise (red on top), 8 the other way.
    for (const int orientation : {6, 8}) {
        const QString path =
            box.file(QStringLiteral("o%1.jpg").arg(orientation), halvesJpeg(120, 80, orientation));
        const ShownPicture picture = shown(path, QSize(1000, 1000));
        ASSERT_TRUE(picture.error.isEmpty()) << picture.error.toStdString();
        EXPECT_EQ(picture.naturalSize, QSize(80, 120));
        ASSERT_EQ(picture.image.size(), QSize(80, 120));
        // Both points lie far from the seam at half height. For 8 the red half is at the bottom,
        // so both checks must give false.
        EXPECT_EQ(reddish(picture.image.pixel(40, 10)), orientation == 6) << orientation;
        EXPECT_EQ(bluish(picture.image.pixel(40, 110)), orientation == 6) << orientation;
    }
}

TEST_F(PipelineSourceTest, AGifComesAsAnAnimationWithItsFirstFrame) {
    const QString path = QStringLiteral(QUILLO_TEST_DATA "/fullview/animation-first-frame-then-more.gif");
    const ShownPicture picture = shown(path, QSize(1920, 1080));
    ASSERT_TRUE(picture.error.isEmpty()) << picture.error.toStdString();
    ASSERT_NE(picture.animation, nullptr);
    EXPECT_EQ(picture.animation->frameIndex(), 0);
    EXPECT_EQ(picture.naturalSize, picture.animation->screenSize());
    EXPECT_EQ(picture.image.size(), picture.naturalSize);
    EXPECT_TRUE(picture.animation->nextFrame());
    EXPECT_EQ(picture.animation->frameIndex(), 1);
}

TEST_F(PipelineSourceTest, ErrorsComeBackNamingTheFile) {
    const QString notJpeg = box.file("fake.jpg", "not a picture at all");
    const QString notGif = box.file("fake.gif", "not a picture at all");
    for (const QString& path : {notJpeg, notGif}) {
        const ShownPicture picture = shown(path, QSize(100, 100));
        EXPECT_TRUE(picture.image.isNull()) << path.toStdString();
        EXPECT_EQ(picture.animation, nullptr) << path.toStdString();
        EXPECT_TRUE(picture.error.contains(path)) << picture.error.toStdString();
    }
}

TEST_F(PipelineSourceTest, FilesAheadAreThereAtOnceWhenAskedFor) {
    // The wait inside shown() also lets the files ahead finish, which the check below depends on.
    shown(paths[0], QSize(200, 200), {paths[1], paths[2]});
    ready.clear();
    source.request(paths[1], QSize(200, 200), {paths[2], paths[0]});
    // Decoded ahead: answered within the request itself.
    EXPECT_EQ(ready, QStringList{paths[1]});
}

TEST_F(PipelineSourceTest, WithoutDecodeAheadEachRequestWaitsForItsDecode) {
    source.setDecodeAhead(false);
    shown(paths[0], QSize(200, 200), {paths[1]});
    ready.clear();
    source.request(paths[1], QSize(200, 200), {paths[2]});
    EXPECT_TRUE(ready.isEmpty());
    source.waitForIdle();
    // A preliminary answer would be in ready as well, so only the last entry is compared.
    EXPECT_EQ(ready.last(), paths[1]);
}

TEST_F(PipelineSourceTest, TheFactsComeWithThePicture) {
    const QString dated = box.file("dated.jpg", halvesJpeg(64, 48, 0, "2021:07:14 09:30:05"));
    const ShownPicture picture = shown(dated, QSize(100, 100));
    EXPECT_EQ(picture.fileSize, QFileInfo(dated).size());
    EXPECT_EQ(picture.taken, QDateTime(QDate(2021, 7, 14), QTime(9, 30, 5)));
}

TEST(FileFacts, DateTakenElseTheFilesTime) {
    test::Sandbox box;
    struct Case {
        const char* name;
        QByteArray bytes;
        QDateTime taken; // invalid: the file's own time
    };
    // Zeros and blanks are date entries that are present but hold no date, so they must fall back
    // to the file's time just as a missing entry does.
    const Case cases[] = {
        {"dated.jpg", halvesJpeg(16, 16, 6, "2019:12:31 23:59:58"),
         QDateTime(QDate(2019, 12, 31), QTime(23, 59, 58))},
        {"undated.jpg", halvesJpeg(16, 16, 6), {}},
        {"no-clock.jpg", halvesJpeg(16, 16, 0, "0000:00:00 00:00:00"), {}},
        {"blank-date.jpg", halvesJpeg(16, 16, 0, "                   "), {}},
        {"plain.jpg", halvesJpeg(16, 16), {}},
        {"not-a-jpeg.jpg", "text", {}},
        {"other.bmp", "BM", {}},
    };
    for (const Case& c : cases) {
        const QString path = box.file(QString::fromLatin1(c.name), c.bytes);
        const FileFacts facts = readFileFacts(path);
        EXPECT_EQ(facts.size, c.bytes.size()) << c.name;
        EXPECT_EQ(facts.taken, c.taken.isValid() ? c.taken : QFileInfo(path).lastModified()) << c.name;
    }
    // Not a regular file: nothing is opened, nothing is known.
    const QString fifo = box.at("fifo.jpg");
    // Opening a FIFO to read normally blocks until a writer comes, so an attempt to read this one
    // would hang the test.
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    EXPECT_EQ(readFileFacts(fifo).size, -1);
    EXPECT_EQ(readFileFacts(box.at("gone.jpg")).size, -1);
}

} // namespace
} // namespace quillo::fullview
