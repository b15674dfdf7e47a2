/*
 * Holds the checks and conversions that the picture decoders run around their own library calls. A
 * decoder first tests the size a file claims, then asks the memory budget for the bytes it will
 * need, and only then allocates. Refusals leave as exceptions, so code after a check can rely on
 * it having passed. The only state kept here is a once-flag guarding Qt's process-wide allocation
 * limit.
 */
#include "pictures/formatcommon.h"

#include "pictures/decodememory.h"

#include <QImageReader>

#include <mutex>

namespace quillo::pictures {

void throwPictureError(const QString& kind, const QString& path, const QString& reason) {
    // The three texts go in through one arg call, so a "%1" inside a file name is not taken for a
    // placeholder.
    throw PictureError(QStringLiteral("Cannot read the %1 file \"%2\": %3").arg(kind, path, reason));
}

void checkPixelLimit(const QString& kind, const QString& path, QSize claimed) {
    if (claimed.width() <= 0 || claimed.height() <= 0)
        throwPictureError(kind, path,
                          QStringLiteral("the file claims an empty picture (%1 x %2 pixels)")
                              .arg(claimed.width())
                              .arg(claimed.height()));
    // Widened before multiplying: 65,535 x 65,535 is about 4.29 billion, too much for a 32-bit
    // int.
    if (std::int64_t(claimed.width()) * claimed.height() > kMaxPicturePixels)
        throwPictureError(
            kind, path,
            QStringLiteral("the picture is too large to show (%1 x %2 pixels, at most %3 megapixels)")
                .arg(claimed.width())
                .arg(claimed.height())
                .arg(kMaxPicturePixels / 1'000'000));
}

void reserveMemory(const DecodeOptions& options, const QString& path, std::int64_t bytes) {
    if (!options.memory)
        return;
    switch (options.memory->reserve(bytes)) {
    case DecodeMemory::Outcome::Reserved:
        return;
    case DecodeMemory::Outcome::Busy:
        throw MemoryBusy{};
    case DecodeMemory::Outcome::Cancelled:
        throw DecodeCancelled{};
    case DecodeMemory::Outcome::TooLarge:
        break;
    }
    // Only TooLarge gets here; the other outcomes have returned or thrown.
    throw PictureError(tooLargeForMemory(path, bytes, options.memory->limit()));
}

QString tooLargeForMemory(const QString& path, std::int64_t bytes, std::int64_t limit) {
    return QStringLiteral(
               "Cannot show \"%1\": it is too large to show within the memory budget (it needs %2, "
               "the budget is %3)")
        .arg(path, memoryText(bytes), memoryText(limit));
}

bool covers(QSize picture, QSize atLeast, QSize full) {
    if (atLeast.isEmpty())
        return picture.width() >= full.width() && picture.height() >= full.height();
    // Both sides must reach: 1000 x 750 does not cover 800 x 800, since 750 falls short.
    return picture.width() >= atLeast.width() && picture.height() >= atLeast.height();
}

int orientationFromTurns(int quarterTurnsAnticlockwise, bool mirrored, bool horizontalMirror) {
    // Rows: quarter turns anticlockwise 0..3; columns: no mirror, left-right mirror after the
    // turn, top-bottom mirror after the turn.
    static constexpr int kTable[4][3] = {{1, 2, 4}, {8, 7, 5}, {3, 4, 2}, {6, 5, 7}};
    // C++ keeps the sign in a remainder, so -1 gives -1, then 3 after adding 4: a valid row.
    const int turns = ((quarterTurnsAnticlockwise % 4) + 4) % 4;
    // One turn with a left-right mirror reads kTable[1][1], which is 7; without mirrored,
    // horizontalMirror is ignored.
    return kTable[turns][mirrored ? (horizontalMirror ? 1 : 2) : 0];
}

void raiseQtImageAllocationLimit() {
    // Eight bytes a pixel at the pixel limit (16 bits a channel), and room for the reader's own
    // row buffers.
    static std::once_flag once;
    // Concurrent first callers wait here until the limit has been dealt with.
    std::call_once(once, [] {
        constexpr int megabytes = int(kMaxPicturePixels * 8 / (1024 * 1024)) + 64;
        if (QImageReader::allocationLimit() < megabytes)
            QImageReader::setAllocationLimit(megabytes);
    });
}

} // namespace quillo::pictures
