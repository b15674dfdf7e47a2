#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QDateTime>

namespace quillo::pictures {

// What the loader takes from a JPEG's EXIF block.
struct ExifFacts {
    int orientation = 1;  // the primary picture's orientation tag, 1 to 8 (1 when absent or odd)
    QByteArray thumbnail; // the IFD1 thumbnail (a small JPEG); empty when none
    QDateTime taken;      // DateTimeOriginal, in local time as cameras write it; invalid when absent or odd
};

// Reads an APP1 payload beginning with "Exif\0\0" (libexif does the parsing). Damaged or absent
// data gives the defaults; never throws.
ExifFacts readExif(QByteArrayView app1, bool wantThumbnail);

} // namespace quillo::pictures
