/*
 * Builds pictures and EXIF blocks that carry known camera tags and checks what comes back when
 * capture facts are read from them. cameraExif supplies the tags, tiffBlock serialises them, and a
 * writer for each format puts them into a file in a sandbox, where readCaptureFacts has to find
 * them. Tests of single values skip the file and hand the block straight to captureFactsFromExif.
 * The values in expectCameraFacts mirror those in cameraExif, so a tag changed in one has to
 * change in the other. The last test feeds in plain, cut, meaningless and special files, which
 * must yield empty facts.
 */
#include "pictures/capturefacts.h"

#include "tests/support/sandbox.h"

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QTimeZone>

#include <exiv2/exiv2.hpp>
#include <gtest/gtest.h>
#include <libheif/heif.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <stdexcept>
#include <string>

#include <sys/stat.h>

namespace quillo::pictures {
namespace {

// The EXIF of a frame of a burst, as a camera writes it.
Exiv2::ExifData cameraExif() {
    Exiv2::ExifData exif;
    exif["Exif.Image.Make"] = "Canon";
    exif["Exif.Image.Model"] = "Canon EOS R5";
    exif["Exif.Photo.BodySerialNumber"] = "032021001234";
    exif["Exif.Photo.DateTimeOriginal"] = "2024:05:01 14:03:09";
    // The digits are decimals of a second, so 27 stands for 270 ms, the value expectCameraFacts
    // looks for.
    exif["Exif.Photo.SubSecTimeOriginal"] = "27";
    exif["Exif.Photo.OffsetTimeOriginal"] = "+02:00";
    exif["Exif.Photo.ExposureTime"] = Exiv2::URational(1, 250);
    exif["Exif.Photo.FNumber"] = Exiv2::URational(28, 10);
    exif["Exif.Photo.ISOSpeedRatings"] = uint16_t(400);
    exif["Exif.Photo.FocalLength"] = Exiv2::URational(50, 1);
    exif["Exif.Photo.FocalLengthIn35mmFilm"] = uint16_t(75);
    exif["Exif.Photo.ExposureBiasValue"] = Exiv2::Rational(-2, 3);
    // Bit 0 tells whether the flash fired. 0x19 is binary 11001, so it is set here; the later case
    // with 0x10 keeps a higher bit but clears bit 0 and expects false, so a test for non-zero
    // would not do.
    exif["Exif.Photo.Flash"] = uint16_t(0x19);
    exif["Exif.Photo.LensModel"] = "RF24-70mm F2.8 L IS USM";
    return exif;
}

// The block as PNG and WebP store it: the TIFF header first.
QByteArray tiffBlock(const Exiv2::ExifData& exif) {
    // The encoded block has no "Exif\0\0" in front. jpegWith adds that prefix itself, because a
    // JPEG segment needs it and the other containers here do not.
    Exiv2::Blob blob;
    Exiv2::ExifParser::encode(blob, Exiv2::littleEndian, exif);
    return QByteArray(reinterpret_cast<const char*>(blob.data()), qsizetype(blob.size()));
}

// ASSERT_TRUE leaves just this function when no time was read, which keeps the next line from
// dereferencing an empty optional; the calling test would carry on after it.
void expectCameraFacts(const CaptureFacts& facts) {
    ASSERT_TRUE(facts.taken.has_value());
    EXPECT_EQ(*facts.taken, QDateTime(QDate(2024, 5, 1), QTime(14, 3, 9, 270), QTimeZone(2 * 3600)));
    EXPECT_TRUE(facts.takenHasOffset);
    EXPECT_EQ(facts.make, QStringLiteral("Canon"));
    EXPECT_EQ(facts.model, QStringLiteral("Canon EOS R5"));
    EXPECT_EQ(facts.serial, QStringLiteral("032021001234"));
    EXPECT_DOUBLE_EQ(facts.exposureTime.value_or(0), 1.0 / 250);
    EXPECT_DOUBLE_EQ(facts.fNumber.value_or(0), 2.8);
    EXPECT_EQ(facts.iso.value_or(0), 400);
    EXPECT_DOUBLE_EQ(facts.focalLength.value_or(0), 50);
    EXPECT_EQ(facts.focalLength35.value_or(0), 75);
    EXPECT_DOUBLE_EQ(facts.exposureBias.value_or(0), -2.0 / 3);
    EXPECT_EQ(facts.flashFired, std::optional<bool>(true));
    EXPECT_EQ(facts.lens, QStringLiteral("RF24-70mm F2.8 L IS USM"));
}

// Creates the file or replaces its contents. A short write throws too, so the test stops there and
// does not go on to read an incomplete picture.
void writeFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        throw std::runtime_error("cannot write " + path.toStdString());
}

// Encodes a plain picture through Qt's image plugins. webpWith repeats the 48 x 32 size in a
// header built by hand, so the two have to change together.
QByteArray encoded(const char* format) {
    QImage image(48, 32, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    if (!image.save(&buffer, format))
        throw std::runtime_error(std::string("cannot encode ") + format);
    return bytes;
}

QByteArray bigEndian(std::uint32_t v) {
    const char bytes[] = {char(v >> 24), char(v >> 16), char(v >> 8), char(v)};
    return QByteArray(bytes, 4);
}

QByteArray littleEndian(std::uint32_t v, int size = 4) {
    QByteArray bytes;
    for (int i = 0; i < size; ++i)
        bytes += char(v >> (8 * i));
    return bytes;
}

// This is the CRC that PNG uses: start from all ones, take the low bit first, invert at the end.
std::uint32_t crc32(const QByteArray& data) {
    std::uint32_t crc = 0xFFFFFFFFu;
    for (const char c : data) {
        crc ^= uchar(c);
        // 0u - (crc & 1u) is all ones when the low bit is set and zero otherwise, so the
        // polynomial is mixed in just when a 1 is shifted out.
        for (int k = 0; k < 8; ++k)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

// Each format with the block where that format keeps it.
QByteArray jpegWith(const QByteArray& tiff) {
    QByteArray jpeg = encoded("JPEG");
    const QByteArray payload = QByteArray("Exif\0\0", 6) + tiff;
    // The segment length is 16 bits wide, counts its own two bytes and leaves out the marker. A
    // payload of 306 bytes gives 308, of which mid(2) keeps the low half, 01 34. A payload beyond
    // 65533 bytes would not fit.
    const QByteArray app1 =
        QByteArray("\xFF\xE1", 2) + bigEndian(std::uint32_t(payload.size() + 2)).mid(2) + payload;
    return jpeg.insert(2, app1);
}

QByteArray pngWith(const QByteArray& tiff) {
    QByteArray png = encoded("PNG");
    const QByteArray body = "eXIf" + tiff;
    // After the signature and IHDR (8 + 25 bytes).
    return png.insert(33, bigEndian(std::uint32_t(tiff.size())) + body + bigEndian(crc32(body)));
}

QByteArray webpWith(const QByteArray& tiff) {
    const QByteArray simple = encoded("WEBP");
    const QByteArray image = simple.mid(12); // the VP8 or VP8L chunk
    // The payload of this extended header is 10 bytes: four of flags, three of width less one and
    // three of height less one. Flag 0x08 announces EXIF, and 47 and 31 describe the 48 x 32
    // picture from encoded.
    QByteArray vp8x =
        "VP8X" + littleEndian(10) + littleEndian(0x08) + littleEndian(47, 3) + littleEndian(31, 3);
    QByteArray exif = "EXIF" + littleEndian(std::uint32_t(tiff.size())) + tiff;
    // RIFF chunks start at even offsets, so an odd block gets a padding byte, which the chunk size
    // written above does not count.
    if (tiff.size() & 1)
        exif += '\0';
    // The RIFF size counts from "WEBP" onwards, without the eight bytes that come before it.
    const QByteArray body = "WEBP" + vp8x + image + exif;
    return "RIFF" + littleEndian(std::uint32_t(body.size())) + body;
}

// The size field counts its own four bytes and the four of the type, so a payload of 4 bytes gives
// 12. The type has to be exactly four characters long.
QByteArray box(const char* type, const QByteArray& payload) {
    return bigEndian(std::uint32_t(payload.size() + 8)) + type + payload;
}

QByteArray jxlWith(const QByteArray& tiff) {
    QFile bare(QStringLiteral(QUILLO_TEST_DATA "/formats/quadrants.jxl"));
    if (!bare.open(QIODevice::ReadOnly))
        throw std::runtime_error("no JPEG XL codestream to wrap");
    // The signature box has to come first and ftyp second. The payload of the Exif box opens with
    // a 32-bit offset to the TIFF header, where 0 means that the header follows at once.
    return box("JXL ", QByteArray("\r\n\x87\n", 4)) + box("ftyp", QByteArray("jxl \0\0\0\0jxl ", 12)) +
           box("Exif", bigEndian(0) + tiff) + box("jxlc", bare.readAll());
}

void writeHeif(const QString& path, const QByteArray& tiff, heif_compression_format format) {
    heif_context* context = heif_context_alloc();
    heif_encoder* encoder = nullptr;
    heif_image* image = nullptr;
    auto check = [&](heif_error error) {
        if (error.code != heif_error_Ok)
            throw std::runtime_error(std::string("libheif: ") + error.message);
    };
    try {
        check(heif_context_get_encoder_for_format(context, format, &encoder));
        check(heif_image_create(64, 64, heif_colorspace_RGB, heif_chroma_interleaved_RGB, &image));
        check(heif_image_add_plane(image, heif_channel_interleaved, 64, 64, 8));
        int stride = 0;
        uint8_t* pixels = heif_image_get_plane(image, heif_channel_interleaved, &stride);
        std::memset(pixels, 128, std::size_t(stride) * 64);
        heif_image_handle* handle = nullptr;
        // The handle identifies the encoded image within the context, so encoding has to come
        // before attaching the EXIF, and both before the context is written out.
        check(heif_context_encode_image(context, image, encoder, nullptr, &handle));
        check(heif_context_add_exif_metadata(context, handle, tiff.constData(), int(tiff.size())));
        heif_image_handle_release(handle);
        check(heif_context_write_to_file(context, QFile::encodeName(path).constData()));
    } catch (...) {
        // The C objects have no destructors, so the failing path and the normal one each release
        // them. Rethrowing keeps the libheif message for the test report.
        heif_image_release(image);
        heif_encoder_release(encoder);
        heif_context_free(context);
        throw;
    }
    heif_image_release(image);
    heif_encoder_release(encoder);
    heif_context_free(context);
}

// exiv2 writes the block into the formats it can write itself.
void writeWithExiv2(const QString& path, const QByteArray& picture, const Exiv2::ExifData& exif) {
    // exiv2 opens an existing picture and updates it in place, so the bytes have to be on disk
    // first.
    writeFile(path, picture);
    auto image = Exiv2::ImageFactory::open(QFile::encodeName(path).toStdString());
    image->readMetadata();
    image->setExifData(exif);
    image->writeMetadata();
}

struct FormatCase {
    const char* name;
    const char* fileName;
    std::function<void(const QString& path, const Exiv2::ExifData& exif)> write;
};

class CaptureFactsOfFormat : public testing::TestWithParam<FormatCase> {};

// Runs once per FormatCase. The writers all get the same tags and face the same expectations, so a
// format that loses one tag fails on that field.
TEST_P(CaptureFactsOfFormat, ComeFromTheFilesOwnExif) {
    test::Sandbox box;
    const QString path = box.at(QString::fromLatin1(GetParam().fileName));
    GetParam().write(path, cameraExif());
    expectCameraFacts(readCaptureFacts(path));
}

INSTANTIATE_TEST_SUITE_P(
    Formats, CaptureFactsOfFormat,
    testing::Values(FormatCase{"Jpeg", "IMG_0001.JPG",
                               [](const QString& path, const Exiv2::ExifData& exif) {
                                   writeFile(path, jpegWith(tiffBlock(exif)));
                               }},
                    FormatCase{"JpegWrittenByExiv2", "IMG_0002.jpg",
                               [](const QString& path, const Exiv2::ExifData& exif) {
                                   writeWithExiv2(path, encoded("JPEG"), exif);
                               }},
                    FormatCase{"Tiff", "scan.tif",
                               [](const QString& path, const Exiv2::ExifData& exif) {
                                   writeWithExiv2(path, encoded("TIFF"), exif);
                               }},
                    FormatCase{"TiffBasedRaw", "IMG_0003.DNG",
                               [](const QString& path, const Exiv2::ExifData& exif) {
                                   // The content is made as in the "Tiff" case; what differs is
                                   // the raw file extension, in capitals.
                                   writeWithExiv2(path, encoded("TIFF"), exif);
                               }},
                    FormatCase{"PngExifChunk", "shot.png",
                               [](const QString& path, const Exiv2::ExifData& exif) {
                                   writeFile(path, pngWith(tiffBlock(exif)));
                               }},
                    FormatCase{"WebpExifChunk", "shot.webp",
                               [](const QString& path, const Exiv2::ExifData& exif) {
                                   writeFile(path, webpWith(tiffBlock(exif)));
                               }},
                    FormatCase{"JpegXlExifBox", "shot.jxl",
                               [](const QString& path, const Exiv2::ExifData& exif) {
                                   writeFile(path, jxlWith(tiffBlock(exif)));
                               }},
                    FormatCase{"Heif", "IMG_0004.HEIC",
                               [](const QString& path, const Exiv2::ExifData& exif) {
                                   writeHeif(path, tiffBlock(exif), heif_compression_HEVC);
                               }},
                    FormatCase{"Avif", "shot.avif",
                               [](const QString& path, const Exiv2::ExifData& exif) {
                                   writeHeif(path, tiffBlock(exif), heif_compression_AV1);
                               }}),
    [](const testing::TestParamInfo<FormatCase>& info) { return std::string(info.param.name); });

// Odd values are left out, not taken at face value.
struct OddCase {
    const char* name;
    // Edits a fresh copy of the camera's tags, so a case states just what differs from them.
    std::function<void(Exiv2::ExifData&)> change;
    std::function<void(const CaptureFacts&)> check;
};

class CaptureFactsOddValues : public testing::TestWithParam<OddCase> {};

TEST_P(CaptureFactsOddValues, AreLeftOutOrReadAsMeant) {
    Exiv2::ExifData exif = cameraExif();
    GetParam().change(exif);
    // The prefix is included here, while the tests further down pass the bare TIFF block, so
    // captureFactsFromExif has to accept both forms.
    GetParam().check(captureFactsFromExif(QByteArray("Exif\0\0", 6) + tiffBlock(exif)));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CaptureFactsOddValues,
    testing::Values(
        OddCase{"ZeroOverZeroRationals",
                [](Exiv2::ExifData& e) {
                    e["Exif.Photo.ExposureTime"] = Exiv2::URational(0, 0);
                    e["Exif.Photo.FNumber"] = Exiv2::URational(0, 0);
                    e["Exif.Photo.FocalLength"] = Exiv2::URational(0, 0);
                },
                [](const CaptureFacts& f) {
                    EXPECT_FALSE(f.exposureTime);
                    EXPECT_FALSE(f.fNumber);
                    EXPECT_FALSE(f.focalLength);
                    EXPECT_EQ(f.iso, 400);
                }},
        OddCase{"NegativeAndAbsurd",
                [](Exiv2::ExifData& e) {
                    e["Exif.Photo.ExposureTime"] = Exiv2::Rational(-1, 100);
                    e["Exif.Photo.ISOSpeedRatings"] = uint16_t(0);
                    e["Exif.Photo.ExposureBiasValue"] = Exiv2::Rational(-4000, 3);
                    e["Exif.Photo.FocalLengthIn35mmFilm"] = uint16_t(0);
                },
                [](const CaptureFacts& f) {
                    EXPECT_FALSE(f.exposureTime);
                    EXPECT_FALSE(f.iso);
                    EXPECT_FALSE(f.exposureBias);
                    EXPECT_FALSE(f.focalLength35);
                }},
        OddCase{"IsoBeyondTheOldTagComesFromTheNewOne",
                [](Exiv2::ExifData& e) {
                    // 65535 is the most this 16-bit value can hold, so a higher speed has to come
                    // from the 32-bit value set below.
                    e["Exif.Photo.ISOSpeedRatings"] = uint16_t(65535);
                    e["Exif.Photo.RecommendedExposureIndex"] = uint32_t(102400);
                },
                [](const CaptureFacts& f) { EXPECT_EQ(f.iso, 102400); }},
        OddCase{"NoClockSet",
                [](Exiv2::ExifData& e) { e["Exif.Photo.DateTimeOriginal"] = "    :  :     :  :  "; },
                [](const CaptureFacts& f) { EXPECT_FALSE(f.taken); }},
        OddCase{"SubSecondsAreAFraction",
                [](Exiv2::ExifData& e) {
                    // The leading zero counts: "05" is 0.05 s, so 50 ms and not 5 ms.
                    e["Exif.Photo.SubSecTimeOriginal"] = "05";
                    e["Exif.Photo.OffsetTimeOriginal"] = "-05:30";
                },
                [](const CaptureFacts& f) {
                    ASSERT_TRUE(f.taken);
                    // The minus sign covers the minutes as well: -05:30 is -(18000 + 1800) =
                    // -19800 seconds.
                    EXPECT_EQ(*f.taken, QDateTime(QDate(2024, 5, 1), QTime(14, 3, 9, 50),
                                                  QTimeZone(-(5 * 3600 + 1800))));
                }},
        OddCase{"WithoutAnOffsetTheTimeIsLocal",
                [](Exiv2::ExifData& e) {
                    // findKey returns end() for an absent key, which must not be erased.
                    // cameraExif sets both tags, so both lookups succeed.
                    e.erase(e.findKey(Exiv2::ExifKey("Exif.Photo.OffsetTimeOriginal")));
                    e.erase(e.findKey(Exiv2::ExifKey("Exif.Photo.SubSecTimeOriginal")));
                },
                [](const CaptureFacts& f) {
                    ASSERT_TRUE(f.taken);
                    EXPECT_FALSE(f.takenHasOffset);
                    EXPECT_EQ(f.taken->timeSpec(), Qt::LocalTime);
                    EXPECT_EQ(*f.taken, QDateTime(QDate(2024, 5, 1), QTime(14, 3, 9)));
                }},
        OddCase{"FlashThatDidNotFire", [](Exiv2::ExifData& e) { e["Exif.Photo.Flash"] = uint16_t(0x10); },
                [](const CaptureFacts& f) { EXPECT_EQ(f.flashFired, std::optional<bool>(false)); }}),
    [](const testing::TestParamInfo<OddCase>& info) { return std::string(info.param.name); });

// Frames of one burst written at +02:00 and +01:00 are 200 ms apart as instants.
TEST(CaptureFacts, OffsetsMakeInstantsComparable) {
    Exiv2::ExifData first = cameraExif();
    Exiv2::ExifData second = cameraExif();
    first["Exif.Photo.DateTimeOriginal"] = "2024:05:01 12:00:00";
    first["Exif.Photo.SubSecTimeOriginal"] = "500";
    second["Exif.Photo.DateTimeOriginal"] = "2024:05:01 11:00:00";
    second["Exif.Photo.SubSecTimeOriginal"] = "700";
    // The first frame keeps +02:00 from cameraExif, so its 12:00:00.500 is 10:00:00.500 UTC, and
    // 11:00:00.700 at +01:00 is 10:00:00.700 UTC. By wall clock alone the second would seem almost
    // an hour earlier.
    second["Exif.Photo.OffsetTimeOriginal"] = "+01:00";
    const std::optional<qint64> a = takenMsSinceEpoch(captureFactsFromExif(tiffBlock(first)));
    const std::optional<qint64> b = takenMsSinceEpoch(captureFactsFromExif(tiffBlock(second)));
    ASSERT_TRUE(a && b);
    EXPECT_EQ(*b - *a, 200);
}

TEST(CaptureFacts, TheSerialAndLensFromTheMakerNoteWhenTheStandardTagsHaveNone) {
    Exiv2::ExifData exif = cameraExif();
    exif.erase(exif.findKey(Exiv2::ExifKey("Exif.Photo.BodySerialNumber")));
    exif.erase(exif.findKey(Exiv2::ExifKey("Exif.Photo.LensModel")));
    // exiv2 chooses the layout of a maker note by the make, so this has to fit the Nikon3 group
    // used below.
    exif["Exif.Image.Make"] = "NIKON CORPORATION";
    exif["Exif.Image.Model"] = "NIKON Z 9";
    exif["Exif.Nikon3.SerialNumber"] = "3001234";
    const CaptureFacts facts = captureFactsFromExif(tiffBlock(exif));
    EXPECT_EQ(facts.serial, QStringLiteral("3001234"));
    EXPECT_NE(cameraKey(facts), cameraKey(captureFactsFromExif(tiffBlock(cameraExif()))));
}

TEST(CaptureFacts, NothingFromFilesWithoutExifOrThatAreNoFiles) {
    test::Sandbox box;
    writeFile(box.at(QStringLiteral("plain.jpg")), encoded("JPEG"));
    writeFile(box.at(QStringLiteral("plain.png")), encoded("PNG"));
    // The start marker takes 2 bytes, the APP1 marker and length 4 and the prefix 6, which leaves
    // 28 bytes of the block: the segment promises more than the file holds.
    writeFile(box.at(QStringLiteral("cut.jpg")), jpegWith(tiffBlock(cameraExif())).left(40));
    writeFile(box.at(QStringLiteral("noise.cr2")), QByteArray(4096, '\x5a'));
    // Opening a FIFO for reading normally blocks until a writer appears, and none does here, so a
    // reader that simply opened it would hang the test.
    ASSERT_EQ(::mkfifo(QFile::encodeName(box.at(QStringLiteral("fifo.jpg"))).constData(), 0600), 0);
    for (const char* name : {"plain.jpg", "plain.png", "cut.jpg", "noise.cr2", "fifo.jpg", "missing.jpg"}) {
        const CaptureFacts facts = readCaptureFacts(box.at(QString::fromLatin1(name)));
        EXPECT_FALSE(facts.taken) << name;
        EXPECT_TRUE(facts.make.isEmpty()) << name;
        EXPECT_TRUE(cameraKey(facts).isEmpty()) << name;
    }
    // Lengths are given because the data contains NUL bytes. The little-endian header puts its
    // first directory at offset 0xFFFFFFFF; the big-endian one puts it at 8, where a count of
    // 65535 has no entries behind it.
    for (const QByteArray& garbage :
         {QByteArray(), QByteArray("Exif\0\0", 6), QByteArray("II*\0\xff\xff\xff\xff", 8),
          QByteArray("MM\0*\0\0\0\x08\xff\xff", 10)})
        EXPECT_FALSE(captureFactsFromExif(garbage).taken);
}

} // namespace
} // namespace quillo::pictures
