#pragma once

#include "pictures/decoded.h"

#include <QByteArrayView>
#include <QString>

namespace quillo::pictures {

// Camera RAW files (CR2, CR3, NEF, NRW, ARW, DNG, RAF, ORF, RW2, PEF, SRW and the others LibRaw
// knows) through LibRaw. The picture is the preview the camera embedded: a JPEG one goes through
// the program's own JPEG decoder at the smallest DCT scale that covers atLeast, a bitmap one is
// taken as it is. Only when there is no preview, or it is smaller than both atLeast and what a
// half-size decode would give, is the RAW data itself developed at half size. The picture comes as
// the sensor saw it; the RAW's own flip is reported as the orientation.
Decoded decodeRaw(const QString& path, QByteArrayView data, const DecodeOptions& options);

} // namespace quillo::pictures
