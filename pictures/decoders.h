#pragma once

#include "pictures/decoded.h"
#include "pictures/kind.h"

#include <QByteArrayView>
#include <QString>

namespace quillo::pictures {

// A format's decoder (see decoded.h).
using Decoder = Decoded (*)(const QString& path, QByteArrayView data, const DecodeOptions& options);

// The decoder the loader uses for a kind; null for a kind the program cannot show yet. JPEG is not
// in this table: the loader decodes it itself, since it also needs the 8-bit display mode.
Decoder decoderFor(Kind kind);

} // namespace quillo::pictures
