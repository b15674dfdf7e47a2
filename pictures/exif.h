#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QDateTime>

namespace quillo::pictures {

// The program's one EXIF reader: the only file that includes libexif is exif.cpp.

// What the loader takes from a JPEG's EXIF block.
struct ExifFacts {
    int orientation = 1;  // the primary picture's orientation tag, 1 to 8 (1 when absent or odd)
    QByteArray thumbnail; // the IFD1 thumbnail (a small JPEG); empty when none
    QDateTime taken;      // DateTimeOriginal, in local time as cameras write it; invalid when absent or odd
};

// Reads an APP1 payload beginning with "Exif\0\0" (libexif does the parsing). Damaged or absent
// data gives the defaults; never throws.
ExifFacts readExif(QByteArrayView app1, bool wantThumbnail);

// The Orientation (1 to 8) an EXIF block gives, 1 when it gives none or cannot be read. The block
// may start with "Exif\0\0" or directly with its TIFF header ("II*\0" / "MM\0*"), as PNG's eXIf
// chunk and WebP's EXIF chunk store it.
int exifOrientation(QByteArrayView exif);

} // namespace quillo::pictures
