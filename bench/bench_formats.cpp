// Each picture format shown in the 245 x 253 preview box, side by side with the format's own
// library on the same 24-megapixel file (6000 x 4000, encoded at start-up by that library):
//   Ours/FMT      loadPicture with the box (the file read, the kind found, the decoder, upright),
//                 then the smooth scaling to the box
//   Library/FMT   the library's fastest documented way to a picture of that size (libwebp's
//                 scaled decode; LibRaw's thumbnail extraction and a DCT-scaled libjpeg decode of
//                 it; a plain decode for the others, which have no reduced-size decode), then the
//                 same scaling
//   Full/FMT      the library's plain full-size decode, for the ratio
//
// Usage: bench_formats [benchmark flags]. On a busy machine, --benchmark_repetitions=5
// --benchmark_enable_random_interleaving=true keeps the order of the runs from favouring one side.

#include "pictures/pictureloader.h"

#include <benchmark/benchmark.h>

#include <avif/avif.h>
#include <jpeglib.h>
#include <jxl/decode.h>
#include <jxl/encode.h>
#include <jxl/thread_parallel_runner.h>
#include <libheif/heif.h>
#include <libraw/libraw.h>
#include <webp/decode.h>
#include <webp/encode.h>

#include <QBuffer>
#include <QCoreApplication>
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>
#include <QPainter>
#include <QTemporaryDir>
#include <QThread>
#include <QtEndian>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

// The one target size for every run: ours passes it to the loader, webpLibrary and jpegLibrary
// derive their reduced decode from it, and toBox scales to it. Changing it changes the work on
// both sides alike.
const QSize kBox(245, 253);
// Both sides are even, so the Bayer pattern that writeDng builds holds only whole 2 x 2 cells.
constexpr int kWidth = 6000, kHeight = 4000;
// Set once by main before any encoder runs. fileOf depends on it, so no path may be built earlier.
QString gFolder;

QString fileOf(const char* extension) {
    return gFolder + "/photo." + extension;
}

QByteArray readAll(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw std::runtime_error("cannot read " + path.toStdString());
    return file.readAll();
}

// A short write counts as a failure too, so a full disk does not leave a truncated picture to be
// timed.
void writeAll(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        throw std::runtime_error("cannot write " + path.toStdString());
}

// Turns a library's status into an exception. main catches none, so a failed encode or decode ends
// the run instead of yielding a time for a bad picture.
void require(bool ok, const char* what) {
    if (!ok)
        throw std::runtime_error(what);
}

