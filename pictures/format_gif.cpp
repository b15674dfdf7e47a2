#include "pictures/format_gif.h"

#include "anigif/gifreader.h"
#include "pictures/pictureerror.h"

#include <memory>

namespace quillo::pictures {

Decoded decodeGif(const QString& path, QByteArrayView data, const DecodeOptions& /*options*/) {
    const QByteArray source = QByteArray::fromRawData(data.data(), data.size());
    gif::TGifReader reader;
    std::unique_ptr<gif::TGifBitmap> frame;
    // The reader hands the global palette to us even when it throws after Open.
    struct Palettes {
        gif::TGifReader& reader;
        std::unique_ptr<gif::TGifBitmap>& frame;
        ~Palettes() {
            if (frame)
                gif::DeleteFramePalettes(std::vector<gif::TGifBitmap*>{frame.get()}, reader.FPaletteHandle);
            else if (reader.FPaletteHandle)
                gif::DeleteObject(reader.FPaletteHandle);
        }
    } palettes{reader, frame};
    try {
        reader.Open(source);
        gif::TGifBitmap* first = nullptr;
        if (!reader.ReadFrame(first))
            throw gif::EGif("the file holds no picture");
        frame.reset(first);
    } catch (const std::exception& error) {
        throw PictureError(
            QStringLiteral("Cannot read the GIF file \"%1\": %2").arg(path, QString::fromUtf8(error.what())));
    }
    QImage image = frame->FImageBitmap.convertToFormat(QImage::Format_ARGB32);
    if (frame->FIsTransparent) {
        for (int y = 0; y < image.height(); ++y) {
            auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
            for (int x = 0; x < image.width(); ++x)
                if (frame->transparentAt(x, y))
                    row[x] = 0;
        }
    }
    Decoded decoded;
    decoded.fullSize = image.size();
    decoded.image = std::move(image);
    return decoded;
}

} // namespace quillo::pictures
