#include "pictures/format_bmp.h"

#include "pictures/formatcommon.h"
#include "pictures/pictureerror.h"

#include <QBuffer>
#include <QImageReader>

#include <algorithm>
#include <cstdint>
#include <limits>

namespace quillo::pictures {

namespace {

// The size a bitmap's header claims, read here because Qt's reader refuses large claims with
// the same message as damaged data. Empty when the header is too short to tell.
QSize claimedSize(QByteArrayView data) {
    const auto* p = reinterpret_cast<const unsigned char*>(data.data());
    auto get = [&](qsizetype at, int bytes) {
        std::uint32_t value = 0;
        for (int i = bytes - 1; i >= 0; --i)
            value = value << 8 | p[at + i];
        return value;
    };
    if (data.size() < 18)
        return {};
    const std::uint32_t headerSize = get(14, 4);
    if (headerSize == 12 && data.size() >= 22) // the old OS/2 header: 16-bit sides
        return QSize(int(get(18, 2)), int(get(20, 2)));
    if (headerSize < 40 || data.size() < 26)
        return {};
    const std::int64_t width = std::int32_t(get(18, 4));
    const std::int64_t height = std::int32_t(get(22, 4)); // negative: rows stored top down
    const std::int64_t side = std::numeric_limits<int>::max();
    return QSize(int(std::clamp<std::int64_t>(width, -side, side)),
                 int(std::clamp<std::int64_t>(height < 0 ? -height : height, 0, side)));
}

} // namespace

Decoded decodeBmp(const QString& path, QByteArrayView data, const DecodeOptions& options) {
    raiseQtImageAllocationLimit();
    const QSize claimed = claimedSize(data);
    // An empty claim is left to Qt's reader, which names what is wrong with the header.
    if (!claimed.isEmpty())
        checkPixelLimit(QStringLiteral("bitmap"), path, claimed);
    QByteArray bytes = QByteArray::fromRawData(data.data(), data.size());
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    // The format is forced: a PNG or an empty file named .bmp is an error, not a guess.
    QImageReader reader(&buffer, "bmp");
    reader.setDecideFormatFromContent(false);
    const QSize size = reader.size();
    if (!size.isEmpty())
        checkPixelLimit(QStringLiteral("bitmap"), path, size);
    reserveMemory(options, path, rgbBytes(size.isEmpty() ? claimed : size));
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
