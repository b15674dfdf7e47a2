#include "platform/pictureloader.h"

#include <QFileInfo>
#include <QGuiApplication>
#include <QImageReader>
#include <QScreen>

namespace quillo::platform {
namespace {

LoadedPicture loadBitmap(const QString& fileName) {
    // The format is forced: a PNG or an empty file named .bmp is an error, not a guess.
    QImageReader reader(fileName, "bmp");
    reader.setDecideFormatFromContent(false);
    const QSize size = reader.size();
    if (size.isValid() && std::int64_t(size.width()) * size.height() > kMaxPicturePixels)
        throw PictureError(
            QStringLiteral("Cannot read the bitmap file \"%1\": the picture is too large to show")
                .arg(fileName));
    QImage image = reader.read();
    if (image.isNull())
        throw PictureError(
            QStringLiteral("Cannot read the bitmap file \"%1\": %2").arg(fileName, reader.errorString()));
    const QSize natural = image.size();
    return {std::move(image), natural};
}

} // namespace

PictureKind pictureKindOf(const QString& fileName) {
    const QString suffix = QFileInfo(fileName).suffix();
    if (suffix.compare(QLatin1String("bmp"), Qt::CaseInsensitive) == 0)
        return PictureKind::Bitmap;
    if (suffix.compare(QLatin1String("jpg"), Qt::CaseInsensitive) == 0 ||
        suffix.compare(QLatin1String("jpeg"), Qt::CaseInsensitive) == 0)
        return PictureKind::Jpeg;
    return PictureKind::None;
}

bool displayHasPalette() {
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        return false;
    const QScreen* screen = QGuiApplication::primaryScreen();
    return screen && screen->depth() <= 8;
}

LoadedPicture loadPicture(const QString& fileName, QSize fitTo) {
    switch (pictureKindOf(fileName)) {
    case PictureKind::Bitmap:
        return loadBitmap(fileName);
    case PictureKind::Jpeg: {
        JpegDecodeOptions options;
        options.atLeast = fitTo;
        options.colours = displayHasPalette() ? JpegColours::Palette8 : JpegColours::True24;
        JpegHeader header;
        QImage image = decodeJpeg(fileName, options, &header);
        return {std::move(image), header.size};
    }
    case PictureKind::None:
        break;
    }
    throw PictureError(QStringLiteral("Cannot load \"%1\": not a bitmap or JPEG file name").arg(fileName));
}

} // namespace quillo::platform
