#pragma once

#include "pictures/decoded.h"

#include <QString>

namespace quillo::pictures {

// The first frame of a GIF through the program's own decoder, in 32-bit colour with alpha
// (transparent where the frame's mask says so).
Decoded decodeGif(const QString& path, QByteArrayView data, const DecodeOptions& options);

} // namespace quillo::pictures
