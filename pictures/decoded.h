#pragma once

#include <QByteArrayView>
#include <QImage>
#include <QSize>
#include <QString>

#include <atomic>

namespace quillo::pictures {

class MemoryLease;

// What every format's decoder is asked: the smallest picture the library can give that still
// covers atLeast in both directions (empty: full size), stopping early when cancel turns true.
struct DecodeOptions {
    QSize atLeast;
    const std::atomic<bool>* cancel = nullptr;
    // The decode's share of the memory all decodes have together; null: no budget. A decoder
    // reserves what it will hold at its peak once its header has said the sizes (reserveMemory).
    MemoryLease* memory = nullptr;
};

// What a format's decoder gives back: the picture as stored in the file, not yet turned upright
// (orientation is applied in one place only, by the loader), the stored full size, and the EXIF
// orientation (1 to 8) the file's own metadata gives. Decoders whose library turns pictures by
// itself tell it not to, and report the orientation here instead.
struct Decoded {
    QImage image;
    QSize fullSize;
    int orientation = 1;
    // Set when only part of the picture could be read (the rest is filled): what to tell the user.
    QString warning;
};

// Every format's decoder has this shape, one per format library, in a file of its own:
//   Decoded decodeXxx(const QString& path, QByteArrayView data, const DecodeOptions& options);
// path only names the file in messages; data is the whole file, already read by the loader (which
// opened it without blocking, checked it is a regular file and within the file-size limit). A
// decoder checks the claimed size against the pixel limit before it allocates, then reserves its
// peak memory (reserveMemory in formatcommon.h), and raises PictureError with a message naming the
// file.

} // namespace quillo::pictures
