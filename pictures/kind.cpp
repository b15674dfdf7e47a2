/*
 * Decides what kind of picture a file is, trusting its first bytes before its name. detectKind
 * asks kindOfBytes, which compares signatures and leaves ISO media files to the brands in their
 * ftyp box. When the bytes give Unknown, kindFromExtension looks the suffix up in a table. The
 * list of TIFF-based RAW extensions serves both routes, because such files can begin just like an
 * ordinary TIFF.
 */
#include "pictures/kind.h"

#include <QFileInfo>

#include <cstring>

namespace quillo::pictures {
namespace {

// The length is passed because some signatures contain zero bytes, which would end a C string
// early. A head shorter than the signature does not match.
bool startsWith(QByteArrayView head, const char* magic, qsizetype length) {
    return head.size() >= length && std::memcmp(head.data(), magic, std::size_t(length)) == 0;
}

bool at(QByteArrayView head, qsizetype offset, const char* magic, qsizetype length) {
    return head.size() >= offset + length &&
           std::memcmp(head.data() + offset, magic, std::size_t(length)) == 0;
}

// RAW formats built on TIFF: the bytes only say TIFF, so their extension tells them apart.
bool isTiffBasedRawExtension(const QString& suffix) {
    // Compared without regard to case, since kindOfBytes passes the suffix as the file name spells
    // it.
    static const char* const kRaw[] = {"cr2", "nef", "nrw", "arw", "srf", "sr2", "dng", "pef",
                                       "srw", "3fr", "erf", "kdc", "dcr", "mos", "iiq", "mef"};
    for (const char* raw : kRaw)
        if (suffix.compare(QLatin1String(raw), Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

// An ISO base media file (HEIF, AVIF, CR3): its ftyp box names a major brand and compatible ones.
Kind kindOfFtyp(QByteArrayView head) {
    // The box type ends at byte 8 and the major brand at byte 12, so the size is checked again
    // before the brand is cut out.
    if (!at(head, 4, "ftyp", 4) || head.size() < 12)
        return Kind::Unknown;
    const auto* bytes = reinterpret_cast<const unsigned char*>(head.data());
    const std::uint32_t boxSize = std::uint32_t(bytes[0]) << 24 | std::uint32_t(bytes[1]) << 16 |
                                  std::uint32_t(bytes[2]) << 8 | bytes[3];
    const QByteArrayView major = head.sliced(8, 4);
    auto brandIs = [](QByteArrayView brand, std::initializer_list<const char*> names) {
        for (const char* name : names)
            if (brand == QByteArrayView(name, 4))
                return true;
        return false;
    };
    if (brandIs(major, {"crx "}))
        return Kind::Raw;
    if (brandIs(major, {"avif", "avis"}))
        return Kind::Avif;
    if (brandIs(major, {"heic", "heix", "heim", "heis", "hevc", "hevx"}))
        return Kind::Heif;
    if (!brandIs(major, {"mif1", "msf1", "miaf"}))
        return Kind::Unknown;
    // A general image brand: the compatible brands (after the minor version) say what is inside.
    const qsizetype end = std::min<qsizetype>(head.size(), boxSize);
    // miaf alone does not settle on HEIF: a compatible brand has to confirm it. The other two
    // count as HEIF unless an AVIF brand turns up.
    bool heif = brandIs(major, {"mif1", "msf1"});
    // Bytes 12 to 15 are the minor version, so the list starts at 16. A box of 24 bytes has two
    // brands, at 16 and 20. The end is the shorter of box and head, so brands beyond the head go
    // unseen.
    for (qsizetype offset = 16; offset + 4 <= end; offset += 4) {
        const QByteArrayView brand = head.sliced(offset, 4);
        if (brandIs(brand, {"avif", "avis"}))
            return Kind::Avif;
        // Only noted, not returned, because a later AVIF brand still takes precedence.
        heif = heif || brandIs(brand, {"heic", "heix", "heim", "heis", "hevc", "hevx", "mif1", "msf1"});
    }
    return heif ? Kind::Heif : Kind::Unknown;
}

Kind kindOfBytes(QByteArrayView head, const QString& fileName) {
    if (startsWith(head, "\xFF\xD8\xFF", 3))
        return Kind::Jpeg;
    if (startsWith(head, "\x89PNG\r\n\x1A\n", 8))
        return Kind::Png;
    if (startsWith(head, "GIF", 3))
        return Kind::Gif;
    // Two letters are a weak signature, so the head must also be long enough for the 14-byte BMP
    // file header.
    if (startsWith(head, "BM", 2) && head.size() >= 14)
        return Kind::Bmp;
    if (startsWith(head, "RIFF", 4) && at(head, 8, "WEBP", 4))
        return Kind::WebP;
    if (startsWith(head, "\xFF\x0A", 2) || startsWith(head, "\0\0\0\x0CJXL \r\n\x87\n", 12))
        return Kind::Jxl;
    if (startsWith(head, "FUJIFILMCCD-RAW", 15))
        return Kind::Raw;
    // Olympus (IIRO, IIRS, MMOR) and Panasonic (IIU\0) write TIFF with a signature of their own.
    if (startsWith(head, "IIRO", 4) || startsWith(head, "IIRS", 4) || startsWith(head, "MMOR", 4) ||
        startsWith(head, "IIU\0", 4))
        return Kind::Raw;
    // The four signatures are classic TIFF and BigTIFF, each in both byte orders.
    if (startsWith(head, "II*\0", 4) || startsWith(head, "MM\0*", 4) || startsWith(head, "II+\0", 4) ||
        startsWith(head, "MM\0+", 4)) {
        // Canon's CR2 marks itself after the header.
        if (at(head, 8, "CR\x02", 3))
            return Kind::Raw;
        // A NEF and a plain TIFF can look alike here, so renaming such a file between .nef and
        // .tif changes the answer.
        return isTiffBasedRawExtension(QFileInfo(fileName).suffix()) ? Kind::Raw : Kind::Tiff;
    }
    return kindOfFtyp(head);
}

} // namespace

Kind kindFromExtension(const QString& fileName) {
    // The suffix is what follows the last dot, so "a.b.JPG" gives "jpg". Lower case lets the table
    // use plain equality.
    const QString suffix = QFileInfo(fileName).suffix().toLower();
    if (suffix.isEmpty())
        return Kind::Unknown;
    static const struct {
        const char* suffix;
        Kind kind;
    } kSuffixes[] = {
        {"bmp", Kind::Bmp},   {"jpg", Kind::Jpeg},  {"jpeg", Kind::Jpeg}, {"gif", Kind::Gif},
        {"png", Kind::Png},   {"webp", Kind::WebP}, {"tif", Kind::Tiff},  {"tiff", Kind::Tiff},
        {"heic", Kind::Heif}, {"heif", Kind::Heif}, {"hif", Kind::Heif},  {"avif", Kind::Avif},
        {"jxl", Kind::Jxl},   {"cr3", Kind::Raw},   {"raf", Kind::Raw},   {"orf", Kind::Raw},
        {"rw2", Kind::Raw},
    };
    for (const auto& entry : kSuffixes)
        if (suffix == QLatin1String(entry.suffix))
            return entry.kind;
    return isTiffBasedRawExtension(suffix) ? Kind::Raw : Kind::Unknown;
}

Kind detectKind(QByteArrayView head, const QString& fileName) {
    const Kind byBytes = kindOfBytes(head, fileName);
    return byBytes != Kind::Unknown ? byBytes : kindFromExtension(fileName);
}

QString kindName(Kind kind) {
    // There is no default case, so compilers can warn when a new kind has no name here. Unknown
    // leaves the switch for the last return.
    switch (kind) {
    case Kind::Unknown:
        break;
    case Kind::Bmp:
        return QStringLiteral("bitmap");
    case Kind::Jpeg:
        return QStringLiteral("JPEG");
    case Kind::Gif:
        return QStringLiteral("GIF");
    case Kind::Png:
        return QStringLiteral("PNG");
    case Kind::WebP:
        return QStringLiteral("WebP");
    case Kind::Tiff:
        return QStringLiteral("TIFF");
    case Kind::Heif:
        return QStringLiteral("HEIF");
    case Kind::Avif:
        return QStringLiteral("AVIF");
    case Kind::Jxl:
        return QStringLiteral("JPEG XL");
    case Kind::Raw:
        return QStringLiteral("RAW");
    }
    return QStringLiteral("unknown");
}

} // namespace quillo::pictures
