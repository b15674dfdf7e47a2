#pragma once

#include "pictures/decoded.h"

#include <QByteArrayView>
#include <QString>

namespace quillo::pictures {

// JPEG XL through libjxl, on its thread-pool runner: the first frame at full size (libjxl has no
// reduced-size decode of a whole frame), written straight into the picture's memory. libjxl is told
// not to turn the picture; its orientation comes from the file's basic info.
Decoded decodeJxl(const QString& path, QByteArrayView data, const DecodeOptions& options);

} // namespace quillo::pictures
