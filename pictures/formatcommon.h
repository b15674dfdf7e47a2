#pragma once

#include "pictures/decoded.h"
#include "pictures/pictureerror.h"

#include <QByteArrayView>
#include <QSize>
#include <QString>

namespace quillo::pictures {

// The helpers every format decoder shares, so that their messages read alike.

// "Cannot read the <kind> file "<path>": <reason>"
[[noreturn]] void throwPictureError(const QString& kind, const QString& path, const QString& reason);

// Refuses a claimed size that is empty or over kMaxPicturePixels, before anything is allocated; the
// message gives the size and the limit.
void checkPixelLimit(const QString& kind, const QString& path, QSize claimed);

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

// The Orientation (1 to 8) an EXIF block gives, 1 when it gives none or cannot be read. The block
// may start with "Exif\0\0" or directly with its TIFF header ("II*\0" / "MM\0*"), as PNG's eXIf
// chunk and WebP's EXIF chunk store it.
int exifOrientation(QByteArrayView exif);

} // namespace quillo::pictures
