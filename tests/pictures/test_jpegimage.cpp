/*
 * Checks a JPEG decoder that can scale while decoding: the choice of scale in eighths, the pixels,
 * the header it reports and the errors it raises. Most tests write pictures into a sandbox, decode
 * them with decodeJpeg or decodeJpegData and compare the result with known colours, with Qt's
 * reader or with a second decode by another route. Later tests damage such files by cutting them,
 * changing bytes or altering the size they claim. Known colours are checked with a tolerance
 * because JPEG is lossy, while two routes through the decoder have to give identical pixels.
 */
#include "pictures/jpegimage.h"

#include "tests/pictures/picturefiles.h"
#include "tests/support/sandbox.h"

#include <gtest/gtest.h>

#include <QImageReader>

namespace quillo::pictures {
namespace {

using test::colourDistance;
using test::quadrants;
using test::Sandbox;
using test::writePicture;

// The colour of each quadrant, sampled away from the edges where JPEG blurs.
void expectQuadrants(const QImage& image, int tolerance) {
    // The probes sit at the centres of the quadrants, as fractions of the image size, so the same
    // check serves scaled decodes. For 160 x 120 they are (40, 30), (120, 30), (40, 90) and (120,
    // 90).
    const int w = image.width();
    const int h = image.height();
    const struct {
        int x, y;
        QRgb colour;
    } probes[] = {{w / 4, h / 4, qRgb(255, 0, 0)},
                  {3 * w / 4, h / 4, qRgb(0, 255, 0)},
                  {w / 4, 3 * h / 4, qRgb(0, 0, 255)},
                  {3 * w / 4, 3 * h / 4, qRgb(255, 255, 255)}};
    for (const auto& probe : probes) {
        SCOPED_TRACE(testing::Message() << "at " << probe.x << "," << probe.y);
        EXPECT_LE(colourDistance(image.pixel(probe.x, probe.y), probe.colour), tolerance);
    }
}

TEST(JpegScale, SmallestEighthThatStillCoversTheTarget) {
    // In "height decides", 3/8 of 800 x 600 is 300 x 225, too low for 253, so 4/8 is needed. 1953
    // / 8 = 244.125 rounds up to 245 and covers the target; 1952 / 8 is exactly 244, one short,
    // which takes 2/8.
    const struct {
        const char* name;
        QSize full, atLeast;
        int eighths;
    } rows[] = {
        {"camera photo into the box", {6000, 4000}, {245, 253}, 1},
        {"height decides", {800, 600}, {245, 253}, 4},
        {"exactly an eighth", {2000, 2000}, {250, 250}, 1},
        {"rounding up still covers", {1953, 2000}, {245, 250}, 1},
        {"one pixel short of an eighth", {1952, 2000}, {245, 250}, 2},
        {"smaller than the target: full size", {100, 100}, {245, 253}, 8},
        {"no target: full size", {6000, 4000}, {}, 8},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(jpegScaleEighths(row.full, row.atLeast), row.eighths);
    }
}

class JpegFiles : public testing::Test {
protected:
    // googletest builds a new fixture object for each test, so file names can recur between tests
    // without clashing.
    Sandbox sandbox;
};

TEST_F(JpegFiles, FullSizeDecodeMatchesQtsReader) {
    for (bool progressive : {false, true}) {
        SCOPED_TRACE(progressive ? "progressive" : "baseline");
        const QString name = sandbox.at(progressive ? "p.jpg" : "b.jpg");
        writePicture(name, quadrants(160, 120), "jpg", progressive);
        JpegHeader header;
        const QImage image = decodeJpeg(name, {}, &header);
        EXPECT_EQ(header.size, QSize(160, 120));
        EXPECT_EQ(header.components, 3);
        EXPECT_EQ(header.progressive, progressive);
        // A wrong size has to stop the test here, as the loops below read both images at the same
        // coordinates.
        ASSERT_EQ(image.size(), QSize(160, 120));
        EXPECT_EQ(image.format(), QImage::Format_RGB32);
        expectQuadrants(image, 8);
        const QImage reference = QImageReader(name).read().convertToFormat(QImage::Format_RGB32);
        // Two decoders may round differently, so the largest distance over the pixels is bounded
        // and need not be zero.
        int worst = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                worst = std::max(worst, colourDistance(image.pixel(x, y), reference.pixel(x, y)));
        EXPECT_LE(worst, 2);
    }
}

TEST_F(JpegFiles, ScaledDecodeGivesAtLeastTheTargetSize) {
    // 803 x 601 into 200 x 200: 2/8 gives only 151 rows, so 3/8, rounded up as libjpeg does.
    for (bool progressive : {false, true}) {
        SCOPED_TRACE(progressive ? "progressive" : "baseline");
        const QString name = sandbox.at("odd.jpg");
        writePicture(name, quadrants(803, 601), "jpg", progressive);
        JpegHeader header;
        const QImage image = decodeJpeg(name, {QSize(200, 200)}, &header);
        // The header keeps the size stored in the file while the image is scaled: 803 * 3 / 8 =
        // 301.125 and 601 * 3 / 8 = 225.375 round up to 302 x 226.
        EXPECT_EQ(header.size, QSize(803, 601));
        EXPECT_EQ(image.size(), QSize(302, 226));
        expectQuadrants(image, 8);
    }
}

TEST_F(JpegFiles, EighthScaleFromDcScansGivesTheSamePixels) {
    // Noise and fine detail, so that the AC scans carry much and a wrong DC would show.
    const QImage detail = test::noisy(1203, 805);
    const struct {
        const char* name;
        bool progressive;
        int quality;
        // An eighth of 1203 x 805 is 151 x 101, which covers 100 x 60 but not 200 x 150, so the
        // row with the larger target goes to 2/8.
        QSize atLeast;
        JpegColours colours = JpegColours::True24;
    } rows[] = {
        {"progressive, an eighth", true, 90, {100, 60}},
        {"progressive, low quality", true, 30, {100, 60}},
        {"progressive, a quarter (needs AC)", true, 90, {200, 150}},
        {"baseline, an eighth", false, 90, {100, 60}},
        {"progressive, an eighth, grey", true, 90, {100, 60}, JpegColours::Grey8},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const QString name = sandbox.at("detail.jpg");
        writePicture(name, detail, "jpg", row.progressive, row.quality);
        JpegDecodeOptions every{row.atLeast, row.colours};
        // At an eighth, each 8 x 8 block shrinks to one pixel, which its DC coefficient alone
        // determines, so the AC scans of a progressive file can be skipped. This flag asks for all
        // scans and so gives the reference the shortcut is held against.
        every.everyScan = true;
        const QImage shortcut = decodeJpeg(name, {row.atLeast, row.colours});
        const QImage whole = decodeJpeg(name, every);
        EXPECT_EQ(shortcut.size(), whole.size());
        EXPECT_TRUE(shortcut == whole);
    }
}

// The loader decodes files it holds in memory; the pixels, the header and the errors are those of
// the decode that reads the file itself.
TEST_F(JpegFiles, DecodeFromMemoryMatchesDecodeFromTheFile) {
    const QImage detail = test::noisy(803, 601);
    for (bool progressive : {false, true}) {
        const QString name = sandbox.at(progressive ? "p.jpg" : "b.jpg");
        writePicture(name, detail, "jpg", progressive, 85);
        const QByteArray data = test::readAll(name);
        // For 803 x 601 these targets lead to full size, 2/8 (201 x 151) and 1/8 (101 x 76), so
        // the memory route is compared at three scales.
        for (QSize atLeast : {QSize(), QSize(200, 150), QSize(90, 60)}) {
            for (JpegColours colours : {JpegColours::True24, JpegColours::Palette8, JpegColours::Grey8}) {
                SCOPED_TRACE(testing::Message() << (progressive ? "progressive" : "baseline") << " at least "
                                                << atLeast.width() << " colours " << int(colours));
                JpegHeader fromFile, fromMemory;
                const QImage file = decodeJpeg(name, {atLeast, colours}, &fromFile);
                const QImage memory = decodeJpegData(name, data, {atLeast, colours}, &fromMemory);
                EXPECT_TRUE(file == memory);
                EXPECT_EQ(fromMemory.size, fromFile.size);
                EXPECT_EQ(fromMemory.progressive, progressive);
            }
        }
        EXPECT_EQ(readJpegHeader(name, data).size, QSize(803, 601));
    }
    // This is the baseline file left by the first round of the loop above, so it has to come after
    // it.
    const QByteArray good = test::readAll(sandbox.at("b.jpg"));
    for (const QByteArray& bad : {QByteArray(), QByteArray("not a JPEG at all")}) {
        EXPECT_THROW(decodeJpegData("bad.jpg", bad), PictureError);
        EXPECT_THROW(decodeJpegData("bad.jpg", bad, {QSize(30, 20)}), PictureError);
    }
    JpegHeader header;
    // Half a file is not an error: the decoder returns a picture and reports through cutOff that
    // the data ended early.
    EXPECT_FALSE(decodeJpegData("cut.jpg", good.left(good.size() / 2), {}, &header).isNull());
    EXPECT_TRUE(header.cutOff);
}

TEST_F(JpegFiles, VeryLargePictureDecodesScaledForTheBox) {
    // 96 megapixels; a grey picture keeps the fixture cheap to make.
    QImage grey(12000, 8000, QImage::Format_Grayscale8);
    grey.fill(0x60);
    const QString name = sandbox.at("huge.jpg");
    writePicture(name, grey, "jpg", false, 50);
    // Gives up the 96 MB source before decoding, so that both need not be in memory at once.
    grey = QImage();
    const QImage image = decodeJpeg(name, {QSize(245, 253)});
    EXPECT_EQ(image.size(), QSize(1500, 1000));
    EXPECT_LE(colourDistance(image.pixel(700, 500), qRgb(0x60, 0x60, 0x60)), 2);
}

TEST_F(JpegFiles, ColourModesAndSpaces) {
    // The last block reads this file again, and also grey.jpg from the second block, so the order
    // of the blocks matters.
    writePicture(sandbox.at("colour.jpg"), quadrants(64, 48), "jpg");
    {
        SCOPED_TRACE("8-bit display: quantised to a palette");
        const QImage image = decodeJpeg(sandbox.at("colour.jpg"), {{}, JpegColours::Palette8});
        EXPECT_EQ(image.format(), QImage::Format_Indexed8);
        // Four quadrant colours need at least four entries, and an 8-bit index reaches 256. The
        // tolerance below is wider than for full colour because the palette adds its own error.
        EXPECT_GE(image.colorCount(), 4);
        EXPECT_LE(image.colorCount(), 256);
        expectQuadrants(image, 24);
    }
    {
        SCOPED_TRACE("grey file into 32-bit colour");
        QImage grey(40, 30, QImage::Format_Grayscale8);
        grey.fill(200);
        writePicture(sandbox.at("grey.jpg"), grey, "jpg");
        JpegHeader header;
        const QImage image = decodeJpeg(sandbox.at("grey.jpg"), {}, &header);
        EXPECT_EQ(header.components, 1);
        EXPECT_EQ(image.format(), QImage::Format_RGB32);
        EXPECT_LE(colourDistance(image.pixel(20, 15), qRgb(200, 200, 200)), 2);
        const QImage eight = decodeJpeg(sandbox.at("grey.jpg"), {{}, JpegColours::Palette8});
        EXPECT_EQ(eight.format(), QImage::Format_Indexed8);
        EXPECT_LE(colourDistance(eight.pixel(20, 15), qRgb(200, 200, 200)), 2);
    }
    {
        SCOPED_TRACE("Adobe CMYK (stored inverted)");
        const QString name = QStringLiteral(QUILLO_TEST_DATA "/preview/cmyk-adobe.jpg");
        const QImage image = decodeJpeg(name);
        ASSERT_EQ(image.size(), QSize(32, 16));
        EXPECT_LE(colourDistance(image.pixel(4, 8), qRgb(0, 255, 255)), 12);
        EXPECT_LE(colourDistance(image.pixel(28, 8), qRgb(255, 0, 0)), 12);
        EXPECT_EQ(decodeJpeg(name, {{}, JpegColours::Palette8}).format(), QImage::Format_Indexed8);
        const QImage grey = decodeJpeg(name, {{}, JpegColours::Grey8});
        EXPECT_EQ(grey.format(), QImage::Format_Grayscale8);
        ASSERT_EQ(grey.size(), image.size());
        // The grey decode has to agree with the weighted sum of the colour decode, give or take
        // rounding: pure cyan gives about 179 and pure red about 76.
        for (const QPoint p : {QPoint(4, 8), QPoint(28, 8)}) {
            const QRgb c = image.pixel(p);
            EXPECT_NEAR(grey.constScanLine(p.y())[p.x()],
                        0.299 * qRed(c) + 0.587 * qGreen(c) + 0.114 * qBlue(c), 1)
                << "at " << p.x() << "," << p.y();
        }
    }
    {
        SCOPED_TRACE("brightness alone: the file's Y, at the scale asked for");
        const QImage grey = decodeJpeg(sandbox.at("colour.jpg"), {QSize(32, 24), JpegColours::Grey8});
        EXPECT_EQ(grey.format(), QImage::Format_Grayscale8);
        ASSERT_EQ(grey.size(), QSize(32, 24));
        // Y of red, green, blue and white.
        const struct { int x, y, luma; } quarters[] = {{8, 6, 76}, {24, 6, 150}, {8, 18, 29}, {24, 18, 255}};
        // With the weights 0.299, 0.587 and 0.114, full red gives 76, green 150, blue 29 and white
        // 255. The points are the quadrant centres at 32 x 24.
        for (const auto& q : quarters)
            EXPECT_NEAR(grey.constScanLine(q.y)[q.x], q.luma, 6) << "at " << q.x << "," << q.y;
        const QImage fromGrey = decodeJpeg(sandbox.at("grey.jpg"), {{}, JpegColours::Grey8});
        EXPECT_EQ(fromGrey.format(), QImage::Format_Grayscale8);
        EXPECT_NEAR(fromGrey.constScanLine(15)[20], 200, 2);
    }
}

TEST_F(JpegFiles, BadFilesRaiseAClearErrorNamingTheFile) {
    writePicture(sandbox.at("good.jpg"), quadrants(320, 240), "jpg");
    const QByteArray good = test::readAll(sandbox.at("good.jpg"));
    writePicture(sandbox.at("progressive.jpg"), test::noisy(320, 240), "jpg", true);
    const QByteArray progressive = test::readAll(sandbox.at("progressive.jpg"));
    writePicture(sandbox.at("png.png"), quadrants(32, 32), "png");
    sandbox.file("truncated.jpg", good.left(good.size() / 2));
    // Cut inside the last scan, which an eighth-scale decode does not need.
    sandbox.file("truncatedprogressive.jpg", progressive.left(progressive.size() - 200));
    // The claimed 65000 x 65000 is 4225 megapixels, far above the limit of 200 that the error
    // message names.
    sandbox.file("claims65000.jpg", test::withClaimedSize(good, 65000, 65000));
    sandbox.file("claims65000progressive.jpg", test::withClaimedSize(progressive, 65000, 65000));
    sandbox.file("png.jpg", test::readAll(sandbox.at("png.png")));
    sandbox.file("empty.jpg", QByteArray(""));
    const struct {
        const char* file;
        QSize atLeast;
        const char* says;
    } rows[] = {
        {"claims65000.jpg", {}, "65000 x 65000 pixels, at most 200 megapixels"},
        // Progressive files are held whole as coefficients before the first row: 12 GB here.
        {"claims65000progressive.jpg", {245, 253}, "too large"},
        {"png.jpg", {}, "Not a JPEG file"},
        {"empty.jpg", {}, "Empty input file"},
        {"missing.jpg", {}, "Cannot open"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(testing::Message() << row.file << " at least " << row.atLeast.width());
        const QString name = sandbox.at(row.file);
        // EXPECT_THROW would not show the message, which is inspected here for the file name and
        // the reason. ADD_FAILURE reports a decode that returns normally.
        try {
            decodeJpeg(name, {row.atLeast});
            ADD_FAILURE() << "no error";
        } catch (const PictureError& error) {
            EXPECT_TRUE(QString(error.what()).contains(name)) << error.what();
            EXPECT_TRUE(QString(error.what()).contains(row.says)) << error.what();
        }
    }
    EXPECT_THROW(readJpegHeader(sandbox.at("png.jpg")), PictureError);
    // Reading the header alone does not apply the pixel limit, so the size can be learned even for
    // a file that decodeJpeg refuses.
    EXPECT_EQ(readJpegHeader(sandbox.at("claims65000.jpg")).size, QSize(65000, 65000));
}

// Cuts and flipped bytes anywhere, in the small files where every header is near: a picture or
// PictureError, at full size and at the eighth scale that reads the file's structure itself.
TEST_F(JpegFiles, DamagedFilesGiveAPictureOrAnErrorNeverACrash) {
    writePicture(sandbox.at("p.jpg"), test::noisy(96, 64), "jpg", true, 80);
    const QByteArray good = test::readAll(sandbox.at("p.jpg"));
    // A fixed seed, with unsigned arithmetic that wraps modulo 2^32, repeats the same damage in
    // each run, so a failing round can be reproduced.
    std::uint32_t seed = 7;
    int errors = 0;
    for (int round = 0; round < 300; ++round) {
        QByteArray bad = good;
        seed = seed * 1103515245u + 12345u;
        if (round % 3 == 0) {
            bad.truncate(int(seed % std::uint32_t(good.size())));
        } else {
            // Rounds that 3 does not divide change one to four bytes: round 4 one, round 5 two,
            // round 2 three and round 7 four.
            for (int flips = 0; flips < 1 + round % 4; ++flips) {
                seed = seed * 1103515245u + 12345u;
                // Position and value come from the higher bits, because the low bits of such a
                // generator repeat in short cycles.
                bad[int((seed >> 8) % std::uint32_t(bad.size()))] = char(seed >> 24);
            }
        }
        const QString name = sandbox.file("bad.jpg", bad);
        for (QSize atLeast : {QSize(), QSize(8, 8)}) {
            try {
                decodeJpeg(name, {atLeast});
            } catch (const PictureError&) {
                // PictureError is the one exception accepted here; another type would leave the
                // loop and fail the test.
                ++errors;
            }
        }
    }
    // Of the 600 decodes more than 100 have to fail, which shows that the damage reaches the error
    // paths.
    EXPECT_GT(errors, 100);
}

TEST_F(JpegFiles, MissingEndMarkerStillGivesThePicture) {
    writePicture(sandbox.at("good.jpg"), quadrants(64, 48), "jpg");
    const QByteArray good = test::readAll(sandbox.at("good.jpg"));
    // Makes sure that the two bytes cut off next are the end marker and not picture data.
    ASSERT_TRUE(good.endsWith("\xFF\xD9"));
    sandbox.file("noeoi.jpg", good.left(good.size() - 2));
    expectQuadrants(decodeJpeg(sandbox.at("noeoi.jpg")), 8);
}

} // namespace
} // namespace quillo::pictures
