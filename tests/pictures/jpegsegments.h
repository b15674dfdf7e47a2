#pragma once

// JPEG files with the segments cameras write, built byte by byte so that the fixtures do not go
// through the code under test: an EXIF block (orientation, IFD1 thumbnail) and an MPF index with a
// preview image after the primary picture.

#include <QByteArray>

#include <cstdint>
#include <stdexcept>

namespace quillo::test {

// Numbers in the byte order of the TIFF header being written (cameras write either).
struct TiffWriter {
    bool bigEndian = false;
    QByteArray out;

    void put16(int value) {
        if (bigEndian)
            out.append(char((value >> 8) & 0xFF));
        out.append(char(value & 0xFF));
        if (!bigEndian)
            out.append(char((value >> 8) & 0xFF));
    }
    void put32(std::uint32_t value) {
        for (int i = 0; i < 4; ++i)
            out.append(char((value >> (8 * (bigEndian ? 3 - i : i))) & 0xFF));
    }
    // An IFD entry whose value fits its four bytes: a SHORT goes in the first two.
    void entry(int tag, int type, std::uint32_t count, std::uint32_t value) {
        put16(tag);
        put16(type);
        put32(count);
        if (type == 3 && count == 1) {
            put16(int(value));
            put16(0);
        } else {
            put32(value);
        }
    }
    void header() {
        out += bigEndian ? QByteArray("MM\0*", 4) : QByteArray("II*\0", 4);
        put32(8);
    }
};

// A marker segment: FF marker, the 16-bit length, the payload.
inline QByteArray segment(int marker, const QByteArray& payload) {
    if (payload.size() + 2 > 0xFFFF)
        throw std::runtime_error("segment too long");
    QByteArray out;
    out.append(char(0xFF));
    out.append(char(marker));
    out.append(char((payload.size() + 2) >> 8));
    out.append(char((payload.size() + 2) & 0xFF));
    return out + payload;
}

// An APP1 EXIF payload: IFD0 with the orientation (0: none), and IFD1 with a thumbnail when given.
inline QByteArray exifPayload(int orientation, const QByteArray& thumbnail = {}, bool bigEndian = false) {
    TiffWriter tiff{bigEndian, {}};
    tiff.header();
    const int ifd0Entries = orientation ? 1 : 0;
    const std::uint32_t ifd1 = thumbnail.isEmpty() ? 0 : std::uint32_t(8 + 2 + 12 * ifd0Entries + 4);
    tiff.put16(ifd0Entries);
    if (orientation)
        tiff.entry(0x0112, 3, 1, std::uint32_t(orientation));
    tiff.put32(ifd1);
    if (!thumbnail.isEmpty()) {
        const std::uint32_t data = ifd1 + 2 + 2 * 12 + 4;
        tiff.put16(2);
        tiff.entry(0x0201, 4, 1, data);                            // JPEGInterchangeFormat
        tiff.entry(0x0202, 4, 1, std::uint32_t(thumbnail.size())); // ...Length
        tiff.put32(0);
        tiff.out += thumbnail;
    }
    return QByteArray("Exif\0\0", 6) + tiff.out;
}

// The file with segments put straight after its start-of-image marker.
inline QByteArray withSegments(const QByteArray& jpeg, const QByteArray& segments) {
    if (!jpeg.startsWith("\xFF\xD8"))
        throw std::runtime_error("no JPEG");
    return jpeg.left(2) + segments + jpeg.mid(2);
}

inline QByteArray withExif(const QByteArray& jpeg, int orientation, const QByteArray& thumbnail = {}) {
    return withSegments(jpeg, segment(0xE1, exifPayload(orientation, thumbnail)));
}

// A multi-picture file as cameras write it: the primary picture with an APP2 MPF index (straight
// after its EXIF block, when given), then the preview image after the primary's end.
// previewType is the MP type code of the preview (0x010002: a large full-HD thumbnail).
inline QByteArray withMpfPreview(const QByteArray& primary, const QByteArray& preview,
                                 std::uint32_t previewType = 0x010002, const QByteArray& exif = {},
                                 bool bigEndian = false) {
    // The index: TIFF header, one IFD of three entries, then the two 16-byte image entries.
    const int entryData = 8 + 2 + 3 * 12 + 4;
    auto index = [&](std::uint32_t primarySize, std::uint32_t previewOffset) {
        TiffWriter mpf{bigEndian, {}};
        mpf.header();
        mpf.put16(3);
        mpf.entry(0xB000, 7, 4, bigEndian ? 0x30313030 : 0x30303130); // MPFVersion "0100"
        mpf.entry(0xB001, 4, 1, 2);                                   // NumberOfImages
        mpf.entry(0xB002, 7, 32, std::uint32_t(entryData));           // MPEntry
        mpf.put32(0);
        mpf.put32(0x20030000); // primary picture: representative, baseline MP primary
        mpf.put32(primarySize);
        mpf.put32(0);
        mpf.put32(0);
        mpf.put32(previewType);
        mpf.put32(std::uint32_t(preview.size()));
        mpf.put32(previewOffset);
        mpf.put32(0);
        return QByteArray("MPF\0", 4) + mpf.out;
    };
    QByteArray segments = exif.isEmpty() ? QByteArray() : segment(0xE1, exif);
    // Offsets count from the MPF payload's TIFF header: after FF E2, the length and "MPF\0".
    const qsizetype mpfStart = 2 + segments.size() + 4 + 4;
    const qsizetype app2Size = segment(0xE2, index(0, 0)).size();
    const qsizetype primarySize = primary.size() + segments.size() + app2Size;
    segments += segment(0xE2, index(std::uint32_t(primarySize), std::uint32_t(primarySize - mpfStart)));
    return withSegments(primary, segments) + preview;
}

} // namespace quillo::test
