#include "fullview/decodingsource.h"
#include "tests/support/printers.h"
#include "tests/support/sandbox.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QCoreApplication>
#include <QFile>
#include <QImage>

namespace quillo::fullview {
namespace {

// A JPEG of width x height, red on its left half and blue on its right, with an EXIF orientation
// when one is given.
QByteArray halvesJpeg(int width, int height, int orientation = 0) {
    QImage image(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            image.setPixel(x, y, x < width / 2 ? qRgb(255, 0, 0) : qRgb(0, 0, 255));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPG", 95);
    if (orientation == 0)
        return bytes;
    // APP1 "Exif": a little-endian TIFF header and one IFD entry, Orientation (0x0112), SHORT.
    QByteArray tiff("II*\0\x08\0\0\0\x01\0\x12\x01\x03\0\x01\0\0\0", 18);
    tiff += char(orientation);
    tiff += QByteArray(7, '\0');
    const QByteArray payload = QByteArray("Exif\0\0", 6) + tiff;
    QByteArray segment("\xff\xe1");
    segment += char((payload.size() + 2) >> 8);
    segment += char((payload.size() + 2) & 0xff);
    segment += payload;
    bytes.insert(2, segment);
    return bytes;
}

bool reddish(QRgb c) {
    return qRed(c) > 180 && qBlue(c) < 80;
}
bool bluish(QRgb c) {
    return qBlue(c) > 180 && qRed(c) < 80;
}

TEST(DecodeForView, FitsIntoTheBoxAtItsExactSize) {
    test::Sandbox box;
    const QString path = box.file("big.jpg", halvesJpeg(1200, 800));
    const ShownPicture picture = decodeForView(path, QSize(300, 300));
    EXPECT_TRUE(picture.error.isEmpty()) << picture.error.toStdString();
    EXPECT_EQ(picture.naturalSize, QSize(1200, 800));
    EXPECT_EQ(picture.image.size(), QSize(300, 200));
    EXPECT_EQ(picture.fileSize, QFileInfo(path).size());
    EXPECT_TRUE(picture.taken.isValid());
    // Averaged, not picked: the seam between the halves is a blend, the halves stay pure.
    EXPECT_TRUE(reddish(picture.image.pixel(10, 100)));
    EXPECT_TRUE(bluish(picture.image.pixel(290, 100)));
    // A small picture comes at its own size, and an empty box asks for the natural size.
    EXPECT_EQ(decodeForView(box.file("small.jpg", halvesJpeg(64, 48)), QSize(1920, 1080)).image.size(),
              QSize(64, 48));
    EXPECT_EQ(decodeForView(path, QSize()).image.size(), QSize(1200, 800));
}

TEST(DecodeForView, TurnsPicturesUprightAsTheirOrientationSays) {
    test::Sandbox box;
    struct Case {
        int orientation;
        QSize size;
        bool redFirst; // red at the top (turned) or at the left (not turned)
    };
    // Stored: red left, blue right. 6 turns clockwise (left goes to the top), 8 the other way,
    // 3 half a turn, 2 mirrors.
    const Case cases[] = {{1, {120, 80}, true}, {2, {120, 80}, false}, {3, {120, 80}, false},
                          {6, {80, 120}, true}, {8, {80, 120}, false}, {5, {80, 120}, true},
                          {7, {80, 120}, false}};
    for (const Case& c : cases) {
        const QString path =
            box.file(QStringLiteral("o%1.jpg").arg(c.orientation), halvesJpeg(120, 80, c.orientation));
        const ShownPicture picture = decodeForView(path, QSize(1000, 1000));
        ASSERT_TRUE(picture.error.isEmpty()) << picture.error.toStdString();
        EXPECT_EQ(picture.naturalSize, c.size) << "orientation " << c.orientation;
        EXPECT_EQ(picture.image.size(), c.size) << "orientation " << c.orientation;
        const bool turned = c.size.height() > c.size.width();
        const QRgb first = turned ? picture.image.pixel(40, 10) : picture.image.pixel(10, 40);
        const QRgb last = turned ? picture.image.pixel(40, 110) : picture.image.pixel(110, 40);
        EXPECT_EQ(reddish(first), c.redFirst) << "orientation " << c.orientation;
        EXPECT_EQ(bluish(last), c.redFirst) << "orientation " << c.orientation;
    }
    // Fitted after turning: the portrait fits a landscape box by its height.
    const ShownPicture fitted = decodeForView(box.at("o6.jpg"), QSize(300, 60));
    EXPECT_EQ(fitted.image.size(), QSize(40, 60));
}

TEST(DecodeForView, AGifComesAsAnAnimationWithItsFirstFrame) {
    const QString path = QStringLiteral(QUILLO_TEST_DATA "/../../fuzz/corpus/animation-transparent.gif");
    const ShownPicture picture = decodeForView(path, QSize(1920, 1080));
    ASSERT_TRUE(picture.error.isEmpty()) << picture.error.toStdString();
    ASSERT_NE(picture.animation, nullptr);
    EXPECT_EQ(picture.animation->frameIndex(), 0);
    EXPECT_EQ(picture.naturalSize, picture.animation->screenSize());
    EXPECT_EQ(picture.image.size(), picture.naturalSize);
    EXPECT_TRUE(picture.animation->nextFrame());
    EXPECT_EQ(picture.animation->frameIndex(), 1);
}

TEST(DecodeForView, ErrorsComeBackNamingTheFile) {
    test::Sandbox box;
    const QString notJpeg = box.file("fake.jpg", "not a picture at all");
    const QString notGif = box.file("fake.gif", "not a picture at all");
    const QString missing = box.at("gone.jpg");
    for (const QString& path : {notJpeg, notGif, missing}) {
        const ShownPicture picture = decodeForView(path, QSize(100, 100));
        EXPECT_TRUE(picture.image.isNull()) << path.toStdString();
        EXPECT_EQ(picture.animation, nullptr) << path.toStdString();
        EXPECT_TRUE(picture.error.contains(path)) << picture.error.toStdString();
    }
}

class DecodingSourceTest : public testing::Test {
protected:
    DecodingSourceTest() {
        for (const char* name : {"a.jpg", "b.jpg", "c.jpg"})
            paths << box.file(name, halvesJpeg(400, 300));
        source.onReady = [this](const ShownPicture& picture) { ready << picture.path; };
    }
    test::Sandbox box;
    QStringList paths;
    QStringList ready;
    DecodingSource source;
};

TEST_F(DecodingSourceTest, FilesAheadAreThereAtOnceWhenAskedFor) {
    source.request(paths[0], QSize(200, 200));
    source.prefetch({paths[1], paths[2]}, QSize(200, 200));
    source.waitForIdle();
    EXPECT_EQ(ready, QStringList{paths[0]});
    // Decoded ahead: answered within the request itself.
    source.request(paths[1], QSize(200, 200));
    EXPECT_EQ(ready.last(), paths[1]);
    // Another size is another picture.
    source.request(paths[2], QSize(100, 100));
    EXPECT_EQ(ready.last(), paths[1]);
    source.waitForIdle();
    EXPECT_EQ(ready.last(), paths[2]);
}

TEST_F(DecodingSourceTest, WithoutDecodeAheadEachRequestWaitsForItsDecode) {
    source.setDecodeAhead(false);
    source.request(paths[0], QSize(200, 200));
    source.prefetch({paths[1]}, QSize(200, 200));
    source.waitForIdle();
    source.request(paths[1], QSize(200, 200));
    EXPECT_EQ(ready, QStringList{paths[0]});
    source.waitForIdle();
    EXPECT_EQ(ready, (QStringList{paths[0], paths[1]}));
}

TEST_F(DecodingSourceTest, OnlyTheLatestRequestIsAnswered) {
    source.setDecodeAhead(false);
    source.request(paths[0], QSize(200, 200));
    source.request(paths[1], QSize(200, 200));
    source.request(paths[2], QSize(200, 200));
    source.waitForIdle();
    ASSERT_FALSE(ready.isEmpty());
    EXPECT_EQ(ready.last(), paths[2]);
    EXPECT_FALSE(ready.contains(paths[1]) && ready.indexOf(paths[1]) > ready.indexOf(paths[2]));
}

TEST_F(DecodingSourceTest, ADecodeErrorIsKeptAndGivenWhenTheFileIsAskedFor) {
    const QString damaged = box.file("damaged.jpg", "no JPEG");
    ShownPicture last;
    source.onReady = [&](const ShownPicture& picture) { last = picture; };
    source.prefetch({damaged}, QSize(200, 200));
    source.waitForIdle();
    EXPECT_TRUE(last.path.isEmpty()); // nothing is reported ahead of time
    source.request(damaged, QSize(200, 200));
    EXPECT_EQ(last.path, damaged);
    EXPECT_TRUE(last.error.contains(damaged));
}

} // namespace
} // namespace quillo::fullview
