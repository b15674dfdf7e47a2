#pragma once

#include "pictures/decoded.h"

#include <QByteArrayView>
#include <QString>

namespace quillo::pictures {

// PNG through libpng, 8 bits a channel as the rows are read (a 16-bit file never takes 8 bytes a
// pixel), reduced as it is read when options.atLeast allows: whole rows and columns averaged in
// blocks, so that only the reduced picture is ever held. An interlaced file is read whole (at 8
// bits) before it is reduced. The orientation comes from the eXIf chunk.
Decoded decodePng(const QString& path, QByteArrayView data, const DecodeOptions& options);

// The block side decodePng averages over for a picture of this size asked to cover atLeast.
int pngReduction(QSize full, QSize atLeast);

} // namespace quillo::pictures
