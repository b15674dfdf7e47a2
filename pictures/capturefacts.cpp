/*
 * Reads the shot's EXIF facts from a picture file without decoding the picture. The kind found
 * from the file's first bytes picks the route: for JPEG, PNG, WebP and JPEG XL a small walker cuts
 * out the EXIF block through File and captureFactsFromExif has exiv2 parse it, while the default
 * case lets exiv2 open the path itself. Both routes end in factsOf, which checks types and ranges
 * tag by tag. Every use of exiv2 takes the shared lock first, then prepareExiv2, inside a try
 * block, so an exiv2 error becomes empty facts.
 */
#include "pictures/capturefacts.h"

#include "pictures/jpegmarkers.h"
#include "pictures/kind.h"
#include "platform/exiv2gate.h"

#include <QByteArray>
#include <QFile>
#include <QTimeZone>

#include <exiv2/exiv2.hpp>

#include <cmath>
#include <cstdint>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quillo::pictures {

namespace {

// Enough of a JPEG's start for its EXIF block in nearly every camera file; more is read only when
// the markers say the block lies further on.
constexpr qint64 kJpegHead = 128 * 1024;
// A block said to end beyond this is not fetched, and the result of the first scan stands.
constexpr qint64 kJpegMostHead = 4 * 1024 * 1024;
// An EXIF block is at most a few hundred kilobytes; a chunk claiming more is damage.
constexpr std::uint64_t kMostExifBytes = 16 * 1024 * 1024;

// exiv2 is made ready once: formats in ISO boxes (HEIF, AVIF, CR3, JPEG XL) are off until asked
// for, and its warnings about odd maker notes are no news for a viewer.
void prepareExiv2() {
    // The initializer of a function's static runs once, on the first call, also when threads
    // arrive together. Callers already hold the exiv2 lock, so the global settings do not change
    // under another exiv2 user that takes it.
    static const bool ready = [] {
        Exiv2::LogMsg::setLevel(Exiv2::LogMsg::mute);
#ifdef EXV_ENABLE_BMFF
        Exiv2::enableBMFF(true);
#endif
        return true;
    }();
    (void)ready;
}

// Owns one descriptor for its lifetime, hence no copies: a second owner would close it twice. The
// size is the one seen at opening, and read keeps within it.
class File {
public:
    explicit File(const QString& path) {
        // Opened without blocking and read only when it is a regular file, also when a FIFO took
        // the name after the caller looked.
        FFd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
        struct stat st {};
        if (FFd >= 0 && (::fstat(FFd, &st) != 0 || !S_ISREG(st.st_mode))) {
            ::close(FFd);
            // Marks the file as not open, so the destructor does not close the descriptor a second
            // time.
            FFd = -1;
        }
        if (FFd >= 0)
            FSize = std::uint64_t(st.st_size);
    }
    ~File() {
        if (FFd >= 0)
            ::close(FFd);
    }
    File(const File&) = delete;
    File& operator=(const File&) = delete;

    bool isOpen() const { return FFd >= 0; }
    std::uint64_t size() const { return FSize; }

