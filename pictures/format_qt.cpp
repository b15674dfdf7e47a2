#include "pictures/format_qt.h"

#include "pictures/exif.h"
#include "pictures/formatcommon.h"

#include <QBuffer>
#include <QImageReader>
#include <QtEndian>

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

// The orientation in a PNG's eXIf chunk, which must come before the picture data; 1 without one.
// Walking the chunk headers only reads lengths and names; a damaged list simply ends the walk.
int pngOrientation(QByteArrayView data) {
    qsizetype at = 8; // the signature
    while (at + 8 <= data.size()) {
        const quint32 length = qFromBigEndian<quint32>(data.data() + at);
        const QByteArrayView type = data.sliced(at + 4, 4);
        if (length > quint32(data.size() - at - 8))
            return 1;
        if (type == "eXIf")
            return exifOrientation(data.sliced(at + 8, length));
        if (type == "IDAT" || type == "IEND")
            return 1;
        at += 12 + qsizetype(length);
    }
    return 1;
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
    Decoded out;
    out.fullSize = full;
    out.orientation = orientationOf(reader.transformation());
    out.image = reader.read();
    if (out.image.isNull())
        throwPictureError(kind, path, reader.errorString());
    throwIfCancelled(options);
    return out;
}

} // namespace

static Decoded decodePngNow(const QString& path, QByteArrayView data, const DecodeOptions& options) {
    Decoded out = decodeWithQt(QStringLiteral("PNG"), "png", path, data, options);
    out.orientation = pngOrientation(data);
    return out;
}

static Decoded decodeTiffNow(const QString& path, QByteArrayView data, const DecodeOptions& options) {
    return decodeWithQt(QStringLiteral("TIFF"), "tiff", path, data, options);
}

Decoded decodePng(const QString& path, QByteArrayView data, const DecodeOptions& options) {
    return unlessCancelled([&] { return decodePngNow(path, data, options); });
}

Decoded decodeTiff(const QString& path, QByteArrayView data, const DecodeOptions& options) {
    return unlessCancelled([&] { return decodeTiffNow(path, data, options); });
}

} // namespace quillo::pictures
