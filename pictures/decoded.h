#pragma once

#include <QImage>
#include <QSize>

#include <atomic>

namespace quillo::pictures {

// What every format's decoder is asked: the smallest picture the library can give that still
// covers atLeast in both directions (empty: full size), stopping early when cancel turns true.
struct DecodeOptions {
    QSize atLeast;
    const std::atomic<bool>* cancel = nullptr;
};

// What a format's decoder gives back: the picture as stored in the file, not yet turned upright
// (orientation is applied in one place only, by the loader), the stored full size, and the EXIF
// orientation (1 to 8) the file's own metadata gives. Decoders whose library turns pictures by
// itself tell it not to, and report the orientation here instead.
struct Decoded {
    QImage image;
    QSize fullSize;
    int orientation = 1;
};

} // namespace quillo::pictures
