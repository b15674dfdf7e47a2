#include "pictures/decodememory.h"
#include "pictures/format_avif.h"
#include "pictures/format_heif.h"
#include "pictures/format_jxl.h"
#include "pictures/format_png.h"
#include "pictures/format_qt.h"
#include "pictures/format_raw.h"
#include "pictures/format_webp.h"
#include "pictures/formatcommon.h"
#include "pictures/pictureerror.h"
#include "pictures/pictureloader.h"

#include "tests/formats/formatfixtures.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QColor>
#include <QImageReader>
#include <QImageWriter>

#include <atomic>
#include <cstdlib>
#include <optional>
#include <thread>
#include <vector>

namespace quillo::pictures {
namespace {

using test::formatFixture;
using test::formatFixturePath;

using Decoder = Decoded (*)(const QString&, QByteArrayView, const DecodeOptions&);

// The colours of the four quadrants at the centres of the quadrants, top left to bottom right.
struct Corners {
    QRgb topLeft, topRight, bottomLeft, bottomRight;
};
constexpr QRgb kRed = qRgb(255, 0, 0), kGreen = qRgb(0, 255, 0), kBlue = qRgb(0, 0, 255),
               kWhite = qRgb(255, 255, 255);
constexpr Corners kAsDrawn{kRed, kGreen, kBlue, kWhite};
// The drawing turned a quarter clockwise.
constexpr Corners kTurnedClockwise{kBlue, kRed, kWhite, kGreen};

// Lossy coding moves colours a little; a wrong quadrant is far off.
void expectNear(QRgb actual, QRgb expected, const char* where) {
    const int distance = std::abs(qRed(actual) - qRed(expected)) +
                         std::abs(qGreen(actual) - qGreen(expected)) +
                         std::abs(qBlue(actual) - qBlue(expected));
    EXPECT_LE(distance, 120) << where << ": " << qPrintable(QColor(actual).name()) << " instead of "
                             << qPrintable(QColor(expected).name());
}

void expectCorners(const QImage& image, const Corners& corners) {
    ASSERT_FALSE(image.isNull());
    const int w = image.width(), h = image.height();
    expectNear(image.pixel(w / 4, h / 4), corners.topLeft, "top left");
    expectNear(image.pixel(3 * w / 4, h / 4), corners.topRight, "top right");
    expectNear(image.pixel(w / 4, 3 * h / 4), corners.bottomLeft, "bottom left");
    expectNear(image.pixel(3 * w / 4, 3 * h / 4), corners.bottomRight, "bottom right");
}

Decoded decodeFixture(Decoder decoder, const char* name, QSize atLeast = {}) {
    const QByteArray data = formatFixture(name);
    DecodeOptions options;
    options.atLeast = atLeast;
    return decoder(formatFixturePath(name), data, options);
}

TEST(FormatDecoders, GiveThePictureAsStoredWithItsOrientation) {
    const struct {
        const char* file;
        Decoder decoder;
        QSize atLeast;
        QSize imageSize;
        QSize fullSize;
        int orientation;
        std::optional<Corners> corners; // none: colours are the RAW developer's own
    } rows[] = {
        {"quadrants.png", decodePng, {}, {48, 32}, {48, 32}, 1, kAsDrawn},
        {"quadrants-exif-orientation-6.png", decodePng, {}, {48, 32}, {48, 32}, 6, kAsDrawn},
        {"quadrants.webp", decodeWebp, {}, {48, 32}, {48, 32}, 1, kAsDrawn},
        // libwebp scales while decoding, to the smallest size that covers the box.
        {"quadrants.webp", decodeWebp, {20, 8}, {20, 13}, {48, 32}, 1, kAsDrawn},
        {"quadrants.webp", decodeWebp, {100, 100}, {48, 32}, {48, 32}, 1, kAsDrawn},
        {"quadrants-exif-orientation-6.webp", decodeWebp, {}, {48, 32}, {48, 32}, 6, kAsDrawn},
        {"animated-first-frame-quadrants.webp", decodeWebp, {}, {48, 32}, {48, 32}, 1, kAsDrawn},
        {"quadrants.tif", decodeTiff, {}, {48, 32}, {48, 32}, 1, kAsDrawn},
        {"quadrants-orientation-6.tif", decodeTiff, {}, {48, 32}, {48, 32}, 6, kAsDrawn},
        {"two-pages-first-quadrants.tif", decodeTiff, {}, {48, 32}, {48, 32}, 1, kAsDrawn},
        {"quadrants.heic", decodeHeif, {}, {48, 32}, {48, 32}, 1, kAsDrawn},
        // libheif applies HEIF's own rotation: upright already, orientation 1.
        {"quadrants-rotated-90-cw.heic", decodeHeif, {}, {32, 48}, {32, 48}, 1, kTurnedClockwise},
        // The thumbnail item stands in when it covers the box, never when it is too small.
        {"quadrants-with-40-thumbnail.heic", decodeHeif, {30, 20}, {40, 26}, {48, 32}, 1, kAsDrawn},
        {"quadrants-with-40-thumbnail.heic", decodeHeif, {41, 20}, {48, 32}, {48, 32}, 1, kAsDrawn},
        {"quadrants-with-40-thumbnail.heic", decodeHeif, {}, {48, 32}, {48, 32}, 1, kAsDrawn},
        {"quadrants.avif", decodeAvif, {}, {48, 32}, {48, 32}, 1, kAsDrawn},
        // irot 1 is a quarter turn anticlockwise (EXIF 8); then imir 1 a left-right mirror (EXIF 7).
        {"quadrants-irot-1.avif", decodeAvif, {}, {48, 32}, {48, 32}, 8, kAsDrawn},
        {"quadrants-irot-1-imir-1.avif", decodeAvif, {}, {48, 32}, {48, 32}, 7, kAsDrawn},
        {"quadrants.jxl", decodeJxl, {}, {48, 32}, {48, 32}, 1, kAsDrawn},
        {"quadrants-orientation-6.jxl", decodeJxl, {}, {48, 32}, {48, 32}, 6, kAsDrawn},
        // RAW: the embedded JPEG preview (40 x 30) at the DCT scale that covers the box.
        {"jpeg-preview-orientation-6.dng", decodeRaw, {20, 15}, {20, 15}, {32, 24}, 6, kAsDrawn},
        {"jpeg-preview-orientation-6.dng", decodeRaw, {}, {40, 30}, {32, 24}, 6, kAsDrawn},
        {"bitmap-preview.dng", decodeRaw, {10, 8}, {16, 12}, {32, 24}, 1, kAsDrawn},
        // A preview smaller than both the box and a half-size development: the RAW data is
        // developed (a demosaiced DNG has no half size to give).
        {"tiny-preview-orientation-3.dng", decodeRaw, {10, 8}, {32, 24}, {32, 24}, 3, std::nullopt},
        {"no-preview.dng", decodeRaw, {10, 8}, {32, 24}, {32, 24}, 1, std::nullopt},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(testing::Message()
                     << row.file << " for " << row.atLeast.width() << "x" << row.atLeast.height());
        const Decoded decoded = decodeFixture(row.decoder, row.file, row.atLeast);
        EXPECT_EQ(decoded.image.size(), row.imageSize);
        EXPECT_EQ(decoded.fullSize, row.fullSize);
        EXPECT_EQ(decoded.orientation, row.orientation);
        if (row.corners)
            expectCorners(decoded.image, *row.corners);
    }
}

TEST(FormatDecoders, AnAnimationsFirstFrameSitsAtItsPlaceOnTheCanvas) {
    // The first frame is 20 x 10 yellow at (8, 6) on a 48 x 32 canvas; the rest is transparent.
    const Decoded decoded = decodeFixture(decodeWebp, "animated-first-frame-yellow-at-8-6.webp");
    ASSERT_EQ(decoded.image.size(), QSize(48, 32));
    EXPECT_EQ(decoded.fullSize, QSize(48, 32));
    const QImage image = decoded.image.convertToFormat(QImage::Format_ARGB32);
    EXPECT_EQ(image.pixel(8, 6), qRgb(255, 255, 0));
    EXPECT_EQ(image.pixel(27, 15), qRgb(255, 255, 0));
    for (const QPoint outside : {QPoint(7, 6), QPoint(28, 15), QPoint(8, 5), QPoint(27, 16), QPoint(47, 31)})
        EXPECT_EQ(qAlpha(image.pixel(outside)), 0) << outside.x() << "," << outside.y();
}

TEST(FormatDecoders, DevelopedRawKeepsTheQuadrantsApart) {
    // The developer's colours are its own, but the four quadrants stay four different colours.
    const Decoded decoded = decodeFixture(decodeRaw, "no-preview.dng", {10, 8});
    const QImage& image = decoded.image;
    ASSERT_FALSE(image.isNull());
    const QRgb tl = image.pixel(8, 6), tr = image.pixel(24, 6), bl = image.pixel(8, 18),
               br = image.pixel(24, 18);
    EXPECT_NE(tl, tr);
    EXPECT_NE(tl, bl);
    EXPECT_NE(tr, bl);
    EXPECT_GT(qGray(br), qGray(tl));
}

struct Fixture {
    const char* file;
    Decoder decoder;
    // A cut that leaves the picture data incomplete: a fraction of the file (the DNG's preview
    // sits in its first quarter, and an intact preview is shown).
    int cutDenominator;
};
constexpr Fixture kOnePerLibrary[] = {
    {"quadrants.png", decodePng, 2},
    {"quadrants.tif", decodeTiff, 2},
    {"quadrants.webp", decodeWebp, 2},
    {"quadrants.heic", decodeHeif, 2},
    {"quadrants.avif", decodeAvif, 2},
    {"quadrants.jxl", decodeJxl, 2},
    {"jpeg-preview-orientation-6.dng", decodeRaw, 8},
};

void expectPictureError(Decoder decoder, const QString& path, const QByteArray& data,
                        std::initializer_list<const char*> words) {
    try {
        const Decoded decoded = decoder(path, data, {});
        ADD_FAILURE() << "no error; got a " << decoded.image.width() << "x" << decoded.image.height()
                      << " picture";
    } catch (const PictureError& error) {
        const QString message = QString::fromUtf8(error.what());
        EXPECT_TRUE(message.contains(path)) << error.what();
        for (const char* word : words)
            EXPECT_TRUE(message.contains(QLatin1String(word))) << error.what();
    }
}

TEST(FormatDecoders, DamagedFilesRaiseAnErrorNamingTheFile) {
    for (const Fixture& fixture : kOnePerLibrary) {
        const QByteArray whole = formatFixture(fixture.file);
        const QString path = QStringLiteral("/photos/") + fixture.file;
        {
            SCOPED_TRACE(testing::Message() << fixture.file << ": cut short");
            expectPictureError(fixture.decoder, path, whole.first(whole.size() / fixture.cutDenominator), {});
        }
        {
            SCOPED_TRACE(testing::Message() << fixture.file << ": no picture at all");
            expectPictureError(fixture.decoder, path, QByteArray(200, 'x'), {});
        }
        {
            SCOPED_TRACE(testing::Message() << fixture.file << ": empty");
            expectPictureError(fixture.decoder, path, QByteArray(), {});
        }
    }
}

TEST(FormatDecoders, OversizedHeadersAreRefusedWithTheSizeAndTheLimit) {
    const struct {
        const char* what;
        Decoder decoder;
        QByteArray data;
        const char* size;
    } rows[] = {
        {"PNG", decodePng, test::pngClaiming(formatFixture("quadrants.png"), 20000, 20000), "20000 x 20000"},
        {"TIFF", decodeTiff, test::tiffClaiming(formatFixture("quadrants.tif"), 0, 20000, 20000),
         "20000 x 20000"},
        {"WebP", decodeWebp, test::webpClaiming(formatFixture("quadrants.webp"), 16384, 16384),
         "16384 x 16384"},
        {"HEIF", decodeHeif, test::ispeClaiming(formatFixture("quadrants.heic"), 20000, 20000),
         "20000 x 20000"},
        {"AVIF", decodeAvif, test::ispeClaiming(formatFixture("quadrants.avif"), 15000, 15000),
         "15000 x 15000"},
        {"JPEG XL", decodeJxl, test::jxlClaiming(20000, 20000), "20000 x 20000"},
        {"RAW", decodeRaw, test::tiffClaiming(formatFixture("no-preview.dng"), 1, 20000, 20000),
         "20000 x 20000"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        expectPictureError(row.decoder, QStringLiteral("/photos/huge"), row.data,
                           {"too large", row.size, "200 megapixels"});
    }
}

// A header that claims more than its stream holds: the picture is what is decoded, and so is its
// size (a HEIC claiming 14000 x 14000 over a 48 x 32 stream).
TEST(FormatDecoders, AHeifClaimingMoreThanItsStreamGivesWhatIsDecoded) {
    const QByteArray data = test::ispeClaiming(formatFixture("quadrants.heic"), 14000, 14000);
    const Decoded decoded = decodeHeif(QStringLiteral("/photos/claims.heic"), data, {});
    EXPECT_EQ(decoded.image.size(), QSize(48, 32));
    EXPECT_EQ(decoded.fullSize, QSize(48, 32));
    expectCorners(decoded.image, kAsDrawn);
    EXPECT_EQ(decodePicture(QStringLiteral("/photos/claims.heic"), data).naturalSize, QSize(48, 32));
}

QByteArray sixteenBit(const QImage& picture, const char* format) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, format);
    if (!writer.write(picture.convertToFormat(QImage::Format_RGBX64)))
        throw std::runtime_error(writer.errorString().toStdString());
    return bytes;
}

// 16 bits a channel are 8 bytes a pixel: they come at 8 bits as they are read, and a PNG also
// reduced as it is read, so that a 14000 x 14000 scan is never held at 1.5 GB.
TEST(FormatDecoders, SixteenBitPicturesComeAtEightBitsAndPngsReducedAsRead) {
    QImage drawn(96, 64, QImage::Format_RGB32);
    drawn.fill(kWhite);
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 96; ++x)
            drawn.setPixel(x, y, x < 48 ? (y < 32 ? kRed : kBlue) : (y < 32 ? kGreen : kWhite));
    const struct {
        const char* what;
        Decoder decoder;
        const char* format;
        QSize atLeast;
        QSize image;
    } rows[] = {
        {"PNG", decodePng, "png", {}, {96, 64}},
        {"PNG for a box", decodePng, "png", {30, 20}, {32, 22}},
        {"PNG for a box it just covers", decodePng, "png", {48, 32}, {48, 32}},
        {"TIFF", decodeTiff, "tiff", {}, {96, 64}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        const QByteArray data = sixteenBit(drawn, row.format);
        QByteArray copy = data;
        QBuffer source(&copy);
        ASSERT_EQ(QImageReader(&source, row.format).imageFormat(), QImage::Format_RGBX64);
        DecodeMemory memory;
        MemoryLease lease(&memory, DecodeMemory::Wait::UntilFree, nullptr);
        DecodeOptions options;
        options.atLeast = row.atLeast;
        options.memory = &lease;
        const Decoded decoded = row.decoder(QStringLiteral("/photos/scan"), data, options);
        EXPECT_EQ(decoded.image.depth(), 32);
        EXPECT_EQ(decoded.image.size(), row.image);
        EXPECT_EQ(decoded.fullSize, QSize(96, 64));
        expectCorners(decoded.image, kAsDrawn);
        // What it reserved held the picture, and less than the 16-bit picture would have taken.
        EXPECT_GE(memory.peak(), decoded.image.sizeInBytes());
        if (row.decoder == decodePng) {
            EXPECT_LT(memory.peak(), 96 * 64 * 8);
        }
    }
}

// Every kind of PNG (palette, grey, grey with alpha, 16-bit grey, colour with alpha) comes as Qt's
// own reader shows it, through libpng's 8-bit transformations.
TEST(FormatDecoders, EveryKindOfPngMatchesQtsReader) {
    QImage drawn(40, 30, QImage::Format_ARGB32);
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 40; ++x)
            drawn.setPixel(x, y, qRgba(x * 6, y * 8, (x + y) * 3, y < 15 ? 255 : 80 + x));
    QImage palette = drawn.convertToFormat(QImage::Format_RGB32).convertToFormat(QImage::Format_Indexed8);
    const struct {
        const char* what;
        QImage picture;
    } rows[] = {
        {"palette", palette},
        {"grey", drawn.convertToFormat(QImage::Format_Grayscale8)},
        {"16-bit grey", drawn.convertToFormat(QImage::Format_Grayscale16)},
        {"colour with alpha", drawn},
        {"16-bit colour with alpha", drawn.convertToFormat(QImage::Format_RGBA64)},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        ASSERT_TRUE(row.picture.save(&buffer, "png"));
        const QImage ours = decodePng(QStringLiteral("/photos/kind.png"), png, {}).image;
        const QImage qts = QImage::fromData(png, "png").convertToFormat(QImage::Format_ARGB32);
        ASSERT_EQ(ours.size(), qts.size());
        EXPECT_EQ(ours.depth(), 32);
        int worst = 0;
        for (int y = 0; y < qts.height(); ++y)
            for (int x = 0; x < qts.width(); ++x) {
                const QRgb a = ours.pixel(x, y), b = qts.pixel(x, y);
                worst = std::max({worst, std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)),
                                  std::abs(qBlue(a) - qBlue(b)), std::abs(qAlpha(a) - qAlpha(b))});
            }
        EXPECT_LE(worst, 1);
    }
}

