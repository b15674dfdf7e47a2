#pragma once

#include <QByteArrayView>

namespace quillo::pictures {

// The Orientation (1 to 8) an EXIF block gives, 1 when it gives none or cannot be read. The block
// may start with "Exif\0\0" or directly with its TIFF header ("II*\0" / "MM\0*"), as PNG's eXIf
// chunk and WebP's EXIF chunk store it.
int exifOrientation(QByteArrayView exif);

} // namespace quillo::pictures