    // Up to length bytes at offset; fewer at the end of the file or on an error.
    QByteArray read(std::uint64_t offset, std::uint64_t length) const {
        QByteArray bytes;
        if (offset >= FSize)
            return bytes;
        // Cutting the length before the resize means a damaged length field cannot make the buffer
        // larger than the file. The subtraction cannot wrap, as offset is below FSize here.
        length = std::min(length, FSize - offset);
        bytes.resize(qsizetype(length));
        std::uint64_t got = 0;
        // pread may deliver less than asked, so the loop goes on from where it stopped. It takes
        // its own offset and leaves the file position alone, so reads do not depend on each
        // other's order.
        while (got < length) {
            const ssize_t n = ::pread(FFd, bytes.data() + got, length - got, off_t(offset + got));
            // 0 means the file has become shorter since it was opened, negative an error; either
            // way the bytes read so far are kept.
            if (n <= 0)
                break;
            got += std::uint64_t(n);
        }
        bytes.truncate(qsizetype(got));
        return bytes;
    }

private:
    int FFd = -1;
    std::uint64_t FSize = 0;
};

// The bytes go through uchar because a signed char of 0xFF would widen to 0xFFFFFFFF and spoil the
// higher bytes. 00 00 01 02 gives 258. The caller guarantees four readable bytes.
std::uint32_t bigEndian32(const char* p) {
    return std::uint32_t(uchar(p[0])) << 24 | std::uint32_t(uchar(p[1])) << 16 |
           std::uint32_t(uchar(p[2])) << 8 | std::uint32_t(uchar(p[3]));
}

// The mirror of bigEndian32, for RIFF lengths: 02 01 00 00 gives 258.
std::uint32_t littleEndian32(const char* p) {
    return std::uint32_t(uchar(p[3])) << 24 | std::uint32_t(uchar(p[2])) << 16 |
           std::uint32_t(uchar(p[1])) << 8 | std::uint32_t(uchar(p[0]));
}

// Scans the head, and reads on only when no EXIF was found and the scan asks for more. With
// wantsBytes at 200000, the 131072 bytes at hand are followed by 68928 more. The scan then starts
// again from the beginning, since appending may move the buffer. The result is copied out because
// head ends with this function.
QByteArray jpegExif(const File& file) {
    QByteArray head = file.read(0, kJpegHead);
    JpegSegments segments = scanJpegSegments(head);
    if (segments.exif.isEmpty() && segments.wantsBytes > head.size() &&
        segments.wantsBytes <= kJpegMostHead) {
        head += file.read(std::uint64_t(head.size()), std::uint64_t(segments.wantsBytes - head.size()));
        segments = scanJpegSegments(head);
    }
    return segments.exif.toByteArray();
}

// PNG's eXIf chunk holds the TIFF header and IFDs; the chunks are walked by their headers alone.
QByteArray pngExif(const File& file) {
    // The chunks begin after the 8-byte signature.
    std::uint64_t at = 8;
    while (at + 8 <= file.size()) {
        const QByteArray header = file.read(at, 8);
        if (header.size() < 8)
            break;
        const std::uint32_t length = bigEndian32(header.constData());
        const QByteArrayView type(header.constData() + 4, 4);
        if (type == "eXIf")
            return length <= kMostExifBytes ? file.read(at + 8, length) : QByteArray();
        if (type == "IEND")
            break;
        // 12 is the length field, the type and the checksum, four bytes each, none of them counted
        // in length. An IHDR at 8 with 13 bytes of data puts the next chunk at 33. The sum is done
        // in 64 bits, so a length near 4 GiB does not wrap around.
        at += 12 + std::uint64_t(length);
    }
    return {};
}

// WebP's EXIF chunk in its RIFF container.
QByteArray webpExif(const File& file) {
    // Skips "RIFF", the container's size and "WEBP", four bytes each.
    std::uint64_t at = 12;
    while (at + 8 <= file.size()) {
        const QByteArray header = file.read(at, 8);
        if (header.size() < 8)
            break;
        const std::uint32_t length = littleEndian32(header.constData() + 4);
        if (QByteArrayView(header.constData(), 4) == "EXIF")
            return length <= kMostExifBytes ? file.read(at + 8, length) : QByteArray();
        // RIFF pads odd data to an even length without counting the pad byte: a chunk of 5 bytes
        // takes 8 + 5 + 1 = 14.
        at += 8 + std::uint64_t(length) + (length & 1);
    }
    return {};
}

// A JPEG XL container's Exif box: a four-byte offset to the TIFF header, then the block. A bare
// codestream has no EXIF at all.
QByteArray jxlExif(const File& file) {
    std::uint64_t at = 0;
    while (at + 8 <= file.size()) {
        // 16 bytes cover the long form of a box header; a short box at the end of the file may
        // give fewer, and 8 are enough for the plain form.
        const QByteArray header = file.read(at, 16);
        if (header.size() < 8)
            break;
        std::uint64_t length = bigEndian32(header.constData());
        std::uint64_t headerSize = 8;
        // A length of 1 says that the real one follows the type as 64 bits.
        if (length == 1) {
            if (header.size() < 16)
                break;
            length = std::uint64_t(bigEndian32(header.constData() + 8)) << 32 |
                     bigEndian32(header.constData() + 12);
            headerSize = 16;
        } else if (length == 0) {
            // A length of 0 means the box runs to the end of the file.
            length = file.size() - at;
        }
        // Box lengths include their header. Without this check a 64-bit length of 0 would keep the
        // walk on the same box forever, and the subtractions below would wrap.
        if (length < headerSize)
            break;
        if (QByteArrayView(header.constData() + 4, 4) == "Exif") {
            // The 4 extra bytes are the offset field in front of the block.
            if (length - headerSize > kMostExifBytes + 4 || length - headerSize < 4)
                return {};
            const QByteArray box = file.read(at + headerSize, length - headerSize);
            if (box.size() < 4)
                return {};
            const std::uint32_t offset = bigEndian32(box.constData());
            // The offset counts from after its own field. In a box of 104 bytes, offset 0 gives
            // the 100 bytes from position 4, while offset 100 leaves nothing and gives an empty
            // block.
            return offset < std::uint32_t(box.size()) - 4 ? box.mid(4 + offset) : QByteArray();
        }
        at += length;
    }
    return {};
}

// --- from exiv2's data to the facts --------------------------------------------------------

const Exiv2::Exifdatum* find(const Exiv2::ExifData& data, const char* key) {
    const auto it = data.findKey(Exiv2::ExifKey(key));
    if (it == data.end() || it->count() == 0)
        return nullptr;
    return &*it;
}

QString text(const Exiv2::ExifData& data, const char* key) {
    const Exiv2::Exifdatum* datum = find(data, key);
    return datum ? QString::fromStdString(datum->toString()).trimmed() : QString();
}

// Takes the first component of a fraction or of a plain integer: 28/10 gives 2.8. A zero
// denominator, which would give infinity or NaN, counts as absent, as does a tag of another type.
std::optional<double> rational(const Exiv2::ExifData& data, const char* key) {
    const Exiv2::Exifdatum* datum = find(data, key);
    if (!datum)
        return {};
    const Exiv2::TypeId type = datum->typeId();
    double value = 0;
    if (type == Exiv2::unsignedRational || type == Exiv2::signedRational) {
        const Exiv2::Rational r = datum->toRational(0);
        if (r.second == 0)
            return {};
        value = double(r.first) / double(r.second);
    } else if (type == Exiv2::unsignedShort || type == Exiv2::unsignedLong || type == Exiv2::signedShort ||
               type == Exiv2::signedLong) {
        value = double(datum->toLong(0));
    } else {
        return {};
    }
    if (!std::isfinite(value))
        return {};
    return value;
}

// Drops a value outside the range, bounds included in it, rather than clamping it: a wrong fact is
// worse than none. An absent value stays absent.
std::optional<double> within(std::optional<double> value, double low, double high) {
    if (value && (*value < low || *value > high))
        return {};
    return value;
}

// The range is checked while the value is still a long, so with bounds that fit an int the
// narrowing at the end loses nothing.
std::optional<int> integer(const Exiv2::ExifData& data, const char* key, long low, long high) {
    const Exiv2::Exifdatum* datum = find(data, key);
    if (!datum)
        return {};
    const Exiv2::TypeId type = datum->typeId();
    if (type != Exiv2::unsignedShort && type != Exiv2::unsignedLong && type != Exiv2::signedShort &&
        type != Exiv2::signedLong)
        return {};
    const long value = datum->toLong(0);
    if (value < low || value > high)
        return {};
    return int(value);
}

// "YYYY:MM:DD HH:MM:SS" (some cameras write "-" in the date); blanks and zeros mean no clock.
std::optional<QDateTime> takenOf(const Exiv2::ExifData& data, bool* hasOffset) {
    const QString stamp = text(data, "Exif.Photo.DateTimeOriginal");
    if (stamp.size() < 19)
        return {};
    QString normal = stamp.left(19);
    // With both separators set to colons one pattern serves both spellings: "2023-05-06 10:11:12"
    // becomes "2023:05:06 10:11:12". The 19 characters checked above make these positions exist.
    normal[4] = QLatin1Char(':');
    normal[7] = QLatin1Char(':');
    const QDateTime plain = QDateTime::fromString(normal, QStringLiteral("yyyy:MM:dd HH:mm:ss"));
    if (!plain.isValid())
        return {};
    QTime time = plain.time();
    // The sub-seconds are a decimal fraction: "5" is half a second, "05" a twentieth.
    const QString subSec = text(data, "Exif.Photo.SubSecTimeOriginal");
    // Three digits make the milliseconds and further ones are only counted. "5" gives 5, then 500;
    // "05" gives 5, then 50; "1234" gives 123.
    int digits = 0;
    int ms = 0;
    for (const QChar c : subSec) {
        if (!c.isDigit())
            break;
        if (digits < 3)
            ms = ms * 10 + c.digitValue();
        ++digits;
    }
    for (int i = digits; i < 3; ++i)
        ms *= 10;
    if (digits > 0)
        time = time.addMSecs(ms);

    // "+HH:MM" or "-HH:MM".
    const QString offset = text(data, "Exif.Photo.OffsetTimeOriginal");
    if (offset.size() >= 6 && (offset[0] == QLatin1Char('+') || offset[0] == QLatin1Char('-')) &&
        offset[3] == QLatin1Char(':')) {
        bool okHours = false;
        bool okMinutes = false;
        const int hours = offset.mid(1, 2).toInt(&okHours);
        const int minutes = offset.mid(4, 2).toInt(&okMinutes);
        if (okHours && okMinutes && hours <= 14 && minutes < 60) {
            // East of UTC is positive: "-05:30" gives -(5 * 3600 + 30 * 60) = -19800 seconds.
            const int seconds = (offset[0] == QLatin1Char('-') ? -1 : 1) * (hours * 3600 + minutes * 60);
            *hasOffset = true;
            return QDateTime(plain.date(), time, QTimeZone(seconds));
        }
    }
    // Without a usable offset the clock is taken as local time of the computer that reads the
    // file.
    return QDateTime(plain.date(), time);
}

QString makerNoteLens(const Exiv2::ExifData& data) {
    const auto it = Exiv2::lensName(data);
    if (it == data.end())
        return {};
    QString lens = QString::fromStdString(it->print(&data)).trimmed();
    // A lens number exiv2 cannot name is no name.
    bool numeric = false;
    // Works on a copy, so the parentheses stay in a real lens name; "(123)" becomes 123 and is
    // recognised as a bare number.
    QString(lens).remove(QLatin1Char('(')).remove(QLatin1Char(')')).toLong(&numeric);
    if (numeric || lens.isEmpty() || lens.compare(QLatin1String("Unknown"), Qt::CaseInsensitive) == 0)
        return {};
    return lens;
}

// The standard tags come first, and exiv2's maker note lookups only fill in a serial number or
// lens they leave empty. Must be called with the exiv2 lock held.
CaptureFacts factsOf(const Exiv2::ExifData& data) {
    CaptureFacts facts;
    if (data.empty())
        return facts;
    facts.taken = takenOf(data, &facts.takenHasOffset);
    facts.make = text(data, "Exif.Image.Make");
    facts.model = text(data, "Exif.Image.Model");
    facts.serial = text(data, "Exif.Photo.BodySerialNumber");
    if (facts.serial.isEmpty())
        if (const auto it = Exiv2::serialNumber(data); it != data.end())
            facts.serial = QString::fromStdString(it->toString()).trimmed();
    facts.exposureTime = within(rational(data, "Exif.Photo.ExposureTime"), 1e-6, 24 * 3600.0);
    if (facts.exposureTime && *facts.exposureTime <= 0)
        facts.exposureTime.reset();
    facts.fNumber = within(rational(data, "Exif.Photo.FNumber"), 0.5, 1000);
    // The upper bound stops at 65534 so that 65535 comes back as absent and leads on to the newer
    // tags.
    facts.iso = integer(data, "Exif.Photo.ISOSpeedRatings", 1, 65534);
    if (!facts.iso) // 65535 means "more": the exact value is in the newer tags
        facts.iso = integer(data, "Exif.Photo.RecommendedExposureIndex", 1, 10'000'000);
    if (!facts.iso)
        facts.iso = integer(data, "Exif.Photo.ISOSpeed", 1, 10'000'000);
    facts.focalLength = within(rational(data, "Exif.Photo.FocalLength"), 0.1, 10000);
    facts.focalLength35 = integer(data, "Exif.Photo.FocalLengthIn35mmFilm", 1, 10000);
    facts.exposureBias = within(rational(data, "Exif.Photo.ExposureBiasValue"), -20, 20);
    // Bit 0 says whether the flash fired, the others tell about its mode: 25 is fired, 16 is not.
    // Without the tag flashFired stays unset, which is different from false.
    if (const std::optional<int> flash = integer(data, "Exif.Photo.Flash", 0, 0xFFFF))
        facts.flashFired = (*flash & 1) != 0;
    facts.lens = text(data, "Exif.Photo.LensModel");
    if (facts.lens.isEmpty())
        facts.lens = makerNoteLens(data);
    return facts;
}

CaptureFacts factsFromFileWithExiv2(const QString& path) {
    try {
        // Declared before the image, so the lock is released only after the image has been
        // destroyed.
        const auto lock = platform::lockExiv2();
        prepareExiv2();
        auto image = Exiv2::ImageFactory::open(QFile::encodeName(path).toStdString(), false);
        if (!image.get())
            return {};
        image->readMetadata();
        return factsOf(image->exifData());
    } catch (...) {
        // exiv2 raises its own errors and, on damaged files, the standard library's.
        return {};
    }
}

} // namespace