// A JPEG XL picture that would take a good share of the decode memory is reduced as libjxl hands
// out its rows, so that the full picture is never held; a smaller one is decoded whole, faster.
TEST(FormatDecoders, AJpegXlLargeForTheDecodeMemoryIsReducedOnTheWay) {
    const QByteArray data = formatFixture("quadrants.jxl");
    const struct {
        std::int64_t memory;
        QSize image;
    } rows[] = {{16 << 10, {24, 16}}, {1 << 20, {48, 32}}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.memory);
        DecodeMemory memory(row.memory);
        MemoryLease lease(&memory, DecodeMemory::Wait::UntilFree, nullptr);
        DecodeOptions options;
        options.atLeast = QSize(20, 14);
        options.memory = &lease;
        const Decoded decoded = decodeJxl(QStringLiteral("/photos/q.jxl"), data, options);
        EXPECT_EQ(decoded.image.size(), row.image);
        EXPECT_EQ(decoded.fullSize, QSize(48, 32));
        expectCorners(decoded.image, kAsDrawn);
    }
}

// All decodes together have one memory budget: a picture that cannot fit within it is refused
// with a message naming the file; a decode ahead gives way when the memory is taken, and the
// picture on show waits for it (until it is cancelled).
TEST(FormatDecoders, EveryDecoderKeepsWithinTheDecodeMemory) {
    for (const Fixture& fixture : kOnePerLibrary) {
        SCOPED_TRACE(fixture.file);
        const QByteArray data = formatFixture(fixture.file);
        const QString path = QStringLiteral("/photos/") + fixture.file;
        {
            DecodeMemory memory(1024);
            MemoryLease lease(&memory, DecodeMemory::Wait::UntilFree, nullptr);
            DecodeOptions options;
            options.memory = &lease;
            try {
                fixture.decoder(path, data, options);
                ADD_FAILURE() << "no error";
            } catch (const PictureError& error) {
                const QString message = QString::fromUtf8(error.what());
                EXPECT_TRUE(message.contains(path)) << error.what();
                EXPECT_TRUE(message.contains("too large to show within the memory budget")) << error.what();
            }
        }
        DecodeMemory memory(64 << 20);
        ASSERT_EQ(memory.reserve(64 << 20, DecodeMemory::Wait::NotAtAll, nullptr),
                  DecodeMemory::Outcome::Reserved);
        {
            MemoryLease ahead(&memory, DecodeMemory::Wait::NotAtAll, nullptr);
            DecodeOptions options;
            options.memory = &ahead;
            EXPECT_THROW(fixture.decoder(path, data, options), MemoryBusy);
        }
        {
            // Waiting for the memory, the picture on show is given up when it is cancelled.
            const std::atomic<bool> cancel{true};
            MemoryLease shown(&memory, DecodeMemory::Wait::UntilFree, &cancel);
            DecodeOptions options;
            options.memory = &shown;
            EXPECT_TRUE(fixture.decoder(path, data, options).image.isNull());
        }
        {
            MemoryLease shown(&memory, DecodeMemory::Wait::UntilFree, nullptr);
            DecodeOptions options;
            options.memory = &shown;
            Decoded decoded;
            std::thread waiter([&] { decoded = fixture.decoder(path, data, options); });
            memory.release(64 << 20);
            waiter.join();
            EXPECT_FALSE(decoded.image.isNull());
        }
        EXPECT_EQ(memory.inUse(), 0);
    }
}

