#include "pictures/format_qt.h"

#include "pictures/exif.h"
#include "pictures/formatcommon.h"

#include <QBuffer>
#include <QImageReader>

#include <algorithm>

namespace quillo::pictures {
namespace {

int orientationOf(QImageIOHandler::Transformations transformation) {
    switch (int(transformation)) {
    case QImageIOHandler::TransformationMirror:
        return 2;
    case QImageIOHandler::TransformationRotate180:
        return 3;
    case QImageIOHandler::TransformationFlip:
        return 4;
    case QImageIOHandler::TransformationFlipAndRotate90:
        return 5;
    case QImageIOHandler::TransformationRotate90:
        return 6;
    case QImageIOHandler::TransformationMirrorAndRotate90:
        return 7;
    case QImageIOHandler::TransformationRotate270:
        return 8;
    default:
        return 1;
    }
}

// Neither Qt's PNG reader nor its TIFF plugin decodes at a reduced size (the PNG reader's scaled
// size is a full decode followed by a scaling), so the picture always comes at full size.
Decoded decodeWithQt(const QString& kind, const char* format, const QString& path, QByteArrayView data,
                     const DecodeOptions& options) {
    raiseQtImageAllocationLimit(); // the loader has done it already; direct callers need it too
    throwIfCancelled(options);
    QByteArray bytes = QByteArray::fromRawData(data.data(), data.size());
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, format);
    reader.setAutoTransform(false);
    reader.setDecideFormatFromContent(false);
    const QSize full = reader.size();
    if (!full.isValid())
        throwPictureError(
            kind, path, reader.canRead() ? QStringLiteral("the picture has no size") : reader.errorString());
    checkPixelLimit(kind, path, full);
    // The reader says in which format it will give the picture; 16 bits a channel are 8 bytes a
    // pixel, brought down to 4 once read.
    const QImage::Format given = reader.imageFormat();
    const int depth =
        given == QImage::Format_Invalid ? 64 : std::max(int(QImage::toPixelFormat(given).bitsPerPixel()), 32);
    reserveMemory(options, path, std::int64_t(full.width()) * full.height() * (depth / 8));
    Decoded out;
    out.fullSize = full;
    out.orientation = orientationOf(reader.transformation());
    out.image = reader.read();
    if (out.image.isNull())
        throwPictureError(kind, path, reader.errorString());
    throwIfCancelled(options);
    if (out.image.depth() > 32)
        out.image.convertTo(out.image.hasAlphaChannel() ? QImage::Format_ARGB32 : QImage::Format_RGB32);
    return out;
}

} // namespace

static Decoded decodeTiffNow(const QString& path, QByteArrayView data, const DecodeOptions& options) {
    return decodeWithQt(QStringLiteral("TIFF"), "tiff", path, data, options);
}

Decoded decodeTiff(const QString& path, QByteArrayView data, const DecodeOptions& options) {
    return unlessCancelled([&] { return decodeTiffNow(path, data, options); });
}

} // namespace quillo::pictures
