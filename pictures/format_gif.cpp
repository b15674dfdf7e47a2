/*
 * Decodes the first frame of a GIF held in memory into a 32-bit picture with alpha. The reader is
 * opened, the screen size it reports is checked and memory is reserved before the frame is read,
 * so an oversized claim is refused early. The indexed pixels are then looked up in the colour
 * table, and those set in the mask are cleared. Reader failures leave as a PictureError naming the
 * file; a cancel seen after the frame is read gives an empty result.
 */
#include "pictures/format_gif.h"

#include "anigif/gifreader.h"
#include "pictures/formatcommon.h"
#include "pictures/pictureerror.h"

#include <cstdint>
#include <memory>

namespace quillo::pictures {

Decoded decodeGif(const QString& path, QByteArrayView data, const DecodeOptions& options) {
    const QByteArray source = QByteArray::fromRawData(data.data(), data.size());
    gif::TGifReader reader;
    std::unique_ptr<gif::TGifBitmap> frame;
    // The reader hands the global palette to us even when it throws after Open.
    struct Palettes {
        gif::TGifReader& reader;
        std::unique_ptr<gif::TGifBitmap>& frame;
        // palettes is declared after reader and frame, so this runs while both still exist, on a
        // normal return and on a throw.
        ~Palettes() {
            if (frame)
                gif::DeleteFramePalettes(std::vector<gif::TGifBitmap*>{frame.get()}, reader.FPaletteHandle);
            else if (reader.FPaletteHandle)
                gif::DeleteObject(reader.FPaletteHandle);
        }
    } palettes{reader, frame};
    try {
        reader.Open(source);
        // The frame covers the whole logical screen, four bytes a pixel once in colour.
        if (std::int64_t(reader.FScreenWidth) * reader.FScreenHeight > kMaxPicturePixels)
            throw PictureError(
                QStringLiteral("Cannot read the GIF file \"%1\": the picture is too large to show "
                               "(%2 x %3 pixels, at most %4 megapixels)")
                    .arg(path)
                    .arg(reader.FScreenWidth)
                    .arg(reader.FScreenHeight)
                    .arg(kMaxPicturePixels / 1'000'000));
        // The indexed frame and its mask, then the colour picture.
        reserveMemory(options, path, std::int64_t(reader.FScreenWidth) * reader.FScreenHeight * 6);
        gif::TGifBitmap* first = nullptr;
        if (!reader.ReadFrame(first))
            throw gif::EGif("the file holds no picture");
        frame.reset(first);
    } catch (const PictureError&) {
        // Passed on unchanged: the handler below would wrap the message in a second "Cannot read".
        throw;
    } catch (const std::exception& error) {
        throw PictureError(
            QStringLiteral("Cannot read the GIF file \"%1\": %2").arg(path, QString::fromUtf8(error.what())));
    }
    if (options.cancel && options.cancel->load(std::memory_order_relaxed))
        return {};
    const QImage& indexed = frame->FImageBitmap;
    QImage image(indexed.size(), QImage::Format_ARGB32);
    if (image.isNull())
        throw PictureError(
            QStringLiteral("Cannot read the GIF file \"%1\": not enough memory for the picture").arg(path));
    QList<QRgb> table = indexed.colorTable();
    // A pixel is one byte, so 256 entries cover any index without a range test; entries added here
    // are zero and turn opaque black in the loop below.
    table.resize(256);
    for (QRgb& colour : table)
        colour |= 0xFF000000u;
    const QRgb* colours = table.constData();
    const QImage* mask = frame->FIsTransparent ? &frame->FMaskBitmap : nullptr;
    const int width = image.width();
    const int height = image.height();
    for (int y = 0; y < height; ++y) {
        const uchar* in = indexed.constScanLine(y);
        auto* out = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < width; ++x)
            out[x] = colours[in[x]];
        if (mask) {
            // One bit a pixel, the first pixel in the high bit; set where transparent.
            const uchar* bits = mask->constScanLine(y);
            // With a width of 10 the second round has x = 8, reads bits[1] and tests two bits; the
            // padding bits after them are left alone.
            for (int x = 0; x < width; x += 8) {
                const uchar byte = bits[x >> 3];
                if (byte == 0)
                    continue;
                for (int bit = 0; bit < 8 && x + bit < width; ++bit)
                    if (byte & (0x80 >> bit))
                        out[x + bit] = 0;
            }
        }
    }
    Decoded decoded;
    decoded.fullSize = image.size();
    decoded.image = std::move(image);
    return decoded;
}

} // namespace quillo::pictures
