#pragma once

#include "pictures/decoded.h"

#include <QByteArrayView>
#include <QString>

namespace quillo::pictures {

// AVIF through libavif (with the AV1 decoders it was built with), on several threads: the first
// picture at full size (AV1 has no reduced-size decode), converted straight into the picture's
// memory. libavif leaves the container's turn (irot) and mirror (imir) to the caller; they come
// back as the equivalent EXIF orientation.
Decoded decodeAvif(const QString& path, QByteArrayView data, const DecodeOptions& options);

} // namespace quillo::pictures
