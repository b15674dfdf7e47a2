/*
 * Decodes the first frame of a JPEG XL file by answering libjxl's events in a loop. The basic info
 * gives size, orientation and whether there is alpha; the request for an output buffer then
 * allocates the QImage, and libjxl writes the pixels into it. The finished frame ends the loop
 * with the result, while errors and cancelling leave by exception. The settings have to be made
 * before the first input is processed.
 */
#include "pictures/format_jxl.h"

#include "pictures/formatcommon.h"

#include <jxl/decode.h>
#include <jxl/thread_parallel_runner.h>

#include <algorithm>
#include <memory>

namespace quillo::pictures {
namespace {

const QString kKind = QStringLiteral("JPEG XL");

struct DecoderDeleter {
    void operator()(JxlDecoder* decoder) const { JxlDecoderDestroy(decoder); }
};
struct RunnerDeleter {
    void operator()(void* runner) const { JxlThreadParallelRunnerDestroy(runner); }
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
    // These two events are the ones the loop needs to be told about; the request for an output
    // buffer comes without subscribing.
    if (JxlDecoderSubscribeEvents(dec, JXL_DEC_BASIC_INFO | JXL_DEC_FULL_IMAGE) != JXL_DEC_SUCCESS ||
        JxlDecoderSetParallelRunner(dec, JxlThreadParallelRunner, runner.get()) != JXL_DEC_SUCCESS ||
        JxlDecoderSetKeepOrientation(dec, JXL_TRUE) != JXL_DEC_SUCCESS)
        throwPictureError(kKind, path, QStringLiteral("libjxl refused the decoder settings"));

    // The whole file at once: fed in steps, libjxl decodes fewer groups per call and spreads them
    // over fewer threads. A cancel is seen between the decoder's events.
    JxlDecoderSetInput(dec, reinterpret_cast<const uint8_t*>(data.data()), size_t(data.size()));
    // Says that no more bytes will follow, which lets libjxl tell a finished file from one that is
    // cut short.
    JxlDecoderCloseInput(dec);

    Decoded out;
    bool alpha = false;
    // Four 8-bit channels with no row alignment, which matches a 32-bit QImage: 5 pixels take 20
    // bytes in both. Without alpha in the file, libjxl fills the fourth channel as opaque.
    JxlPixelFormat format{4, JXL_TYPE_UINT8, JXL_NATIVE_ENDIAN, 0};
    for (;;) {
        // Each call carries on from where the last one stopped and returns at the next event.
        const JxlDecoderStatus status = JxlDecoderProcessInput(dec);
        switch (status) {
        case JXL_DEC_NEED_MORE_INPUT:
            // The cases without a break rely on throwPictureError not returning.
            throwPictureError(kKind, path, QStringLiteral("the file ends early"));
        case JXL_DEC_BASIC_INFO: {
            JxlBasicInfo info;
            if (JxlDecoderGetBasicInfo(dec, &info) != JXL_DEC_SUCCESS)
                throwPictureError(kKind, path, QStringLiteral("the header is damaged"));
            // With the orientation kept, the picture comes as stored: xsize by ysize.
            const QSize stored(int(std::min<uint32_t>(info.xsize, INT32_MAX)),
                               int(std::min<uint32_t>(info.ysize, INT32_MAX)));
            // Checked before any pixel memory is taken; the buffer case below allocates from this
            // size.
            checkPixelLimit(kKind, path, stored);
            out.fullSize = stored;
            // Values outside 1 to 8 count as upright.
            out.orientation = info.orientation >= 1 && info.orientation <= 8 ? int(info.orientation) : 1;
            // Kept for the buffer event, which comes later and picks the QImage format by it.
            alpha = info.alpha_bits > 0;
            throwIfCancelled(options);
            break;
        }
        case JXL_DEC_NEED_IMAGE_OUT_BUFFER: {
            // The picture's memory is taken only once the frame's data has begun.
            if (out.fullSize.isEmpty())
                throwPictureError(kKind, path, QStringLiteral("the picture data comes before its header"));
            out.image = QImage(out.fullSize, alpha ? QImage::Format_RGBA8888 : QImage::Format_RGBX8888);
            if (out.image.isNull())
                throwPictureError(kKind, path, QStringLiteral("not enough memory to decode it"));
            size_t needed = 0;
            // libjxl writes directly into the QImage, so its own idea of the size must fit: 4000 x
            // 3000 needs 48,000,000 bytes. A larger need is refused before the pointer is handed
            // over.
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
            // Leaving here destroys the decoder, so later frames of an animation are never
            // decoded.
            return out;
        // The end of the file was reached without a complete frame, since a complete one would
        // have returned above.
        case JXL_DEC_SUCCESS:
            throwPictureError(kKind, path, QStringLiteral("the file holds no picture"));
        case JXL_DEC_ERROR:
            throwPictureError(kKind, path, QStringLiteral("the picture data is damaged or is no JPEG XL"));
        // Also catches events that were not subscribed to and so are not expected.
        default:
            throwPictureError(kKind, path, QStringLiteral("the decoder stopped unexpectedly"));
        }
    }
}

Decoded decodeJxl(const QString& path, QByteArrayView data, const DecodeOptions& options) {
    return unlessCancelled([&] { return decodeJxlNow(path, data, options); });
}

} // namespace quillo::pictures
