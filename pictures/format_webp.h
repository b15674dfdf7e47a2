#pragma once

#include "pictures/decoded.h"

#include <QByteArrayView>
#include <QString>

namespace quillo::pictures {

// WebP through libwebp: a still picture is decoded straight to the smallest size that covers
// atLeast (libwebp scales while it decodes, rows go into the picture's own memory); an animated one
// gives its first frame on its canvas. The orientation comes from the file's EXIF chunk.
Decoded decodeWebp(const QString& path, QByteArrayView data, const DecodeOptions& options);

} // namespace quillo::pictures