// The aspect ratio is ignored so that each decoder's result, whatever its size, ends at exactly
// 245 x 253. The 3:2 picture is squeezed, which does not matter for timing, and both sides pay for
// the same final step.
QImage toBox(const QImage& image) {
    return image.scaled(kBox, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

// A camera-like picture: smooth gradients and shapes with sensor-like noise, so that the files
// are about as large and as slow to decode as real photos.
QImage cameraLike() {
    // On a little-endian machine RGB32 lies in memory as blue, green, red, filler. writeWebp and
    // writeAvif rely on that and hand these pixels over as BGRA without converting them; qRgb sets
    // the fourth byte to 255, so they read as opaque.
    QImage image(kWidth, kHeight, QImage::Format_RGB32);
    // The waves are worked out once per column and once per row, so the loop over 24 million
    // pixels only adds table entries.
    std::vector<int> across(kWidth), down(kHeight);
    for (int x = 0; x < kWidth; ++x)
        across[x] = int(60 * std::sin(x / 310.0) + 40 * std::sin(x / 37.0));
    for (int y = 0; y < kHeight; ++y)
        down[y] = int(50 * std::cos(y / 270.0) + 30 * std::sin(y / 53.0));
    // A fixed seed gives the same noise, and so the same pixels, in every run. It must not be
    // zero: the xor and shift steps below would then yield zero for ever.
    std::uint32_t seed = 12345;
    for (int y = 0; y < kHeight; ++y) {
        auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < kWidth; ++x) {
            seed ^= seed << 13;
            seed ^= seed >> 17;
            seed ^= seed << 5;
            const int noise = int(seed % 25) - 12;
            // The noise runs from -12 to 12 and the waves can push the sum below 0 or above 255,
            // hence the clamps. At x = 0, y = 0 the tables give 0 and 50, so with no noise base is
            // 170 and the pixel is red 170, green 170, blue 200 - 56 = 144.
            const int base = 120 + across[x] + down[y] + noise;
            row[x] = qRgb(std::clamp(base + x / 100, 0, 255), std::clamp(base + y / 60, 0, 255),
                          std::clamp(200 - base / 3 + noise, 0, 255));
        }
    }
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    // The multipliers and remainders scatter the shapes without a random source. For i = 10 the
    // hue is 370 % 360 = 10, the centre (3970, 2130) and the radii 210 and 110. The alpha of 160
    // lets the noise below show through, so the shapes do not become flat areas that compress too
    // easily.
    for (int i = 0; i < 40; ++i) {
        painter.setBrush(QColor::fromHsv((i * 37) % 360, 120 + i % 100, 90 + (i * 13) % 150, 160));
        painter.drawEllipse(QPoint((i * 997) % kWidth, (i * 613) % kHeight), 100 + (i * 71) % 600,
                            80 + (i * 53) % 500);
    }
    return image;
}

// ---- encoders: each format's own library ----

void writeWithQt(const QImage& image, const char* format, int compression) {
    QImageWriter writer(fileOf(format), format);
    if (compression >= 0)
        writer.setCompression(compression);
    require(writer.write(image), "Qt cannot write the picture");
}

void writeWebp(const QImage& image) {
    uint8_t* out = nullptr;
    // libwebp allocates the output itself and returns 0 on failure. The QByteArray made below
    // copies the bytes, and the buffer goes back through WebPFree, the library's own release
    // function.
    const size_t size =
        WebPEncodeBGRA(image.constBits(), image.width(), image.height(), int(image.bytesPerLine()), 80, &out);
    require(size > 0, "libwebp cannot encode");
    writeAll(fileOf("webp"), QByteArray(reinterpret_cast<const char*>(out), qsizetype(size)));
    WebPFree(out);
}

// Called by heif_context_write with the encoded bytes; userdata is the QByteArray that writeHeif
// passes as the last argument. Appending keeps the result right even if the data comes in several
// pieces.
heif_error writeHeifBytes(heif_context*, const void* data, size_t size, void* userdata) {
    static_cast<QByteArray*>(userdata)->append(static_cast<const char*>(data), qsizetype(size));
    return heif_error{heif_error_Ok, heif_suberror_Unspecified, "ok"};
}

void writeHeif(const QImage& source) {
    const QImage rgb = source.convertToFormat(QImage::Format_RGB888);
    heif_context* context = heif_context_alloc();
    heif_encoder* encoder = nullptr;
    require(heif_context_get_encoder_for_format(context, heif_compression_HEVC, &encoder).code ==
                heif_error_Ok,
            "no HEVC encoder");
    heif_encoder_set_lossy_quality(encoder, 80);
    heif_encoder_set_parameter_string(encoder, "preset", "ultrafast");
    heif_image* image = nullptr;
    heif_image_create(rgb.width(), rgb.height(), heif_colorspace_RGB, heif_chroma_interleaved_RGB, &image);
    heif_image_add_plane(image, heif_channel_interleaved, rgb.width(), rgb.height(), 8);
    int stride = 0;
    uint8_t* plane = heif_image_get_plane(image, heif_channel_interleaved, &stride);
    // Copied row by row because libheif chooses its own stride, which may be longer than the 18000
    // bytes of pixels in a row.
    for (int y = 0; y < rgb.height(); ++y)
        std::memcpy(plane + y * stride, rgb.constScanLine(y), size_t(rgb.width()) * 3);
    require(heif_context_encode_image(context, image, encoder, nullptr, nullptr).code == heif_error_Ok,
            "libheif cannot encode");
    QByteArray bytes;
    heif_writer writer{1, &writeHeifBytes};
    heif_context_write(context, &writer, &bytes);
    writeAll(fileOf("heic"), bytes);
    heif_image_release(image);
    heif_encoder_release(encoder);
    heif_context_free(context);
}

void writeAvif(const QImage& source) {
    avifImage* image = avifImageCreate(source.width(), source.height(), 8, AVIF_PIXEL_FORMAT_YUV420);
    avifRGBImage rgb;
    // The defaults take size and depth from image and also set a pixel format, so the BGRA format
    // must be assigned after this call. The pixels are borrowed from source, not copied; the cast
    // only satisfies the field's type, as the conversion to YUV reads them.
    avifRGBImageSetDefaults(&rgb, image);
    rgb.format = AVIF_RGB_FORMAT_BGRA;
    rgb.pixels = const_cast<uint8_t*>(source.constBits());
    rgb.rowBytes = uint32_t(source.bytesPerLine());
    require(avifImageRGBToYUV(image, &rgb) == AVIF_RESULT_OK, "libavif cannot convert");
    avifEncoder* encoder = avifEncoderCreate();
    encoder->speed = AVIF_SPEED_FASTEST;
    encoder->maxThreads = QThread::idealThreadCount();
    encoder->minQuantizer = 20;
    encoder->maxQuantizer = 30;
    avifRWData out = AVIF_DATA_EMPTY;
    require(avifEncoderWrite(encoder, image, &out) == AVIF_RESULT_OK, "libavif cannot encode");
    writeAll(fileOf("avif"), QByteArray(reinterpret_cast<const char*>(out.data), qsizetype(out.size)));
    avifRWDataFree(&out);
    avifEncoderDestroy(encoder);
    avifImageDestroy(image);
}

void writeJxl(const QImage& source) {
    const QImage rgb = source.convertToFormat(QImage::Format_RGB888);
    JxlEncoder* encoder = JxlEncoderCreate(nullptr);
    void* runner = JxlThreadParallelRunnerCreate(nullptr, JxlThreadParallelRunnerDefaultNumWorkerThreads());
    JxlEncoderSetParallelRunner(encoder, JxlThreadParallelRunner, runner);
    JxlBasicInfo info;
    JxlEncoderInitBasicInfo(&info);
    info.xsize = uint32_t(rgb.width());
    info.ysize = uint32_t(rgb.height());
    info.bits_per_sample = 8;
    info.num_color_channels = 3;
    require(JxlEncoderSetBasicInfo(encoder, &info) == JXL_ENC_SUCCESS, "libjxl refuses the info");
    JxlColorEncoding colour;
    JxlColorEncodingSetToSRGB(&colour, JXL_FALSE);
    JxlEncoderSetColorEncoding(encoder, &colour);
    JxlEncoderFrameSettings* settings = JxlEncoderFrameSettingsCreate(encoder, nullptr);
    JxlEncoderFrameSettingsSetOption(settings, JXL_ENC_FRAME_SETTING_EFFORT, 3);
    JxlEncoderSetFrameDistance(settings, 1.5f);
    const JxlPixelFormat format{3, JXL_TYPE_UINT8, JXL_NATIVE_ENDIAN, 0};
    QByteArray packed;
    packed.reserve(qsizetype(rgb.width()) * rgb.height() * 3);
    // The format's alignment of 0 tells libjxl that rows follow each other without padding, while
    // a QImage pads its rows to four bytes. At this width the two agree (6000 * 3 = 18000), but
    // copying row by row holds for other widths as well.
    for (int y = 0; y < rgb.height(); ++y)
        packed.append(reinterpret_cast<const char*>(rgb.constScanLine(y)), qsizetype(rgb.width()) * 3);
    require(JxlEncoderAddImageFrame(settings, &format, packed.constData(), size_t(packed.size())) ==
                JXL_ENC_SUCCESS,
            "libjxl refuses the frame");
    // Tells the encoder that no more frames follow; without it the loop below could not reach
    // JXL_ENC_SUCCESS.
    JxlEncoderCloseInput(encoder);
    QByteArray out(1 << 20, '\0');
    size_t used = 0;
    for (;;) {
        // The position is kept as an offset and the pointer is rebuilt each round, because resize
        // may move the buffer. If the first 1048576 bytes fill up, the buffer doubles to 2097152
        // and writing goes on at offset 1048576. After success the unused tail is cut off.
        uint8_t* next = reinterpret_cast<uint8_t*>(out.data()) + used;
        size_t avail = size_t(out.size()) - used;
        const JxlEncoderStatus status = JxlEncoderProcessOutput(encoder, &next, &avail);
        used = size_t(next - reinterpret_cast<uint8_t*>(out.data()));
        if (status == JXL_ENC_SUCCESS)
            break;
        require(status == JXL_ENC_NEED_MORE_OUTPUT, "libjxl cannot encode");
        out.resize(out.size() * 2);
    }
    out.resize(qsizetype(used));
    writeAll(fileOf("jxl"), out);
    JxlThreadParallelRunnerDestroy(runner);
    JxlEncoderDestroy(encoder);
}

// A DNG as cameras that convert to DNG write it: a full-size JPEG preview in IFD0 and a 16-bit
// Bayer (RGGB) raw picture in a SubIFD.
void writeDng(const QImage& source) {
    QByteArray jpeg;
    {
        // The inner scope ends the writer and the buffer before jpeg.size() goes into the layout.
        QBuffer buffer(&jpeg);
        buffer.open(QIODevice::WriteOnly);
        QImageWriter writer(&buffer, "jpeg");
        writer.setQuality(90);
        require(writer.write(source), "Qt cannot write the JPEG preview");
    }
    // Entries are written field by field, not as raw memory, so the compiler's padding and the
    // machine's byte order do not reach the file.
    struct Entry {
        quint16 tag, type;
        quint32 count, value;
    };
    const quint32 rawBytes = quint32(kWidth) * kHeight * 2;
    // Layout: header, IFD0 (13 entries), SubIFD (13 entries), extra values, preview, raw.
    const quint32 ifd0 = 8, ifd0Entries = 13, sub = ifd0 + 2 + 12 * ifd0Entries + 4, subEntries = 13;
    const quint32 extra = sub + 2 + 12 * subEntries + 4;
    const quint32 bitsAt = extra, previewAt = extra + 8,
                  rawAt = previewAt + quint32(jpeg.size() + (jpeg.size() & 1));
    // Entries must stay in ascending tag order, as TIFF demands. Adding or removing one means
    // changing ifd0Entries or subEntries, the offsets derived from them, and the literal 13s in
    // the writing loop.
    const Entry first[] = {
        {254, 4, 1, 1},
        {256, 4, 1, quint32(kWidth)},
        {257, 4, 1, quint32(kHeight)},
        {258, 3, 3, bitsAt},
        {259, 3, 1, 7},
        {262, 3, 1, 6},
        {271, 2, 4, 0x00544942},
        {273, 4, 1, previewAt},
        {274, 3, 1, 1},
        {277, 3, 1, 3},
        {279, 4, 1, quint32(jpeg.size())},
        {330, 4, 1, sub},
        {50706, 1, 4, 0x00000401},
    };
    const Entry second[] = {
        {254, 4, 1, 0},
        {256, 4, 1, quint32(kWidth)},
        {257, 4, 1, quint32(kHeight)},
        {258, 3, 1, 16},
        {259, 3, 1, 1},
        {262, 3, 1, 32803},
        {273, 4, 1, rawAt},
        {277, 3, 1, 1},
        {278, 4, 1, quint32(kHeight)},
        {279, 4, 1, rawBytes},
        {33421, 3, 2, 0x00020002},
        {33422, 1, 4, 0x02010100},
        {50717, 3, 1, 65535},
    };
    QByteArray out;
    // Low byte first, to match the "II" header. 0x02010100 in the second table thus lands as 00 01
    // 01 02, the red, green, green, blue order that the sample loop follows.
    auto u16 = [&](quint32 v) { out.append(char(v & 0xFF)).append(char((v >> 8) & 0xFF)); };
    auto u32 = [&](quint32 v) { u16(v & 0xFFFF), u16(v >> 16); };
    // The length is given because the signature ends in a zero byte, which would otherwise be
    // taken for the end of the string.
    out.append("II*\0", 4);
    u32(ifd0);
    for (const auto* table : {first, second}) {
        u16(13);
        for (int i = 0; i < 13; ++i) {
            u16(table[i].tag), u16(table[i].type), u32(table[i].count);
            // A single 16-bit value takes the first half of the four-byte field and zeros fill the
            // rest. With a count of 2 both halves are used: 0x00020002 becomes 02 00 02 00. Where
            // the data does not fit, as with the preview's three bit depths, the field holds an
            // offset.
            if (table[i].type == 3 && table[i].count == 1)
                u16(table[i].value), u16(0);
            else
                u32(table[i].value);
        }
        // No further directory is chained. The raw one is reached through the offset in the first
        // table's entry 330 instead.
        u32(0);
    }
    // Three values are needed; the fourth only fills the eight bytes reserved between bitsAt and
    // previewAt.
    u16(8), u16(8), u16(8), u16(0); // BitsPerSample of the preview
    out.append(jpeg);
    if (jpeg.size() & 1)
        out.append('\0');
    // The directories already hold these offsets, so any mismatch between the planned and the
    // written layout must stop here, before the raw data is added.
    require(quint32(out.size()) == rawAt, "DNG layout");
    QByteArray raw(qsizetype(rawBytes), '\0');
    auto* samples = reinterpret_cast<quint16*>(raw.data());
    for (int y = 0; y < kHeight; ++y) {
        const QRgb* row = reinterpret_cast<const QRgb*>(source.constScanLine(y));
        for (int x = 0; x < kWidth; ++x) {
            const QRgb c = row[x];
            // Each sample keeps one colour of its pixel: even rows alternate red and green, odd
            // rows green and blue.
            const int channel =
                (y & 1) == 0 ? ((x & 1) == 0 ? qRed(c) : qGreen(c)) : ((x & 1) == 0 ? qGreen(c) : qBlue(c));
            // Multiplying by 257 stretches 8 bits over the full 16: 0 stays 0, 128 becomes 32896
            // and 255 becomes 65535, the value in the table's last entry.
            samples[size_t(y) * kWidth + x] = quint16(channel * 257);
        }
    }
    out.append(raw);
    writeAll(fileOf("dng"), out);
}

// ---- the libraries' own ways to the box ----

QImage webpLibrary(const QByteArray& data, bool full) {
    WebPDecoderConfig config;
    WebPInitDecoderConfig(&config);
    require(WebPGetFeatures(reinterpret_cast<const uint8_t*>(data.constData()), size_t(data.size()),
                            &config.input) == VP8_STATUS_OK,
            "libwebp features");
    const QSize size(config.input.width, config.input.height);
    // The reduced size keeps the proportions and covers the box on both sides: 6000 x 4000 becomes
    // 379 x 253. toBox then only has to shrink the width.
    const QSize target = full ? size : size.scaled(kBox, Qt::KeepAspectRatioByExpanding);
    if (!full) {
        config.options.use_scaling = 1;
        config.options.scaled_width = target.width();
        config.options.scaled_height = target.height();
    }
    QImage image(target, QImage::Format_ARGB32_Premultiplied);
    config.output.colorspace = MODE_bgrA;
    // libwebp decodes straight into the QImage, so there is no copy and no library buffer to free.
    // The premultiplied colour mode matches the image's format, and the stride and size must be
    // those of this very image.
    config.output.is_external_memory = 1;
    config.output.u.RGBA.rgba = image.bits();
    config.output.u.RGBA.stride = int(image.bytesPerLine());
    config.output.u.RGBA.size = size_t(image.sizeInBytes());
    require(WebPDecode(reinterpret_cast<const uint8_t*>(data.constData()), size_t(data.size()), &config) ==
                VP8_STATUS_OK,
            "libwebp decode");
    return image;
}

void releaseHeif(void* image) {
    heif_image_release(static_cast<heif_image*>(image));
}

// The context reads data in place, so data must outlive it; it does, as the context is freed
// before returning. The returned QImage wraps libheif's plane without copying, and releaseHeif
// frees that plane when the last QImage sharing it goes. Freeing the image here would leave the
// result pointing at released memory.
QImage heifLibrary(const QByteArray& data) {
    heif_context* context = heif_context_alloc();
    require(
        heif_context_read_from_memory_without_copy(context, data.constData(), size_t(data.size()), nullptr)
                .code == heif_error_Ok,
        "libheif read");
    heif_image_handle* handle = nullptr;
    heif_context_get_primary_image_handle(context, &handle);
    heif_image* image = nullptr;
    require(
        heif_decode_image(handle, &image, heif_colorspace_RGB, heif_chroma_interleaved_RGB, nullptr).code ==
            heif_error_Ok,
        "libheif decode");
    int stride = 0;
    uint8_t* plane = heif_image_get_plane(image, heif_channel_interleaved, &stride);
    QImage out(plane, heif_image_get_width(image, heif_channel_interleaved),
               heif_image_get_height(image, heif_channel_interleaved), stride, QImage::Format_RGB888,
               &releaseHeif, image);
    heif_image_handle_release(handle);
    heif_context_free(context);
    return out;
}

QImage avifLibrary(const QByteArray& data) {
    avifDecoder* decoder = avifDecoderCreate();
    decoder->maxThreads = QThread::idealThreadCount();
    avifImage* image = avifImageCreateEmpty();
    require(avifDecoderReadMemory(decoder, image, reinterpret_cast<const uint8_t*>(data.constData()),
                                  size_t(data.size())) == AVIF_RESULT_OK,
            "libavif decode");
    QImage out(int(image->width), int(image->height), QImage::Format_RGB32);
    avifRGBImage rgb;
    avifRGBImageSetDefaults(&rgb, image);
    rgb.format = AVIF_RGB_FORMAT_BGRA;
    // The defaults take the depth from the file; forcing 8 keeps each pixel at the four bytes that
    // RGB32 provides, even for a deeper picture.
    rgb.depth = 8;
    rgb.pixels = out.bits();
    rgb.rowBytes = uint32_t(out.bytesPerLine());
    require(avifImageYUVToRGB(image, &rgb) == AVIF_RESULT_OK, "libavif convert");
    avifImageDestroy(image);
    avifDecoderDestroy(decoder);
    return out;
}

QImage jxlLibrary(const QByteArray& data) {
    JxlDecoder* decoder = JxlDecoderCreate(nullptr);
    void* runner = JxlThreadParallelRunnerCreate(nullptr, JxlThreadParallelRunnerDefaultNumWorkerThreads());
    JxlDecoderSetParallelRunner(decoder, JxlThreadParallelRunner, runner);
    JxlDecoderSubscribeEvents(decoder, JXL_DEC_BASIC_INFO | JXL_DEC_FULL_IMAGE);
    JxlDecoderSetInput(decoder, reinterpret_cast<const uint8_t*>(data.constData()), size_t(data.size()));
    JxlDecoderCloseInput(decoder);
    const JxlPixelFormat format{4, JXL_TYPE_UINT8, JXL_NATIVE_ENDIAN, 0};
    QImage out;
    // The decoder leads and the loop answers: the basic info arrives first and sizes the image,
    // then the decoder asks for a buffer, then reports the full frame, which ends the loop. Four
    // channels mean that rows need no padding. Any other status, such as a request for more input
    // after it was closed, is an error.
    for (bool done = false; !done;) {
        switch (JxlDecoderProcessInput(decoder)) {
        case JXL_DEC_BASIC_INFO: {
            JxlBasicInfo info;
            JxlDecoderGetBasicInfo(decoder, &info);
            out = QImage(int(info.xsize), int(info.ysize), QImage::Format_RGBX8888);
            break;
        }
        case JXL_DEC_NEED_IMAGE_OUT_BUFFER:
            JxlDecoderSetImageOutBuffer(decoder, &format, out.bits(), size_t(out.sizeInBytes()));
            break;
        case JXL_DEC_FULL_IMAGE:
        case JXL_DEC_SUCCESS:
            done = true;
            break;
        default:
            throw std::runtime_error("libjxl decode");
        }
    }
    JxlThreadParallelRunnerDestroy(runner);
    JxlDecoderDestroy(decoder);
    return out;
}

// libjpeg-turbo at the smallest DCT scale that still covers the box (or full size).
QImage jpegLibrary(const unsigned char* data, size_t size, bool full) {
    jpeg_decompress_struct cinfo;
    jpeg_error_mgr errors;
    cinfo.err = jpeg_std_error(&errors);
    jpeg_create_decompress(&cinfo);
    jpeg_mem_src(&cinfo, data, size);
    jpeg_read_header(&cinfo, TRUE);
    cinfo.out_color_space = JCS_EXT_BGRX;
    cinfo.scale_num = 1;
    cinfo.scale_denom = 1;
    // Tries the strongest reduction first. For 6000 x 4000, an eighth is 750 x 500 and covers the
    // box, so 8 is taken; a 1600 x 1200 preview would give 200 x 150 and fall back to a quarter,
    // 400 x 300. If none covers the box, the scale stays at 1. This must come after the header is
    // read, which sets the defaults, and before the start, which computes the output size.
    if (!full)
        for (int denom : {8, 4, 2})
            if (int(cinfo.image_width) / denom >= kBox.width() &&
                int(cinfo.image_height) / denom >= kBox.height()) {
                cinfo.scale_denom = unsigned(denom);
                break;
            }
    jpeg_start_decompress(&cinfo);
    QImage out(int(cinfo.output_width), int(cinfo.output_height), QImage::Format_RGB32);
    while (cinfo.output_scanline < cinfo.output_height) {
        JSAMPROW row = out.scanLine(int(cinfo.output_scanline));
        jpeg_read_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_decompress(&cinfo);
    jpeg_destroy_decompress(&cinfo);
    return out;
}

// Both modes decode the embedded JPEG preview, never the sensor data, so the full run for this
// format times a full-size JPEG decode. The thumbnail's memory belongs to raw, which therefore has
// to live until jpegLibrary returns.
QImage rawLibrary(const QByteArray& data, bool full) {
    const auto raw = std::make_unique<LibRaw>();
    require(raw->open_buffer(const_cast<char*>(data.constData()), size_t(data.size())) == LIBRAW_SUCCESS,
            "LibRaw open");
    require(raw->unpack_thumb() == LIBRAW_SUCCESS && raw->imgdata.thumbnail.tformat == LIBRAW_THUMBNAIL_JPEG,
            "LibRaw thumbnail");
    const auto& thumb = raw->imgdata.thumbnail;
    return jpegLibrary(reinterpret_cast<const unsigned char*>(thumb.thumb), thumb.tlength, full);
}

// ---- the benchmarks ----

struct Format {
    const char* name;
    const char* extension;
    // With full false, a decoder may return a smaller picture that still covers the box. The
    // entries that ignore the flag decode alike in both modes, so their Library and Full times
    // differ only by the scaling.
    QImage (*library)(const QByteArray& data, bool full);
};

QImage qtLibrary(const QByteArray& data, const char* format) {
    QBuffer buffer;
    buffer.setData(data);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, format);
    return reader.read();
}

// The benchmarks keep pointers to these entries, so the array must outlive main's registration
// loop; at namespace scope it does.
const Format kFormats[] = {
    {"PNG", "png", [](const QByteArray& data, bool) { return qtLibrary(data, "png"); }},
    {"TIFF", "tiff", [](const QByteArray& data, bool) { return qtLibrary(data, "tiff"); }},
    {"WebP", "webp", &webpLibrary},
    {"HEIF", "heic", [](const QByteArray& data, bool) { return heifLibrary(data); }},
    {"AVIF", "avif", [](const QByteArray& data, bool) { return avifLibrary(data); }},
    {"JPEG-XL", "jxl", [](const QByteArray& data, bool) { return jxlLibrary(data); }},
    {"RAW-DNG", "dng", &rawLibrary},
};

void ours(benchmark::State& state, const Format* format) {
    const QString path = fileOf(format->extension);
    quillo::pictures::LoadOptions options;
    options.atLeast = kBox;
    for (auto _ : state) {
        const QImage shown = toBox(quillo::pictures::loadPicture(path, options).image);
        benchmark::DoNotOptimize(shown.constBits());
    }
}

void library(benchmark::State& state, const Format* format) {
    const QString path = fileOf(format->extension);
    for (auto _ : state) {
        // The file is read inside the timed loop because loadPicture starts from a path too;
        // reading it beforehand would favour this side.
        const QImage shown = toBox(format->library(readAll(path), false));
        benchmark::DoNotOptimize(shown.constBits());
    }
}

void full(benchmark::State& state, const Format* format) {
    const QString path = fileOf(format->extension);
    for (auto _ : state) {
        // No scaling to the box here: this times the read and the decode alone.
        const QImage decoded = format->library(readAll(path), true);
        benchmark::DoNotOptimize(decoded.constBits());
    }
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    // Removes the pictures when it is destroyed, so it has to live until the benchmarks have run.
    QTemporaryDir folder;
    if (!folder.isValid())
        return 1;
    gFolder = folder.path();
    std::fprintf(stderr, "Encoding the 24-megapixel pictures...\n");
    const QImage photo = cameraLike();
    writeWithQt(photo, "png", -1);
    writeWithQt(photo, "tiff", 1); // LZW
    writeWebp(photo);
    writeHeif(photo);
    writeAvif(photo);
    writeJxl(photo);
    writeDng(photo);
    for (const Format& format : kFormats)
        std::fprintf(stderr, "  %-8s %6.1f MB\n", format.name,
                     double(QFile(fileOf(format.extension)).size()) / 1e6);

    for (const Format& format : kFormats) {
        // Wall-clock time is reported because some decoders work on several threads, whose effort
        // the main thread's CPU time would miss.
        benchmark::RegisterBenchmark((std::string("Ours/") + format.name).c_str(), ours, &format)
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime();
        benchmark::RegisterBenchmark((std::string("Library/") + format.name).c_str(), library, &format)
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime();
        benchmark::RegisterBenchmark((std::string("Full/") + format.name).c_str(), full, &format)
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime();
    }
    // Flags are parsed only now, after the encoding, so even a filtered run writes every picture
    // first.
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
