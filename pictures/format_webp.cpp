#include "pictures/format_webp.h"

#include "pictures/exif.h"
#include "pictures/formatcommon.h"

#include <webp/decode.h>
#include <webp/demux.h>

#include <algorithm>
#include <memory>

namespace quillo::pictures {
namespace {

const QString kKind = QStringLiteral("WebP");

// Lets unique_ptr free the demuxer on each way out, including the exceptions thrown while it is
// open.
struct DemuxDeleter {
    void operator()(WebPDemuxer* demux) const { WebPDemuxDelete(demux); }
};

// Gives only the reason; throwPictureError puts the kind and the path around it.
QString statusText(VP8StatusCode status) {
    switch (status) {
    case VP8_STATUS_OUT_OF_MEMORY:
        return QStringLiteral("not enough memory to decode it");
    case VP8_STATUS_UNSUPPORTED_FEATURE:
        return QStringLiteral("it uses a feature this program cannot decode");
    case VP8_STATUS_NOT_ENOUGH_DATA:
        return QStringLiteral("the file ends early");
    default:
        return QStringLiteral("the picture data is damaged");
    }
}

// Decodes one frame's bitstream into image (already sized to the output), scaling on the way when
// the image is smaller than the frame.
void decodeFrame(const QString& path, const uint8_t* bytes, size_t size, QSize frame, QImage& image) {
    WebPDecoderConfig config;
    if (!WebPInitDecoderConfig(&config))
        throwPictureError(kKind, path, QStringLiteral("libwebp does not match the version it was built for"));
    // Scaling is switched on only when the sizes differ. A frame that covers part of the canvas
    // arrives with an image of its own size, so it is never scaled.
    if (image.size() != frame) {
        config.options.use_scaling = 1;
        config.options.scaled_width = image.width();
        config.options.scaled_height = image.height();
    }
    config.output.colorspace = MODE_bgrA; // QImage::Format_ARGB32_Premultiplied on little-endian
    // libwebp writes into the QImage's memory and allocates no output of its own, so there is no
    // decoder buffer to free afterwards.
    config.output.is_external_memory = 1;
    config.output.u.RGBA.rgba = image.bits();
    // For a region inside a larger canvas this is the canvas's row length, which makes each row
    // land below the one before it.
    config.output.u.RGBA.stride = int(image.bytesPerLine());
    config.output.u.RGBA.size = size_t(image.sizeInBytes());
    // One call: libwebp's incremental decoder would let a cancel stop it between steps, but it
    // is slower on large pictures, and a whole decode takes a fraction of a second.
    const VP8StatusCode status = WebPDecode(bytes, size, &config);
    if (status != VP8_STATUS_OK)
        throwPictureError(kKind, path, statusText(status));
}

} // namespace

static Decoded decodeWebpNow(const QString& path, QByteArrayView data, const DecodeOptions& options) {
    throwIfCancelled(options);
    const WebPData whole{reinterpret_cast<const uint8_t*>(data.data()), size_t(data.size())};
    const std::unique_ptr<WebPDemuxer, DemuxDeleter> demux(WebPDemux(&whole));
    if (!demux)
        throwPictureError(kKind, path, QStringLiteral("the file is damaged or is no WebP file"));
    const QSize canvas(int(std::min<uint32_t>(WebPDemuxGetI(demux.get(), WEBP_FF_CANVAS_WIDTH), INT32_MAX)),
                       int(std::min<uint32_t>(WebPDemuxGetI(demux.get(), WEBP_FF_CANVAS_HEIGHT), INT32_MAX)));
    checkPixelLimit(kKind, path, canvas);

    Decoded out;
    out.fullSize = canvas;
    if (WebPDemuxGetI(demux.get(), WEBP_FF_FORMAT_FLAGS) & EXIF_FLAG) {
        WebPChunkIterator chunk;
        if (WebPDemuxGetChunk(demux.get(), "EXIF", 1, &chunk)) {
            out.orientation = exifOrientation(QByteArrayView(reinterpret_cast<const char*>(chunk.chunk.bytes),
                                                             qsizetype(chunk.chunk.size)));
            WebPDemuxReleaseChunkIterator(&chunk);
        }
    }

    WebPIterator frame;
    if (!WebPDemuxGetFrame(demux.get(), 1, &frame))
        throwPictureError(kKind, path, QStringLiteral("the file holds no picture"));
    const QSize frameSize(frame.width, frame.height);
    const QPoint offset(frame.x_offset, frame.y_offset);
    const uint8_t* bytes = frame.fragment.bytes;
    const size_t size = frame.fragment.size;
    const bool opaque = !frame.has_alpha;
    WebPDemuxReleaseIterator(&frame);

    if (frameSize == canvas) {
        // A still picture (or an animation whose first frame fills the canvas): libwebp scales
        // it on its way out, so only the output size is ever held (and a few rows).
        QSize target = canvas;
        if (!options.atLeast.isEmpty()) {
            const QSize scaled = canvas.scaled(options.atLeast, Qt::KeepAspectRatioByExpanding);
            if (scaled.width() < canvas.width() && scaled.height() < canvas.height())
                target = scaled;
        }
        reserveMemory(options, path, rgbBytes(target) + std::int64_t(canvas.width()) * 64);
        out.image = QImage(target, QImage::Format_ARGB32_Premultiplied);
        if (out.image.isNull())
            throwPictureError(kKind, path, QStringLiteral("not enough memory to decode it"));
        decodeFrame(path, bytes, size, frameSize, out.image);
        throwIfCancelled(options);
        if (opaque)
            out.image.reinterpretAsFormat(QImage::Format_RGB32);
        return out;
    }
    // An animation's first frame covering part of the canvas: the rest of the canvas is transparent.
    if (frameSize.isEmpty() || offset.x() + frameSize.width() > canvas.width() ||
        offset.y() + frameSize.height() > canvas.height())
        throwPictureError(kKind, path, QStringLiteral("the first frame lies outside the picture"));
    reserveMemory(options, path, rgbBytes(canvas));
    out.image = QImage(canvas, QImage::Format_ARGB32_Premultiplied);
    if (out.image.isNull())
        throwPictureError(kKind, path, QStringLiteral("not enough memory to decode it"));
    out.image.fill(Qt::transparent);
    QImage region(out.image.bits() + offset.y() * out.image.bytesPerLine() + offset.x() * 4,
                  frameSize.width(), frameSize.height(), out.image.bytesPerLine(),
                  QImage::Format_ARGB32_Premultiplied);
    decodeFrame(path, bytes, size, frameSize, region);
    throwIfCancelled(options);
    return out;
}

Decoded decodeWebp(const QString& path, QByteArrayView data, const DecodeOptions& options) {
    // A PictureError passes through to the caller; only DecodeCancelled is caught.
    return unlessCancelled([&] { return decodeWebpNow(path, data, options); });
}

} // namespace quillo::pictures
