#include "pictures/format_bmp.h"

#include "pictures/pictureerror.h"

#include <QBuffer>
#include <QImageReader>

#include <mutex>

namespace quillo::pictures {

void raiseQtImageAllocationLimit() {
    // Four bytes a pixel at the pixel limit, and room for the reader's own row buffers.
    static std::once_flag once;
    std::call_once(once, [] {
        constexpr int megabytes = int(kMaxPicturePixels * 4 / (1024 * 1024)) + 64;
        if (QImageReader::allocationLimit() < megabytes)
            QImageReader::setAllocationLimit(megabytes);
    });
}

Decoded decodeBmp(const QString& path, QByteArrayView data, const DecodeOptions& /*options*/) {
    raiseQtImageAllocationLimit();
    QByteArray bytes = QByteArray::fromRawData(data.data(), data.size());
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    // The format is forced: a PNG or an empty file named .bmp is an error, not a guess.
    QImageReader reader(&buffer, "bmp");
    reader.setDecideFormatFromContent(false);
    const QSize size = reader.size();
    if (size.isValid() && std::int64_t(size.width()) * size.height() > kMaxPicturePixels)
        throw PictureError(
            QStringLiteral("Cannot read the bitmap file \"%1\": the picture is too large to show "
                           "(%2 x %3 pixels, at most %4 megapixels)")
                .arg(path)
                .arg(size.width())
                .arg(size.height())
                .arg(kMaxPicturePixels / 1'000'000));
    QImage image = reader.read();
    if (image.isNull())
        throw PictureError(
            QStringLiteral("Cannot read the bitmap file \"%1\": %2").arg(path, reader.errorString()));
    Decoded decoded;
    decoded.fullSize = image.size();
    decoded.image = std::move(image);
    return decoded;
}

} // namespace quillo::pictures
