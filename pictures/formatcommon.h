#pragma once

#include "pictures/decoded.h"
#include "pictures/pictureerror.h"

#include <QByteArrayView>
#include <QSize>
#include <QString>

#include <algorithm>
#include <cstdint>

namespace quillo::pictures {

// The helpers every format decoder shares, so that their messages read alike.

// "Cannot read the <kind> file "<path>": <reason>"
[[noreturn]] void throwPictureError(const QString& kind, const QString& path, const QString& reason);

// Refuses a claimed size that is empty or over kMaxPicturePixels, before anything is allocated; the
// message gives the size and the limit.
void checkPixelLimit(const QString& kind, const QString& path, QSize claimed);

// Reserves bytes of the decode memory for this decode (nothing without a budget). Raises
// PictureError naming the file when the picture cannot fit within the whole budget, MemoryBusy when
// a decode ahead finds it taken, DecodeCancelled when the decode was cancelled while it waited.
void reserveMemory(const DecodeOptions& options, const QString& path, std::int64_t bytes);
// "Cannot show "<path>": it is too large to show within the memory budget (...)"
QString tooLargeForMemory(const QString& path, std::int64_t bytes, std::int64_t limit);
// The picture in bytes at 4 bytes a pixel.
inline std::int64_t rgbBytes(QSize size) {
    return std::int64_t(std::max(size.width(), 0)) * std::max(size.height(), 0) * 4;
}

// True once the caller has given up on this decode.
inline bool cancelled(const DecodeOptions& options) {
    return options.cancel != nullptr && options.cancel->load(std::memory_order_relaxed);
}

// Thrown inside a decoder to stop a decode that was cancelled; unlessCancelled turns it into the
// null picture a cancelled decode gives.
struct DecodeCancelled {};

inline void throwIfCancelled(const DecodeOptions& options) {
    if (cancelled(options))
        throw DecodeCancelled{};
}

template <class Body> Decoded unlessCancelled(Body&& body) {
    try {
        return body();
    } catch (const DecodeCancelled&) {
        return {};
    }
}

// True when a picture of this size covers atLeast in both directions (an empty atLeast asks for
// the full size, which only the full size covers).
bool covers(QSize picture, QSize atLeast, QSize full);

// The EXIF orientation (1 to 8) that undoes a rotation by quarter turns anticlockwise (0 to 3)
// followed, when mirrored, by a mirror: horizontalMirror exchanges left and right, otherwise top
// and bottom. This is how HEIF-family containers describe the turn.
int orientationFromTurns(int quarterTurnsAnticlockwise, bool mirrored, bool horizontalMirror);

// Qt's image readers refuse pictures above an allocation limit (128 MB by default), below the
// program's pixel limit. Raises it once, for every reader of the process, to 8 bytes a pixel at
// the pixel limit (what Qt's reader gives for a 16-bit TIFF); the loader calls it before any decoder
// runs, so that every later caller only reads the limit.
void raiseQtImageAllocationLimit();

} // namespace quillo::pictures