CaptureFacts captureFactsFromExif(QByteArrayView block) {
    // The explicit length is needed because a view made from a literal ends at its first null
    // byte; the same goes for "MM\0*" below.
    if (block.startsWith(QByteArrayView("Exif\0\0", 6)))
        block = block.sliced(6);
    // A TIFF header takes 8 bytes: byte order, the number 42 and the offset of the first IFD.
    if (block.size() < 8 || !(block.startsWith("II*\0") || block.startsWith(QByteArrayView("MM\0*", 4))))
        return {};
    try {
        const auto lock = platform::lockExiv2();
        prepareExiv2();
        Exiv2::ExifData data;
        Exiv2::ExifParser::decode(data, reinterpret_cast<const Exiv2::byte*>(block.data()),
                                  std::uint32_t(block.size()));
        return factsOf(data);
    } catch (...) {
        return {};
    }
}

CaptureFacts readCaptureFacts(const QString& path) {
    const File file(path);
    if (!file.isOpen())
        return {};
    const QByteArray head = file.read(0, kKindHeadBytes);
    switch (detectKind(head, path)) {
    case Kind::Jpeg:
        return captureFactsFromExif(jpegExif(file));
    case Kind::Png:
        return captureFactsFromExif(pngExif(file));
    case Kind::WebP:
        return captureFactsFromExif(webpExif(file));
    case Kind::Jxl:
        return captureFactsFromExif(jxlExif(file));
    case Kind::Bmp:
    case Kind::Gif:
        return {};
    default:
        // TIFF, DNG and the other RAW formats, HEIF, AVIF, CR3: exiv2 knows where their EXIF lies.
        return factsFromFileWithExiv2(path);
    }
}

// The separator keeps the fields apart: make "AB" with model "C" and make "A" with model "BC" give
// different keys. The key is empty only when all three fields are.
QString cameraKey(const CaptureFacts& facts) {
    if (facts.make.isEmpty() && facts.model.isEmpty() && facts.serial.isEmpty())
        return {};
    return facts.make + QLatin1Char('\x1f') + facts.model + QLatin1Char('\x1f') + facts.serial;
}

// For a time without an offset the result depends on the computer's time zone, so the same file
// can give different numbers on two machines.
std::optional<qint64> takenMsSinceEpoch(const CaptureFacts& facts) {
    if (!facts.taken || !facts.taken->isValid())
        return {};
    return facts.taken->toMSecsSinceEpoch();
}

} // namespace quillo::pictures
