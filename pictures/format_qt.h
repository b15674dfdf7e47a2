#pragma once

#include "pictures/decoded.h"

#include <QByteArrayView>
#include <QString>

namespace quillo::pictures {

// PNG and TIFF through Qt's image readers (PNG is built into Qt, TIFF comes from its image-format
// plugins). Neither reader can decode at a reduced size (Qt's PNG reader only scales after a full
// decode), so both give the full picture and leave the scaling to the caller. A TIFF gives its
// first page and the orientation from its Orientation tag; a PNG the orientation from its eXIf chunk.
Decoded decodePng(const QString& path, QByteArrayView data, const DecodeOptions& options);
Decoded decodeTiff(const QString& path, QByteArrayView data, const DecodeOptions& options);

} // namespace quillo::pictures
