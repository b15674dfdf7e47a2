#pragma once

#include "pictures/decoded.h"

#include <QString>

namespace quillo::pictures {

// Windows bitmaps through Qt's BMP reader, whose allocation limit is raised to cover the
// program's pixel limit; a bitmap claiming more than kMaxPicturePixels is refused before reading.
Decoded decodeBmp(const QString& path, QByteArrayView data, const DecodeOptions& options);

// Qt's image readers refuse pictures above an allocation limit (128 MB by default), below the
// program's pixel limit. Raises it once, for every reader of the process; the loader calls it
// before any decoder runs, so that every later caller only reads the limit.
void raiseQtImageAllocationLimit();

} // namespace quillo::pictures
