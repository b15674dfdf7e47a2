#pragma once

#include "pictures/decoded.h"

#include <QByteArrayView>
#include <QString>

namespace quillo::pictures {

// HEIC and HEIF through libheif: the primary picture, or its thumbnail item when that covers
// atLeast (libheif has no reduced-size decode of its own). HEIF turns and mirrors a picture with its
// own transformation properties (and ignores any EXIF orientation it carries); libheif applies them
// while it decodes, and this libheif version does not tell what they were, so the picture comes
// upright and the orientation reported is always 1.
Decoded decodeHeif(const QString& path, QByteArrayView data, const DecodeOptions& options);

} // namespace quillo::pictures
