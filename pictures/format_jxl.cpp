#include "pictures/format_jxl.h"

#include "pictures/decodememory.h"
#include "pictures/formatcommon.h"

#include <jxl/decode.h>
#include <jxl/thread_parallel_runner.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

namespace quillo::pictures {
namespace {

const QString kKind = QStringLiteral("JPEG XL");

struct DecoderDeleter {
    void operator()(JxlDecoder* decoder) const { JxlDecoderDestroy(decoder); }
};
struct RunnerDeleter {
    void operator()(void* runner) const { JxlThreadParallelRunnerDestroy(runner); }
};

// The largest power of two that the picture can be divided by and still cover atLeast.
int reductionFor(QSize full, QSize atLeast) {
    if (atLeast.isEmpty())
        return 1;
    int reduction = 1;
    while (reduction < 64 && (full.width() + 2 * reduction - 1) / (2 * reduction) >= atLeast.width() &&
           (full.height() + 2 * reduction - 1) / (2 * reduction) >= atLeast.height())
        reduction *= 2;
    return reduction;
}

// The pixels libjxl hands out, row piece by row piece and from several threads at once, summed
// into the blocks of the reduced picture.
struct Reducer {
    int reduction = 1;
    int outWidth = 0;
    std::vector<std::uint32_t> sums; // four a pixel of the reduced picture

    static void take(void* opaque, size_t x, size_t y, size_t count, const void* pixels) {
        auto* self = static_cast<Reducer*>(opaque);
        const auto* in = static_cast<const std::uint8_t*>(pixels);
        const std::size_t row = (y / std::size_t(self->reduction)) * std::size_t(self->outWidth);
        for (std::size_t i = 0; i < count; ++i) {
            std::uint32_t* sum = self->sums.data() + (row + (x + i) / std::size_t(self->reduction)) * 4;
            for (int c = 0; c < 4; ++c)
                std::atomic_ref<std::uint32_t>(sum[c]).fetch_add(in[i * 4 + c], std::memory_order_relaxed);
        }
    }

