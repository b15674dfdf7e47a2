#pragma once

#include "pictures/decoded.h"

#include <QString>

namespace quillo::pictures {

// Windows bitmaps through Qt's BMP reader, whose allocation limit is raised to cover the
// program's pixel limit; a bitmap claiming more than kMaxPicturePixels is refused before reading.
Decoded decodeBmp(const QString& path, QByteArrayView data, const DecodeOptions& options);
} // namespace quillo::pictures