// Below the pixel limit, Qt's readers must not refuse a picture for its memory: a 16-bit
// TIFF decodes at 8 bytes a pixel.
TEST(FormatDecoders, QtsAllocationLimitCoversTheLargestPictureAt16BitsAChannel) {
    raiseQtImageAllocationLimit();
    EXPECT_GE(std::int64_t(QImageReader::allocationLimit()) << 20, kMaxPicturePixels * 8);
}

TEST(FormatDecoders, ACancelledDecodeGivesNoPicture) {
    const std::atomic<bool> cancel{true};
    for (const Fixture& fixture : kOnePerLibrary) {
        SCOPED_TRACE(fixture.file);
        DecodeOptions options;
        options.cancel = &cancel;
        const QByteArray data = formatFixture(fixture.file);
        EXPECT_TRUE(fixture.decoder(formatFixturePath(fixture.file), data, options).image.isNull());
    }
}

TEST(FormatDecoders, DecodeOnSeveralThreadsAtOnceAsAlone) {
    // The pipeline decodes on worker threads: no decoder may share state between calls.
    std::vector<QByteArray> data;
    std::vector<QImage> alone;
    for (const Fixture& fixture : kOnePerLibrary) {
        data.push_back(formatFixture(fixture.file));
        alone.push_back(
            fixture.decoder(fixture.file, data.back(), {}).image.convertToFormat(QImage::Format_ARGB32));
    }
    std::atomic<int> mismatches{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 6; ++t)
        threads.emplace_back([&, t] {
            for (int round = 0; round < 8; ++round)
                for (std::size_t i = 0; i < std::size(kOnePerLibrary); ++i) {
                    const std::size_t k = (i + std::size_t(t)) % std::size(kOnePerLibrary);
                    const Decoded decoded = kOnePerLibrary[k].decoder(kOnePerLibrary[k].file, data[k], {});
                    if (decoded.image.convertToFormat(QImage::Format_ARGB32) != alone[k])
                        ++mismatches;
                }
        });
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(mismatches.load(), 0);
}

