#include "pictures/format_raw.h"

#include "pictures/format_qt.h"
#include "pictures/formatcommon.h"
#include "pictures/jpegimage.h"

#include <libraw/libraw.h>

#include <algorithm>
#include <memory>

namespace quillo::pictures {
namespace {

const QString kKind = QStringLiteral("RAW");

void check(const QString& path, int result) {
    if (result == LIBRAW_CANCELLED_BY_CALLBACK)
        throw DecodeCancelled{};
    if (result != LIBRAW_SUCCESS)
        throwPictureError(kKind, path, QString::fromUtf8(libraw_strerror(result)));
}

// LibRaw's flip (bit 4: rows and columns exchanged, bit 2: upside down, bit 1: mirrored) as the
// EXIF orientation that turns the picture upright.
int orientationOfFlip(int flip) {
    static constexpr int kOrientation[8] = {1, 2, 4, 3, 5, 8, 6, 7};
    return flip >= 0 && flip < 8 ? kOrientation[flip] : 1;
}

// Stops LibRaw's development between its steps once the caller gave up.
int progress(void* data, LibRaw_progress, int, int) {
    const auto* options = static_cast<const DecodeOptions*>(data);
    return cancelled(*options) ? 1 : 0;
}

struct MemImageDeleter {
    void operator()(libraw_processed_image_t* image) const { LibRaw::dcraw_clear_mem(image); }
};

QImage bitmapThumbnail(const QString& path, const libraw_thumbnail_t& thumb) {
    const QSize size(thumb.twidth, thumb.theight);
    checkPixelLimit(kKind, path, size);
    const int colours = thumb.tcolors;
    if ((colours != 1 && colours != 3) || thumb.thumb == nullptr ||
        qint64(thumb.tlength) < qint64(size.width()) * size.height() * colours)
        throwPictureError(kKind, path, QStringLiteral("the embedded preview is damaged"));
    const QImage view(reinterpret_cast<const uchar*>(thumb.thumb), size.width(), size.height(),
                      size.width() * colours,
                      colours == 3 ? QImage::Format_RGB888 : QImage::Format_Grayscale8);
    return view.copy(); // LibRaw owns the thumbnail's memory
}

QImage halfSizeDecode(const QString& path, LibRaw& raw) {
    auto& params = raw.imgdata.params;
    params.half_size = 1;
    params.use_camera_wb = 1;
    params.output_bps = 8;
    params.user_flip = 0; // the flip is reported, not applied
    check(path, raw.unpack());
    check(path, raw.dcraw_process());
    int error = LIBRAW_SUCCESS;
    const std::unique_ptr<libraw_processed_image_t, MemImageDeleter> image(raw.dcraw_make_mem_image(&error));
    check(path, error);
    if (!image || image->type != LIBRAW_IMAGE_BITMAP || image->bits != 8 ||
        (image->colors != 3 && image->colors != 1) ||
        qint64(image->data_size) < qint64(image->width) * image->height * image->colors)
        throwPictureError(kKind, path, QStringLiteral("the developed picture has an unexpected layout"));
    const QImage view(image->data, image->width, image->height, image->width * image->colors,
                      image->colors == 3 ? QImage::Format_RGB888 : QImage::Format_Grayscale8);
    return view.copy();
}

} // namespace

static Decoded decodeRawNow(const QString& path, QByteArrayView data, const DecodeOptions& options) {
    throwIfCancelled(options);
    // LibRaw's state is large (hundreds of KB): on the heap, not on a worker thread's stack.
    const auto raw = std::make_unique<LibRaw>();
    raw->set_progress_handler(&progress, const_cast<DecodeOptions*>(&options));
    // LibRaw only reads the buffer it is given.
    const int opened = raw->open_buffer(const_cast<char*>(data.data()), size_t(data.size()));
    // TIFF-structured files count as RAW by their extension alone; a plain TIFF named .nef is a TIFF.
    if (opened == LIBRAW_FILE_UNSUPPORTED && (data.startsWith("II*\0") || data.startsWith("MM\0*")))
        return decodeTiff(path, data, options);
    check(path, opened);
    const auto& sizes = raw->imgdata.sizes;
    checkPixelLimit(kKind, path, QSize(sizes.raw_width, sizes.raw_height));
    Decoded out;
    out.fullSize = QSize(sizes.width, sizes.height);
    checkPixelLimit(kKind, path, out.fullSize);
    out.orientation = orientationOfFlip(sizes.flip);
    // The RAW data at 2 bytes a sample, the half-size development at 8 bytes a pixel of a quarter
    // of the picture, and its 8-bit copy.
    reserveMemory(options, path,
                  std::int64_t(sizes.raw_width) * sizes.raw_height * 2 + rgbBytes(out.fullSize) * 3 / 4 +
                      rgbBytes(out.fullSize));

    // A preview is good enough when it covers what was asked or is at least as large as a
    // half-size development would be.
    const QSize half((sizes.width + 1) / 2, (sizes.height + 1) / 2);
    const QSize wanted = options.atLeast.isEmpty() ? half : options.atLeast.boundedTo(half);
    auto& thumb = raw->imgdata.thumbnail;
    throwIfCancelled(options);
    // The preview's kind is only known once it is unpacked; its size often before (0 when not).
    const bool knownTooSmall = thumb.twidth > 0 && thumb.theight > 0 &&
                               (thumb.twidth < wanted.width() || thumb.theight < wanted.height());
    if (!knownTooSmall &&
        (thumb.twidth == 0 || std::int64_t(thumb.twidth) * thumb.theight <= kMaxPicturePixels) &&
        raw->unpack_thumb() == LIBRAW_SUCCESS && thumb.thumb != nullptr) {
        if (thumb.tformat == LIBRAW_THUMBNAIL_BITMAP && thumb.twidth >= wanted.width() &&
            thumb.theight >= wanted.height()) {
            out.image = bitmapThumbnail(path, thumb);
            return out;
        }
        if (thumb.tformat == LIBRAW_THUMBNAIL_JPEG) {
            const QByteArrayView jpeg(thumb.thumb, qsizetype(thumb.tlength));
            bool usable = false;
            try {
                const JpegHeader header = readJpegHeader(path, jpeg);
                usable = header.size.width() >= wanted.width() && header.size.height() >= wanted.height();
            } catch (const PictureError&) {
                usable = false; // a damaged preview: develop the RAW data instead
            }
            if (usable) {
                JpegDecodeOptions jpegOptions;
                jpegOptions.atLeast = options.atLeast;
                jpegOptions.cancel = options.cancel;
                try {
                    out.image = decodeJpegData(path, jpeg, jpegOptions);
                } catch (const PictureError&) {
                    out.image = QImage(); // a damaged preview: develop the RAW data instead
                }
                throwIfCancelled(options);
                if (!out.image.isNull())
                    return out;
            }
        }
    }
    throwIfCancelled(options);
    out.image = halfSizeDecode(path, *raw);
    throwIfCancelled(options);
    return out;
}

Decoded decodeRaw(const QString& path, QByteArrayView data, const DecodeOptions& options) {
    return unlessCancelled([&] { return decodeRawNow(path, data, options); });
}

} // namespace quillo::pictures
