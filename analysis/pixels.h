#pragma once

#include <QImage>

// Whole-picture loops built twice, for AVX2 and for any x86-64; the loader picks the one the
// processor runs.
#if defined(__x86_64__) && defined(__GNUC__)
#define QUILLO_ANALYSIS_CLONES __attribute__((target_clones("avx2", "default")))
#else
#define QUILLO_ANALYSIS_CLONES
#endif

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
