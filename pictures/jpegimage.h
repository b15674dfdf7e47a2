#pragma once

#include "platform/errors.h"

#include <QImage>
#include <QSize>
#include <QString>

#include <cstdint>

namespace quillo::platform {

// A picture file that cannot be read or shown: damaged, not what its extension says, or too large.
class PictureError : public PlatformError {
public:
    using PlatformError::PlatformError;
};

// The largest picture a decode may produce. A header can claim 65,500 x 65,500 pixels, so the
// output size is checked before anything is allocated; 200 megapixels is 800 MB in 32-bit colour.
inline constexpr std::int64_t kMaxPicturePixels = 200'000'000;

// What the header of a JPEG file says.
struct JpegHeader {
    QSize size;         // full size in pixels
    int components = 0; // 1 grey, 3 colour, 4 CMYK
    bool progressive = false;
};

enum class JpegColours {
    True24,   // 24-bit colour in QImage::Format_RGB32
    Palette8, // colour-quantised to 256 colours in QImage::Format_Indexed8 (displays of 8 bits or fewer)
};

struct JpegDecodeOptions {
    // Empty: full size. Otherwise the smallest DCT scale (n/8) whose output is still at least this
    // size in both directions; the caller scales the rest of the way.
    QSize atLeast;
    JpegColours colours = JpegColours::True24;
    // At an eighth of the size a progressive file is decoded from its DC scans alone, which give
    // the same pixels; true reads every scan (for comparison).
    bool everyScan = false;
};

// Reads only the header. Raises PictureError naming the file when it is no JPEG.
JpegHeader readJpegHeader(const QString& fileName);

// Decodes a JPEG file straight into the rows of the returned picture. A file that is damaged or
// ends early, or whose output would exceed kMaxPicturePixels, raises PictureError naming the file.
// The header read on the way goes to *header when given.
QImage decodeJpeg(const QString& fileName, const JpegDecodeOptions& options = {},
                  JpegHeader* header = nullptr);

// The DCT scale numerator (over 8) decodeJpeg chooses for a picture of this size.
int jpegScaleEighths(QSize full, QSize atLeast);

} // namespace quillo::platform
