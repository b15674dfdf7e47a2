#pragma once

#include <QByteArrayView>
#include <QSize>

#include <cstdint>
#include <vector>

namespace quillo::pictures {

// The segments of a JPEG file's start that the loader reads itself: where the EXIF block and the
// MPF index are, and the frame size. Views point into the scanned buffer.
struct JpegSegments {
    QByteArrayView exif;      // the APP1 payload, beginning with "Exif\0\0"; empty when none
    QByteArrayView mpf;       // the APP2 payload after "MPF\0" (a TIFF header and the MP index IFD)
    qint64 mpfOffset = 0;     // where that payload begins in the file: MP offsets count from it
    QSize frameSize;          // from the frame header; empty when the scan did not reach it
    bool reachedScan = false; // the scan got to the first scan's header (every segment before it seen)
    // When the buffer ends inside a segment before the first scan: how many bytes from the start
    // of the file the scan needs to go on (0 when it did not stop for want of bytes).
    qint64 wantsBytes = 0;
};

// One marker segment of a JPEG file, as walkJpegSegments finds it. Offsets count from the start
// of the data.
struct JpegSegment {
    unsigned char marker = 0; // the byte after FF
    qint64 start = 0;         // the FF of the marker
    qint64 headerEnd = 0;     // the end of the marker's own segment (its length counted)
    // For a scan (SOS): the end of its coded data, at the next marker that is no restart; for
    // other segments headerEnd.
    qint64 end = 0;
    QByteArrayView payload; // the segment's bytes after its length
};

// How a walk ended.
struct JpegWalk {
    enum class Stop {
        Visitor,    // the visitor asked to stop
        EndOfImage, // the EOI marker
        Broken,     // no JPEG, or a marker structure that is not one
        Short,      // the data ends inside a segment
    };
    Stop stop = Stop::Broken;
    qint64 wantsBytes = 0; // Short: how many bytes from the start the walk needs to go on
};

// The one walker over a JPEG file's segments: from SOI, each segment with a length, in order,
// fill bytes skipped, never reading outside data; visit(segment) returns false to stop. With
// throughScans a scan is visited once the end of its coded data is found, and the walk goes on
// after it; without, a scan is visited as soon as its marker is seen (its header may be cut) and
// the walk stops there. A marker without a length other than EOI (a restart, TEM, a second SOI)
// between segments breaks the walk.
template <class Visit> JpegWalk walkJpegSegments(QByteArrayView data, bool throughScans, Visit&& visit);

// Walks the markers from the start of a JPEG file up to its first scan, never reading outside
// data. Gives an empty result (reachedScan false, wantsBytes 0) for data that is no JPEG or whose
// marker structure is broken.
JpegSegments scanJpegSegments(QByteArrayView data);

// One image of a multi-picture file, as its MP index lists it.
struct MpfImage {
    std::uint32_t attribute = 0; // type code in the low 24 bits
    std::uint32_t size = 0;
    std::uint32_t offset = 0; // from the start of the MPF payload; 0 for the first (primary) image
};

// The images an MPF payload lists (APP2 after "MPF\0"), read with bounds checks on every offset;
// nothing for a payload that is damaged.
std::vector<MpfImage> mpfImages(QByteArrayView mpf);

// The end of a scan's coded data that starts at from: the next marker that is not a coded FF
// (FF 00), a restart (FF D0 to D7) or a fill byte; -1 when the data ends first.
qint64 jpegScanDataEnd(QByteArrayView data, qint64 from);

template <class Visit> JpegWalk walkJpegSegments(QByteArrayView data, bool throughScans, Visit&& visit) {
    const auto* in = reinterpret_cast<const unsigned char*>(data.data());
    const qint64 size = data.size();
    if (size < 4 || in[0] != 0xFF || in[1] != 0xD8)
        return {};
    qint64 pos = 2;
    for (;;) {
        if (pos + 2 <= size && in[pos] == 0xFF && in[pos + 1] == 0xD9)
            return {JpegWalk::Stop::EndOfImage, 0};
        if (pos + 4 > size)
            return {JpegWalk::Stop::Short, pos + 4};
        if (in[pos] != 0xFF)
            return {};
        const unsigned char marker = in[pos + 1];
        if (marker == 0xFF) { // fill byte
            ++pos;
            continue;
        }
        if (marker == 0x00 || marker == 0x01 || marker == 0xD8 || (marker >= 0xD0 && marker <= 0xD7))
            return {};
        const qint64 length = qint64(in[pos + 2]) << 8 | in[pos + 3];
        if (length < 2)
            return {};
        JpegSegment segment;
        segment.marker = marker;
        segment.start = pos;
        segment.headerEnd = pos + 2 + length;
        segment.end = segment.headerEnd;
        if (marker == 0xDA && !throughScans) {
            if (segment.headerEnd <= size)
                segment.payload = data.sliced(pos + 4, length - 2);
            visit(segment);
            return {JpegWalk::Stop::Visitor, 0};
        }
        if (segment.headerEnd > size)
            return {JpegWalk::Stop::Short, segment.headerEnd + 4};
        segment.payload = data.sliced(pos + 4, length - 2);
        if (marker == 0xDA) {
            segment.end = jpegScanDataEnd(data, segment.headerEnd);
            if (segment.end < 0)
                return {JpegWalk::Stop::Short, size + 1};
        }
        if (!visit(segment))
            return {JpegWalk::Stop::Visitor, 0};
        pos = segment.end;
    }
}

// MP type codes of the preview images a camera stores beside its primary picture.
inline constexpr std::uint32_t kMpfLargeThumbnailVga = 0x010001;
inline constexpr std::uint32_t kMpfLargeThumbnailFullHd = 0x010002;

} // namespace quillo::pictures
