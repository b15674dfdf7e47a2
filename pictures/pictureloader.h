#pragma once

#include "platform/jpegimage.h"

#include <QImage>
#include <QSize>
#include <QString>

namespace quillo::platform {

// The picture classes the bitmap view knows, chosen by the file's extension without regard to case.
enum class PictureKind { None, Bitmap, Jpeg };

PictureKind pictureKindOf(const QString& fileName);

// A loaded picture and the size it has at full scale (larger than the picture after a reduced decode).
struct LoadedPicture {
    QImage image;
    QSize naturalSize;
};

// Loads a Windows bitmap (Qt's BMP reader) or a JPEG (libjpeg). With fitTo set a JPEG may be
// decoded at a reduced DCT scale that still covers fitTo; bitmaps always come at full size.
// On a display of 8 bits per pixel or fewer JPEGs are colour-quantised to 8 bits.
// Raises PictureError naming the file when it cannot be read or has another extension.
LoadedPicture loadPicture(const QString& fileName, QSize fitTo = {});

// True when the primary screen shows 8 bits per pixel or fewer (false without a screen).
bool displayHasPalette();

} // namespace quillo::platform
