#pragma once

#include "pictures/kind.h"
#include "pictures/pictureerror.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QImage>
#include <QSize>
#include <QString>

#include <QLoggingCategory>

#include <atomic>
#include <optional>

Q_DECLARE_LOGGING_CATEGORY(lcLoader)

namespace quillo::pictures {

class DecodeMemory;

// What the caller wants of a load. Everything the running application knows (the screen's depth,
// the device pixel ratio) is read by the caller on the GUI thread and passed in here.
struct LoadOptions {
    // Empty: full size. Otherwise the decoder may give a smaller picture (a reduced JPEG DCT scale,
    // an embedded preview) as long as the UPRIGHT picture still covers this size in both directions.
    QSize atLeast;
    // An 8-bit display: JPEGs come colour-quantised to 256 colours (QImage::Format_Indexed8).
    bool palette8 = false;
    // When it turns true the load stops as soon as it can and returns a null image; may be null.
    const std::atomic<bool>* cancel = nullptr;
    // The memory all decodes share (DecodeMemory); null: no budget. A picture that cannot fit
    // within the whole budget raises PictureError ("too large to show within the memory budget").
    DecodeMemory* memory = nullptr;
    // While the others hold the memory: wait for them (the picture on show), or give up at once
    // with MemoryBusy (a decode ahead, which is done again when its picture is shown).
    bool waitForMemory = true;
};

// A loaded picture. image and naturalSize are upright: the file's orientation is already applied,
// and naturalSize is the turned full size (larger than image after a reduced decode).
struct LoadedPicture {
    QImage image;
    QSize naturalSize;
    Kind kind = Kind::Unknown;
    int orientation = 1; // the EXIF orientation (1 to 8) that was applied
    // Not empty when only part of the picture could be read and the rest is filled: what to tell
    // the user ("the file is cut off").
    QString warning;
};

// Loads a picture file of any kind the program knows, recognised by its content (then by its
// extension). The file is opened without blocking and must be a regular file (a FIFO, device or
// socket is refused at once, never waited on) of at most kMaxPictureFileBytes (refused by its size
// before any read); it is read whole into memory (a plain read, no mapping) and decoded by the
// decoder of its kind. GIF files give their first frame. Raises PictureError naming the file and
// the reason; a cancelled load returns a null image.
// Thread-safe: may run on several threads at once; needs no running application and no screen.
LoadedPicture loadPicture(const QString& path, const LoadOptions& options = {});

// As loadPicture, for a file already in memory (path only names it in messages). For the fuzz
// target and for callers that hold the bytes.
LoadedPicture decodePicture(const QString& path, QByteArrayView data, const LoadOptions& options = {});

// The preview a camera JPEG carries inside: the larger MPF preview image where the file has one,
// else the EXIF thumbnail, decoded (at a reduced scale when it is larger than options.atLeast
// needs) and turned upright by the file's orientation; naturalSize is the upright size of the full
// picture, so the preview can stand in for it. Reads only the start of the file and the preview's
// own bytes. Nothing when the file is no JPEG or carries no usable preview (or it is damaged);
// raises PictureError only when the file itself cannot be opened or is not a regular file.
// Thread-safe, as loadPicture.
std::optional<LoadedPicture> loadEmbeddedPreview(const QString& path, const LoadOptions& options = {});

// As loadEmbeddedPreview, for a file already in memory (path only names it): for the fuzz target.
std::optional<LoadedPicture> embeddedPreviewOf(const QString& path, QByteArrayView data,
                                               const LoadOptions& options = {});

// Reads a whole picture file as loadPicture does (non-blocking open, regular files only, the size
// limit checked first). Raises PictureError naming the file.
QByteArray readPictureFile(const QString& path, std::int64_t maxBytes = kMaxPictureFileBytes);

} // namespace quillo::pictures
