#include "pictures/format_avif.h"

#include "pictures/formatcommon.h"

#include <avif/avif.h>

#include <QThread>

#include <algorithm>
#include <memory>

namespace quillo::pictures {
namespace {

const QString kKind = QStringLiteral("AVIF");

struct DecoderDeleter {
    void operator()(avifDecoder* decoder) const { avifDecoderDestroy(decoder); }
};

// libavif's diagnostics say what went wrong in more words than its result code.
void check(const QString& path, const avifDecoder* decoder, avifResult result, const char* what) {
    if (result == AVIF_RESULT_OK)
        return;
    // An empty diagnostic falls back to the general text for the result code, so the message has a
    // reason either way.
    const QString detail = decoder->diag.error[0] != 0 ? QString::fromUtf8(decoder->diag.error)
                                                       : QString::fromUtf8(avifResultToString(result));
    throwPictureError(kKind, path, QStringLiteral("%1 (%2)").arg(QString::fromLatin1(what), detail));
}

} // namespace

static Decoded decodeAvifNow(const QString& path, QByteArrayView data, const DecodeOptions& options) {
    throwIfCancelled(options);
    const std::unique_ptr<avifDecoder, DecoderDeleter> decoder(avifDecoderCreate());
    if (!decoder)
        throwPictureError(kKind, path, QStringLiteral("not enough memory to decode it"));
    avifDecoder* dec = decoder.get();
    dec->maxThreads = std::max(1, QThread::idealThreadCount());
    // Cameras and converters write files that miss properties the strict reading insists on; a
    // viewer shows them all the same.
    dec->strictFlags = AVIF_STRICT_DISABLED;
    dec->ignoreExif = AVIF_TRUE;
    dec->ignoreXMP = AVIF_TRUE;
    check(path, dec,
          avifDecoderSetIOMemory(dec, reinterpret_cast<const uint8_t*>(data.data()), size_t(data.size())),
          "the file cannot be read");
    check(path, dec, avifDecoderParse(dec), "the file is damaged or is no AVIF file");
    // libavif itself refuses sizes over its own limit (16384 x 16384) while it parses.
    const avifImage* header = dec->image;
    const QSize full(int(std::min<uint32_t>(header->width, INT32_MAX)),
                     int(std::min<uint32_t>(header->height, INT32_MAX)));
    checkPixelLimit(kKind, path, full);
    // The decoder's planes (up to 16 bits a sample, up to three full planes and alpha) and the
    // colour picture: libavif cannot decode at a reduced size, so a picture too large for the
    // budget is refused here, before the decoder allocates.
    const int sampleBytes = header->depth > 8 ? 2 : 1;
    const std::int64_t pixels = std::int64_t(full.width()) * full.height();
    const int planes = header->yuvFormat == AVIF_PIXEL_FORMAT_YUV444   ? 3
                       : header->yuvFormat == AVIF_PIXEL_FORMAT_YUV400 ? 1
                                                                       : 2;
    reserveMemory(options, path,
                  pixels * sampleBytes * (planes + (header->alphaPlane || dec->alphaPresent ? 1 : 0)) +
                      pixels * 4);

    Decoded out;
    out.fullSize = full;
    const bool turned = (header->transformFlags & AVIF_TRANSFORM_IROT) != 0;
    const bool mirrored = (header->transformFlags & AVIF_TRANSFORM_IMIR) != 0;
    out.orientation = orientationFromTurns(turned ? header->irot.angle : 0, mirrored, header->imir.mode == 1);

    throwIfCancelled(options);
    check(path, dec, avifDecoderNextImage(dec), "the picture data is damaged");
    throwIfCancelled(options);
    const avifImage* image = dec->image;
    if (int(image->width) != full.width() || int(image->height) != full.height())
        throwPictureError(kKind, path, QStringLiteral("the picture's size does not match its header"));
    const bool alpha = image->alphaPlane != nullptr;
    out.image = QImage(full, alpha ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32);
    if (out.image.isNull())
        throwPictureError(kKind, path, QStringLiteral("not enough memory to decode it"));
    avifRGBImage rgb;
    avifRGBImageSetDefaults(&rgb, image);
    rgb.depth = 8;
    rgb.format = AVIF_RGB_FORMAT_BGRA; // QImage's 32-bit formats on little-endian
    rgb.alphaPremultiplied = alpha ? AVIF_TRUE : AVIF_FALSE;
    rgb.pixels = out.image.bits();
    rgb.rowBytes = uint32_t(out.image.bytesPerLine());
    check(path, dec, avifImageYUVToRGB(image, &rgb), "the picture's colours cannot be converted");
    return out;
}

Decoded decodeAvif(const QString& path, QByteArrayView data, const DecodeOptions& options) {
    return unlessCancelled([&] { return decodeAvifNow(path, data, options); });
}

} // namespace quillo::pictures