TEST(FormatLoader, ShowsEveryKindUprightAndByItsContent) {
    const struct {
        const char* file;
        Kind kind;
        QSize natural;
        std::optional<Corners> corners;
    } rows[] = {
        {"quadrants-exif-orientation-6.png", Kind::Png, {32, 48}, kTurnedClockwise},
        {"quadrants-exif-orientation-6.webp", Kind::WebP, {32, 48}, kTurnedClockwise},
        {"two-pages-first-quadrants.tif", Kind::Tiff, {48, 32}, kAsDrawn},
        {"quadrants-orientation-6.tif", Kind::Tiff, {32, 48}, kTurnedClockwise},
        {"quadrants-rotated-90-cw.heic", Kind::Heif, {32, 48}, kTurnedClockwise},
        {"quadrants-irot-1-imir-1.avif", Kind::Avif, {32, 48}, std::nullopt},
        {"quadrants-orientation-6.jxl", Kind::Jxl, {32, 48}, kTurnedClockwise},
        {"jpeg-preview-orientation-6.dng", Kind::Raw, {24, 32}, kTurnedClockwise},
        // The extension lies: the bytes say PNG.
        {"png-named-as.jpg", Kind::Png, {48, 32}, kAsDrawn},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.file);
        const LoadedPicture picture = loadPicture(formatFixturePath(row.file));
        EXPECT_EQ(picture.kind, row.kind);
        EXPECT_EQ(picture.naturalSize, row.natural);
        if (row.corners)
            expectCorners(picture.image, *row.corners);
    }
}

TEST(FormatLoader, APlainTiffNamedAsRawIsShownAsTiff) {
    // TIFF-structured bytes go to the RAW decoder by the extension; LibRaw knows no camera in them.
    const LoadedPicture picture =
        decodePicture(QStringLiteral("/photos/scan.NEF"), formatFixture("quadrants-orientation-6.tif"));
    EXPECT_EQ(picture.kind, Kind::Raw);
    EXPECT_EQ(picture.naturalSize, QSize(32, 48));
    expectCorners(picture.image, kTurnedClockwise);
}

TEST(FormatLoader, TurnsAvifByItsRotationAndMirror) {
    // irot 1 then imir 1: a quarter turn anticlockwise (green, white over red, blue), then left
    // and right exchanged: white and green over blue and red.
    const LoadedPicture picture = loadPicture(formatFixturePath("quadrants-irot-1-imir-1.avif"));
    expectCorners(picture.image, {kWhite, kGreen, kBlue, kRed});
}

} // namespace
} // namespace quillo::pictures