    void writeTo(QImage& image, QSize full) const {
        for (int y = 0; y < image.height(); ++y) {
            const int rows = std::min(reduction, full.height() - y * reduction);
            std::uint8_t* out = image.scanLine(y);
            for (int x = 0; x < image.width(); ++x) {
                const int columns = std::min(reduction, full.width() - x * reduction);
                const std::uint32_t count = std::uint32_t(rows * columns);
                const std::uint32_t* sum = sums.data() + (std::size_t(y) * std::size_t(outWidth) + x) * 4;
                for (int c = 0; c < 4; ++c)
                    out[x * 4 + c] = std::uint8_t((sum[c] + count / 2) / count);
            }
        }
    }
};

} // namespace

static Decoded decodeJxlNow(const QString& path, QByteArrayView data, const DecodeOptions& options) {
    throwIfCancelled(options);
    const std::unique_ptr<JxlDecoder, DecoderDeleter> decoder(JxlDecoderCreate(nullptr));
    const std::unique_ptr<void, RunnerDeleter> runner(
        JxlThreadParallelRunnerCreate(nullptr, JxlThreadParallelRunnerDefaultNumWorkerThreads()));
    if (!decoder || !runner)
        throwPictureError(kKind, path, QStringLiteral("not enough memory to decode it"));
    JxlDecoder* dec = decoder.get();
    if (JxlDecoderSubscribeEvents(dec, JXL_DEC_BASIC_INFO | JXL_DEC_FULL_IMAGE) != JXL_DEC_SUCCESS ||
        JxlDecoderSetParallelRunner(dec, JxlThreadParallelRunner, runner.get()) != JXL_DEC_SUCCESS ||
        JxlDecoderSetKeepOrientation(dec, JXL_TRUE) != JXL_DEC_SUCCESS)
        throwPictureError(kKind, path, QStringLiteral("libjxl refused the decoder settings"));

    // The whole file at once: fed in steps, libjxl decodes fewer groups per call and spreads them
    // over fewer threads. A cancel is seen between the decoder's events.
    JxlDecoderSetInput(dec, reinterpret_cast<const uint8_t*>(data.data()), size_t(data.size()));
    JxlDecoderCloseInput(dec);

    Decoded out;
    bool alpha = false;
    Reducer reducer;
    JxlPixelFormat format{4, JXL_TYPE_UINT8, JXL_NATIVE_ENDIAN, 0};
    for (;;) {
        const JxlDecoderStatus status = JxlDecoderProcessInput(dec);
        switch (status) {
        case JXL_DEC_NEED_MORE_INPUT:
            throwPictureError(kKind, path, QStringLiteral("the file ends early"));
        case JXL_DEC_BASIC_INFO: {
            JxlBasicInfo info;
            if (JxlDecoderGetBasicInfo(dec, &info) != JXL_DEC_SUCCESS)
                throwPictureError(kKind, path, QStringLiteral("the header is damaged"));
            // With the orientation kept, the picture comes as stored: xsize by ysize.
            const QSize stored(int(std::min<uint32_t>(info.xsize, INT32_MAX)),
                               int(std::min<uint32_t>(info.ysize, INT32_MAX)));
            checkPixelLimit(kKind, path, stored);
            // Handing the rows out to be reduced is slower than a plain decode into the picture:
            // only for pictures that would take a good share of the decode memory.
            if (options.memory && options.memory->limit() > 0 &&
                rgbBytes(stored) > options.memory->limit() / 4)
                reducer.reduction = reductionFor(stored, options.atLeast);
            {
                // libjxl keeps the frame in floating point, three channels (and alpha) at 4 bytes,
                // beside the picture it gives.
                const std::int64_t pixels = std::int64_t(stored.width()) * stored.height();
                const QSize reduced((stored.width() + reducer.reduction - 1) / reducer.reduction,
                                    (stored.height() + reducer.reduction - 1) / reducer.reduction);
                reserveMemory(options, path,
                              pixels * (info.alpha_bits > 0 ? 16 : 12) / 2 +
                                  rgbBytes(reduced) * (reducer.reduction > 1 ? 2 : 1));
            }
            out.fullSize = stored;
            out.orientation = info.orientation >= 1 && info.orientation <= 8 ? int(info.orientation) : 1;
            alpha = info.alpha_bits > 0;
            throwIfCancelled(options);
            break;
        }
        case JXL_DEC_NEED_IMAGE_OUT_BUFFER: {
            // The picture's memory is taken only once the frame's data has begun.
            if (out.fullSize.isEmpty())
                throwPictureError(kKind, path, QStringLiteral("the picture data comes before its header"));
            const int r = reducer.reduction;
            out.image = QImage((out.fullSize.width() + r - 1) / r, (out.fullSize.height() + r - 1) / r,
                               alpha ? QImage::Format_RGBA8888 : QImage::Format_RGBX8888);
            if (out.image.isNull())
                throwPictureError(kKind, path, QStringLiteral("not enough memory to decode it"));
            if (r > 1) {
                // Reduced as it comes: the full picture is never held at 8 bits.
                reducer.outWidth = out.image.width();
                reducer.sums.assign(std::size_t(out.image.width()) * std::size_t(out.image.height()) * 4, 0);
                if (JxlDecoderSetImageOutCallback(dec, &format, &Reducer::take, &reducer) != JXL_DEC_SUCCESS)
                    throwPictureError(kKind, path, QStringLiteral("libjxl refused the reduced output"));
                break;
            }
            size_t needed = 0;
            if (JxlDecoderImageOutBufferSize(dec, &format, &needed) != JXL_DEC_SUCCESS ||
                needed > size_t(out.image.sizeInBytes()) ||
                JxlDecoderSetImageOutBuffer(dec, &format, out.image.bits(),
                                            size_t(out.image.sizeInBytes())) != JXL_DEC_SUCCESS)
                throwPictureError(kKind, path,
                                  QStringLiteral("the picture's layout does not match its header"));
            break;
        }
        case JXL_DEC_FULL_IMAGE:
            // The first frame is all a still view needs.
            throwIfCancelled(options);
            if (reducer.reduction > 1)
                reducer.writeTo(out.image, out.fullSize);
            return out;
        case JXL_DEC_SUCCESS:
            throwPictureError(kKind, path, QStringLiteral("the file holds no picture"));
        case JXL_DEC_ERROR:
            throwPictureError(kKind, path, QStringLiteral("the picture data is damaged or is no JPEG XL"));
        default:
            throwPictureError(kKind, path, QStringLiteral("the decoder stopped unexpectedly"));
        }
    }
}

Decoded decodeJxl(const QString& path, QByteArrayView data, const DecodeOptions& options) {
    return unlessCancelled([&] { return decodeJxlNow(path, data, options); });
}

} // namespace quillo::pictures
