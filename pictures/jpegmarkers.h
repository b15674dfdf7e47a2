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

// MP type codes of the preview images a camera stores beside its primary picture.
inline constexpr std::uint32_t kMpfLargeThumbnailVga = 0x010001;
inline constexpr std::uint32_t kMpfLargeThumbnailFullHd = 0x010002;

} // namespace quillo::pictures
