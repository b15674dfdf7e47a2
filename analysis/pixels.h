#pragma once

#include <QImage>

namespace quillo::analysis::detail {

// The picture as 32-bit pixels (0xffRRGGBB read per pixel), without a copy when it is already so.
inline QImage asRgb32(const QImage& picture) {
    switch (picture.format()) {
    case QImage::Format_RGB32:
    case QImage::Format_ARGB32:
    case QImage::Format_ARGB32_Premultiplied:
        return picture;
    default:
        return picture.convertToFormat(QImage::Format_RGB32);
    }
}

} // namespace quillo::analysis::detail
