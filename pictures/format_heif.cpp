/*
 * Decodes HEIF pictures from memory with libheif into 8-bit RGB or RGBA. The context is opened on
 * the caller's bytes, the primary picture's size is checked, and then either a thumbnail large
 * enough for the request or the primary itself goes through decodeItem, which reserves memory
 * before it decodes. Deleters free the context, handles and options when a throw ends the work,
 * and the decoded pixels pass to the QImage.
 */
#include "pictures/format_heif.h"

#include "pictures/formatcommon.h"

#include <libheif/heif.h>

#include <memory>
#include <mutex>
#include <vector>

namespace quillo::pictures {
namespace {

const QString kKind = QStringLiteral("HEIF");

struct ContextDeleter {
    void operator()(heif_context* context) const { heif_context_free(context); }
};
struct HandleDeleter {
    void operator()(heif_image_handle* handle) const { heif_image_handle_release(handle); }
};
struct OptionsDeleter {
    void operator()(heif_decoding_options* options) const { heif_decoding_options_free(options); }
};
using Handle = std::unique_ptr<heif_image_handle, HandleDeleter>;

void check(const QString& path, const heif_error& error) {
    if (error.code != heif_error_Ok)
        throwPictureError(kKind, path, QString::fromUtf8(error.message));
}

// QImage calls this with the heif_image it was given once the last copy sharing the pixels is
// gone.
void releaseImage(void* image) {
    heif_image_release(static_cast<heif_image*>(image));
}

QSize sizeOf(const heif_image_handle* handle) {
    return {heif_image_handle_get_width(handle), heif_image_handle_get_height(handle)};
}

// The smallest thumbnail that still covers atLeast, or none.
Handle coveringThumbnail(const heif_image_handle* primary, QSize atLeast) {
    if (atLeast.isEmpty())
        return {};
    const int count = heif_image_handle_get_number_of_thumbnails(primary);
    if (count <= 0)
        return {};
    std::vector<heif_item_id> ids(static_cast<size_t>(count));
    heif_image_handle_get_list_of_thumbnail_IDs(primary, ids.data(), count);
    Handle best;
    for (const heif_item_id id : ids) {
        heif_image_handle* raw = nullptr;
        // A thumbnail that cannot be opened is passed over; the primary remains to fall back on.
        if (heif_image_handle_get_thumbnail(primary, id, &raw).code != heif_error_Ok)
            continue;
        Handle thumbnail(raw);
        const QSize size = sizeOf(raw);
        if (size.width() < atLeast.width() || size.height() < atLeast.height())
            continue;
        // For atLeast 200x200, a 160x120 thumbnail is skipped above, and of 640x480 and 320x240
        // the latter wins with 76800 pixels. The products are 64-bit because two int sides can
        // overflow an int.
        if (!best || qint64(size.width()) * size.height() <
                         qint64(sizeOf(best.get()).width()) * sizeOf(best.get()).height())
            best = std::move(thumbnail);
    }
    return best;
}

// Decodes one image item to 8-bit RGB(A); the picture keeps libheif's pixel memory, no copy.
QImage decodeItem(const QString& path, heif_image_handle* handle, const DecodeOptions& options) {
    checkPixelLimit(kKind, path, sizeOf(handle));
    const bool alpha = heif_image_handle_has_alpha_channel(handle) != 0;
    // libheif's planes (4:2:0 at up to 16 bits a sample, and alpha) and the interleaved 8-bit
    // picture.
    const std::int64_t area = std::int64_t(sizeOf(handle).width()) * sizeOf(handle).height();
    const int sampleBytes = heif_image_handle_get_luma_bits_per_pixel(handle) > 8 ? 2 : 1;
    // An opaque 8-bit picture of 4000x3000 reserves 18 million bytes for the planes (area * 3 / 2)
    // and 36 million for the RGB result; with alpha it is 30 and 48 million.
    reserveMemory(options, path, area * sampleBytes * (alpha ? 5 : 3) / 2 + area * (alpha ? 4 : 3));
    throwIfCancelled(options);
    const std::unique_ptr<heif_decoding_options, OptionsDeleter> decoding(heif_decoding_options_alloc());
    decoding->convert_hdr_to_8bit = 1;
    heif_image* image = nullptr;
    check(path, heif_decode_image(handle, &image, heif_colorspace_RGB,
                                  alpha ? heif_chroma_interleaved_RGBA : heif_chroma_interleaved_RGB,
                                  decoding.get()));
    int stride = 0;
    uint8_t* pixels = heif_image_get_plane(image, heif_channel_interleaved, &stride);
    const int width = heif_image_get_width(image, heif_channel_interleaved);
    const int height = heif_image_get_height(image, heif_channel_interleaved);
    if (pixels == nullptr || width <= 0 || height <= 0) {
        // No QImage owns the image yet, so it is released by hand before the throw.
        heif_image_release(image);
        throwPictureError(kKind, path, QStringLiteral("the decoded picture has no pixels"));
    }
    // libheif's rows may be padded, so its stride is passed on. From here the picture owns the
    // image, and a throw below releases it.
    QImage picture(pixels, width, height, stride, alpha ? QImage::Format_RGBA8888 : QImage::Format_RGB888,
                   &releaseImage, image);
    throwIfCancelled(options);
    return picture;
}

} // namespace

static Decoded decodeHeifNow(const QString& path, QByteArrayView data, const DecodeOptions& options) {
    static std::once_flag once;
    std::call_once(once, [] { heif_init(nullptr); });
    throwIfCancelled(options);

    // Declared before the handles, so it is freed after them.
    const std::unique_ptr<heif_context, ContextDeleter> context(heif_context_alloc());
    if (!context)
        throwPictureError(kKind, path, QStringLiteral("not enough memory to decode it"));
    // Nothing is copied: data must stay in place until the context is freed.
    check(path, heif_context_read_from_memory_without_copy(context.get(), data.data(), size_t(data.size()),
                                                           nullptr));
    heif_image_handle* raw = nullptr;
    check(path, heif_context_get_primary_image_handle(context.get(), &raw));
    const Handle primary(raw);

    Decoded out;
    out.fullSize = sizeOf(primary.get());
    // This refuses an oversized primary even where a small thumbnail would do.
    checkPixelLimit(kKind, path, out.fullSize);
    const Handle thumbnail = coveringThumbnail(primary.get(), options.atLeast);
    out.image = decodeItem(path, thumbnail ? thumbnail.get() : primary.get(), options);
    // The header's size is only a claim: a stream smaller than it gives a smaller picture, and
    // that is the picture's size.
    if (!thumbnail && !out.image.isNull())
        out.fullSize = out.image.size();
    return out;
}

Decoded decodeHeif(const QString& path, QByteArrayView data, const DecodeOptions& options) {
    return unlessCancelled([&] { return decodeHeifNow(path, data, options); });
}

} // namespace quillo::pictures
