#pragma once

#include "pictures/decoded.h"

#include <QByteArrayView>
#include <QString>

namespace quillo::pictures {

// TIFF through Qt's image reader (from its image-format plugins). It cannot decode at a reduced
// size, so it gives the full picture and leaves the scaling to the caller; a picture of 16 bits a
// channel is brought down to 8 bits in place as soon as it is read. A TIFF gives its first page
// and the orientation from its Orientation tag.
Decoded decodeTiff(const QString& path, QByteArrayView data, const DecodeOptions& options);

} // namespace quillo::pictures
