#include "pictures/jpegimage.h"

#include "pictures/decodememory.h"
#include "pictures/formatcommon.h"
#include "pictures/jpegmarkers.h"
#include "pictures/pictureloader.h"

#include <QtGlobal>

#include <algorithm>
#include <cerrno>
#include <csetjmp>
#include <cstddef>
#include <cstdio>
#include <cstring>

// jpeglib.h needs FILE and size_t declared before it.
#include <jerror.h>
#include <jpeglib.h>

namespace quillo::pictures {
namespace {

// libjpeg's own buffers (the whole-picture coefficient store of a progressive file) may not grow
// past this; a header claiming 65,000 x 65,000 would otherwise ask for gigabytes.
constexpr std::int64_t kMaxCoefficientBytes = std::int64_t(1) << 30;

// Everything one run of libjpeg needs and gives back. Plain data only: a longjmp out of libjpeg
// must not skip a destructor.
struct DecodeJob {
    // The stream in memory: a file held whole, or the DC scans of a progressive file.
    const unsigned char* memory = nullptr;
    std::size_t memorySize = 0;
    bool headerOnly = false;
    // May stop after the header to ask for the DC scans alone (see dcScansOnly).
    bool mayAskForDcScans = false;
    bool wantsDcScans = false;
    // By component identifier: the last coefficient (in zigzag order) the scaled decode reads.
    int lastCoefficient[256] = {};
    QSize atLeast; // empty: full size
    bool palette8 = false;
    bool grey = false;
    const std::atomic<bool>* cancel = nullptr;
    bool cancelled = false;
    // Gives the memory for the decoded rows (nullptr when it cannot): one byte a pixel for
    // palette8 and grey, else four.
    unsigned char* (*allocate)(void* context, int width, int height, const DecodeJob& job,
                               std::ptrdiff_t* stride) = nullptr;
    void* context = nullptr;
    // Reserves the decode's memory once the sizes are known (see DecodeMemory); the outcome is
    // kept for the caller to raise. Null: no budget.
    int (*reserve)(void* lease, std::int64_t bytes) = nullptr;
    void* lease = nullptr;
    int refusedMemory = 0; // a DecodeMemory::Outcome other than Reserved
    std::int64_t memoryAsked = 0;
    // The data ended before the picture did: what was read is shown, the rest left grey.
    bool cutOff = false;

    JpegHeader* header = nullptr;
    int width = 0;
    int height = 0;
    bool cmyk = false;
    int paletteSize = 0;
    int paletteComponents = 0;
    unsigned char palette[256][3] = {};
    char message[JMSG_LENGTH_MAX + 64] = {};
};

struct ErrorManager {
    jpeg_error_mgr pub;
    std::jmp_buf jump;
    DecodeJob* job;
};

// libjpeg's default error_exit ends the process; ours jumps back to runJpeg instead.
void failJpeg(j_common_ptr cinfo) {
    auto* err = reinterpret_cast<ErrorManager*>(cinfo->err);
    (*cinfo->err->format_message)(cinfo, err->job->message);
    std::longjmp(err->jump, 1);
}

// Warnings are dropped (libjpeg carries on over corrupt data), except data that ends before the
// picture does, whether at the end of the file (libjpeg then makes up an end marker) or at an end
// marker too early: the part that was read is shown, as viewers do, and the file is said to be
// cut off. A file that lacks only its end marker is fine, since the decoder never needs the
// missing bytes.
void noteJpeg(j_common_ptr cinfo, int level) {
    auto* err = reinterpret_cast<ErrorManager*>(cinfo->err);
    if (level < 0 && cinfo->err->msg_code == JWRN_HIT_MARKER &&
        reinterpret_cast<j_decompress_ptr>(cinfo)->unread_marker == JPEG_EOI)
        err->job->cutOff = true;
}

// An n x n inverse DCT reads the top left n x n coefficients; the last of them in zigzag order.
int lastZigzagOf(int n) {
    static constexpr unsigned char kZigzag[8][8] = {
        {0, 1, 5, 6, 14, 15, 27, 28},     {2, 4, 7, 13, 16, 26, 29, 42},    {3, 8, 12, 17, 25, 30, 41, 43},
        {9, 11, 18, 24, 31, 40, 44, 53},  {10, 19, 23, 32, 39, 45, 52, 54}, {20, 22, 33, 38, 46, 51, 55, 60},
        {21, 34, 37, 47, 50, 56, 59, 61}, {35, 36, 48, 49, 57, 58, 62, 63}};
    int last = 0;
    for (int r = 0; r < n && r < 8; ++r)
        for (int c = 0; c < n && c < 8; ++c)
            last = std::max(last, int(kZigzag[r][c]));
    return last;
}

void refuse(DecodeJob* job, const char* text) {
    std::snprintf(job->message, sizeof job->message, "%s", text);
}

// The one function that holds a setjmp (see DecodeJob). Returns false with job->message set.
bool runJpeg(DecodeJob* job) {
    jpeg_decompress_struct cinfo;
    ErrorManager err;
    cinfo.err = jpeg_std_error(&err.pub);
    err.pub.error_exit = failJpeg;
    err.pub.emit_message = noteJpeg;
    err.job = job;
    if (setjmp(err.jump)) {
        jpeg_destroy_decompress(&cinfo);
        return false;
    }
    jpeg_create_decompress(&cinfo);
    cinfo.mem->max_memory_to_use = kMaxCoefficientBytes;
    jpeg_mem_src(&cinfo, job->memory, static_cast<unsigned long>(job->memorySize));
    jpeg_read_header(&cinfo, TRUE);
    job->header->size = QSize(int(cinfo.image_width), int(cinfo.image_height));
    job->header->components = cinfo.num_components;
    job->header->progressive = cinfo.progressive_mode;
    if (job->headerOnly) {
        jpeg_destroy_decompress(&cinfo);
        return true;
    }

    job->cmyk = cinfo.jpeg_color_space == JCS_CMYK || cinfo.jpeg_color_space == JCS_YCCK;
    if (job->cmyk) {
        cinfo.out_color_space = JCS_CMYK;
    } else if (job->palette8) {
        cinfo.out_color_space = cinfo.num_components == 1 ? JCS_GRAYSCALE : JCS_RGB;
        cinfo.quantize_colors = TRUE;
        cinfo.desired_number_of_colors = 256;
    } else if (job->grey) {
        // From YCbCr libjpeg then skips the colour components' inverse DCT and upsampling.
        cinfo.out_color_space = JCS_GRAYSCALE;
    } else {
        // The byte order of QImage::Format_RGB32; the fourth byte comes out as 0xFF.
        cinfo.out_color_space = Q_BYTE_ORDER == Q_LITTLE_ENDIAN ? JCS_EXT_BGRA : JCS_EXT_ARGB;
    }
    job->palette8 = job->palette8 && !job->cmyk;
    // CMYK has no grey output of libjpeg's: decoded in colour, made grey afterwards.
    job->grey = job->grey && !job->cmyk;
    cinfo.scale_num = unsigned(jpegScaleEighths(job->header->size, job->atLeast));
    cinfo.scale_denom = 8;
    jpeg_calc_output_dimensions(&cinfo);
    if (cinfo.scale_num == 1 && cinfo.progressive_mode) {
        if (job->mayAskForDcScans) {
            job->wantsDcScans = true;
            for (int c = 0; c < cinfo.num_components; ++c)
                job->lastCoefficient[cinfo.comp_info[c].component_id & 0xFF] =
                    lastZigzagOf(cinfo.comp_info[c].DCT_scaled_size);
            jpeg_destroy_decompress(&cinfo);
            return true;
        }
        // Smoothing only guesses AC coefficients, which an eighth-scale decode never reads.
        cinfo.do_block_smoothing = FALSE;
    }
    if (std::int64_t(cinfo.output_width) * cinfo.output_height > kMaxPicturePixels) {
        std::snprintf(job->message, sizeof job->message,
                      "the picture is too large to show (%u x %u pixels, at most %d megapixels)",
                      cinfo.output_width, cinfo.output_height, int(kMaxPicturePixels / 1'000'000));
        jpeg_destroy_decompress(&cinfo);
        return false;
    }
    if (jpeg_has_multiple_scans(&cinfo)) {
        // Such files are held whole as coefficients (2 bytes each) before any row comes out.
        std::int64_t coefficients = 0;
        for (int c = 0; c < cinfo.num_components; ++c) {
            const jpeg_component_info& comp = cinfo.comp_info[c];
            const std::int64_t rows = (comp.height_in_blocks + comp.v_samp_factor - 1) / comp.v_samp_factor;
            coefficients += std::int64_t(comp.width_in_blocks) * rows * comp.v_samp_factor * DCTSIZE2;
        }
        if (coefficients * 2 > kMaxCoefficientBytes) {
            std::snprintf(job->message, sizeof job->message,
                          "the picture is too large to show (%u x %u pixels in a progressive file)",
                          cinfo.image_width, cinfo.image_height);
            jpeg_destroy_decompress(&cinfo);
            return false;
        }
    }

    if (job->reserve) {
        // The rows of the picture, and the coefficients a file of several scans holds whole.
        std::int64_t bytes =
            std::int64_t(cinfo.output_width) * cinfo.output_height * (job->palette8 || job->grey ? 1 : 4);
        if (jpeg_has_multiple_scans(&cinfo))
            for (int c = 0; c < cinfo.num_components; ++c)
                bytes += std::int64_t(cinfo.comp_info[c].width_in_blocks) *
                         cinfo.comp_info[c].height_in_blocks * DCTSIZE2 * 2;
        job->memoryAsked = bytes;
        job->refusedMemory = job->reserve(job->lease, bytes);
        if (job->refusedMemory != 0) {
            refuse(job, "the picture is too large to show within the memory budget");
            jpeg_destroy_decompress(&cinfo);
            return false;
        }
    }
    jpeg_start_decompress(&cinfo);
    job->width = int(cinfo.output_width);
    job->height = int(cinfo.output_height);
    std::ptrdiff_t stride = 0;
    unsigned char* base = job->allocate(job->context, job->width, job->height, *job, &stride);
    if (!base) {
        refuse(job, "not enough memory for the picture");
        jpeg_destroy_decompress(&cinfo);
        return false;
    }
    JSAMPROW rows[16];
    while (cinfo.output_scanline < cinfo.output_height) {
        if (job->cancel && job->cancel->load(std::memory_order_relaxed)) {
            job->cancelled = true;
            jpeg_destroy_decompress(&cinfo);
            return true;
        }
        const JDIMENSION first = cinfo.output_scanline;
        const JDIMENSION count = std::min<JDIMENSION>(16, cinfo.output_height - first);
        for (JDIMENSION i = 0; i < count; ++i)
            rows[i] = base + std::ptrdiff_t(first + i) * stride;
        jpeg_read_scanlines(&cinfo, rows, count);
    }
    if (job->palette8) {
        job->paletteSize = cinfo.actual_number_of_colors;
        job->paletteComponents = cinfo.out_color_components;
        for (int i = 0; i < job->paletteSize && i < 256; ++i)
            for (int c = 0; c < 3; ++c)
                job->palette[i][c] = cinfo.colormap[job->paletteComponents == 1 ? 0 : c][i];
    }
    jpeg_finish_decompress(&cinfo);
    jpeg_destroy_decompress(&cinfo);
    return true;
}

unsigned char* allocateImage(void* context, int width, int height, const DecodeJob& job,
                             std::ptrdiff_t* stride) {
    auto* image = static_cast<QImage*>(context);
    *image = QImage(width, height,
                    job.palette8 ? QImage::Format_Indexed8
                                 : (job.grey ? QImage::Format_Grayscale8 : QImage::Format_RGB32));
    if (image->isNull())
        return nullptr;
    *stride = image->bytesPerLine();
    return image->bits();
}

[[noreturn]] void raise(const QString& fileName, const DecodeJob& job) {
    if (DecodeMemory::Outcome(job.refusedMemory) == DecodeMemory::Outcome::Cancelled)
        throw DecodeCancelled{};
    throw PictureError(QStringLiteral("Cannot read the JPEG file \"%1\": %2")
                           .arg(fileName, QString::fromLocal8Bit(job.message)));
}

// Adobe writes CMYK inverted; the picture is decoded in place, four bytes a pixel either way.
void cmykToRgb(QImage& image) {
    for (int y = 0; y < image.height(); ++y) {
        uchar* p = image.scanLine(y);
        auto* out = reinterpret_cast<QRgb*>(p);
        for (int x = 0; x < image.width(); ++x, p += 4) {
            const int k = p[3];
            out[x] = qRgb(p[0] * k / 255, p[1] * k / 255, p[2] * k / 255);
        }
    }
}

// The brightness a JPEG stores as its Y, of a picture decoded in colour (Qt's own conversion to
// grey weighs the colours in linear light, which is not the file's Y).
QImage lumaOf(const QImage& rgb) {
    QImage grey(rgb.size(), QImage::Format_Grayscale8);
    if (grey.isNull())
        return {};
    for (int y = 0; y < rgb.height(); ++y) {
        const auto* in = reinterpret_cast<const QRgb*>(rgb.constScanLine(y));
        uchar* out = grey.scanLine(y);
        for (int x = 0; x < rgb.width(); ++x)
            out[x] = uchar((qRed(in[x]) * 77 + qGreen(in[x]) * 150 + qBlue(in[x]) * 29 + 128) >> 8);
    }
    return grey;
}

// At an eighth of the size each 8 x 8 block becomes one pixel, its DC coefficient alone; only
// subsampled colour components, scaled up by a larger inverse DCT instead of upsampling, read a
// few AC coefficients more (lastCoefficient). A progressive file sends the coefficients in bands
// of their own, the DC first and small; the AC scans of the brightness are most of the file and of
// the decoding time. This copies the file without the scans whose band starts after the last
// coefficient read, finding each scan's end by its next marker. Anything unexpected (not a
// progressive Huffman file, a cut or damaged structure) gives an empty result, and the file is
// then decoded whole, so that libjpeg reports what is wrong.
QByteArray dcScansOnly(QByteArrayView file, const int (&lastCoefficient)[256]) {
    QByteArray out;
    out.reserve(file.size() / 4);
    out.append("\xFF\xD8", 2);
    bool progressive = false;
    bool unexpected = false;
    const JpegWalk walk = walkJpegSegments(file, true, [&](const JpegSegment& segment) {
        const unsigned char marker = segment.marker;
        const bool frame =
            marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
        if (frame && marker != 0xC2) {
            unexpected = true;
            return false;
        }
        progressive = progressive || frame;
        if (marker != 0xDA) {
            out.append(file.sliced(segment.start, segment.headerEnd - segment.start));
            return true;
        }
        const auto* header = reinterpret_cast<const unsigned char*>(segment.payload.data());
        const qsizetype size = segment.payload.size();
        const qsizetype components = size > 0 ? header[0] : 0;
        const qsizetype selection = 1 + 2 * components;
        if (size < 1 || !progressive || selection >= size) {
            unexpected = true;
            return false;
        }
        bool needed = header[selection] == 0;
        for (qsizetype c = 0; c < components; ++c)
            needed = needed || header[selection] <= lastCoefficient[header[1 + 2 * c]];
        if (needed)
            out.append(file.sliced(segment.start, segment.end - segment.start));
        return true;
    });
    if (unexpected || walk.stop != JpegWalk::Stop::EndOfImage || !progressive)
        return {};
    out.append("\xFF\xD9", 2);
    return out;
}

} // namespace

int jpegScaleEighths(QSize full, QSize atLeast) {
    if (atLeast.isEmpty())
        return 8;
    for (int n = 1; n < 8; ++n) {
        // libjpeg rounds a scaled size up.
        const std::int64_t w = (std::int64_t(full.width()) * n + 7) / 8;
        const std::int64_t h = (std::int64_t(full.height()) * n + 7) / 8;
        if (w >= atLeast.width() && h >= atLeast.height())
            return n;
    }
    return 8;
}

JpegHeader readJpegHeader(const QString& fileName) {
    return readJpegHeader(fileName, readPictureFile(fileName));
}

JpegHeader readJpegHeader(const QString& fileName, QByteArrayView data) {
    JpegHeader header;
    DecodeJob job;
    job.memory = reinterpret_cast<const unsigned char*>(data.data());
    job.memorySize = std::size_t(data.size());
    job.headerOnly = true;
    job.header = &header;
    if (!runJpeg(&job))
        raise(fileName, job);
    return header;
}

namespace {

void prepare(DecodeJob& job, const JpegDecodeOptions& options, QImage* image, JpegHeader* read) {
    job.header = read;
    job.atLeast = options.atLeast;
    job.palette8 = options.colours == JpegColours::Palette8;
    job.grey = options.colours == JpegColours::Grey8;
    job.cancel = options.cancel;
    job.allocate = allocateImage;
    job.context = image;
    job.mayAskForDcScans = !options.everyScan;
    if (options.memory) {
        job.lease = options.memory;
        job.reserve = [](void* lease, std::int64_t bytes) {
            try {
                return int(static_cast<MemoryLease*>(lease)->reserve(bytes));
            } catch (...) {
                return int(DecodeMemory::Outcome::TooLarge);
            }
        };
    }
}

// Raises what the memory budget said, or the decode's own message.
[[noreturn]] void raiseRun(const QString& fileName, const DecodeJob& job, const JpegDecodeOptions& options) {
    switch (DecodeMemory::Outcome(job.refusedMemory)) {
    case DecodeMemory::Outcome::Busy:
        throw MemoryBusy{};
    case DecodeMemory::Outcome::TooLarge:
        throw PictureError(tooLargeForMemory(fileName, job.memoryAsked, options.memory->limit()));
    case DecodeMemory::Outcome::Cancelled:
    case DecodeMemory::Outcome::Reserved:
        break;
    }
    raise(fileName, job);
}

// The second run after the first asked for the DC scans alone: from a copy of the file without
// the other scans, or, when that copy cannot be made, from the whole file again.
bool runDcScans(DecodeJob& job, QByteArrayView whole, QByteArray& dcScans) {
    job.wantsDcScans = false;
    job.mayAskForDcScans = false;
    dcScans = dcScansOnly(whole, job.lastCoefficient);
    if (dcScans.isEmpty())
        return false;
    job.memory = reinterpret_cast<const unsigned char*>(dcScans.constData());
    job.memorySize = std::size_t(dcScans.size());
    return true;
}

QImage finish(const DecodeJob& job, const JpegDecodeOptions& options, QImage image, const JpegHeader& read,
              JpegHeader* header) {
    if (job.cancelled)
        return {};
    if (job.cmyk) {
        cmykToRgb(image);
        if (options.colours == JpegColours::Palette8)
            image = image.convertToFormat(QImage::Format_Indexed8);
        else if (options.colours == JpegColours::Grey8)
            image = lumaOf(image);
    } else if (job.palette8) {
        QList<QRgb> table(job.paletteSize);
        for (int i = 0; i < job.paletteSize; ++i)
            table[i] = qRgb(job.palette[i][0], job.palette[i][1], job.palette[i][2]);
        image.setColorTable(table);
    }
    if (header) {
        *header = read;
        header->cutOff = job.cutOff;
    }
    return image;
}

} // namespace

QImage decodeJpeg(const QString& fileName, const JpegDecodeOptions& options, JpegHeader* header) {
    return decodeJpegData(fileName, readPictureFile(fileName), options, header);
}

QImage decodeJpegData(const QString& fileName, QByteArrayView data, const JpegDecodeOptions& options,
                      JpegHeader* header) {
    QImage image;
    JpegHeader read;
    DecodeJob job;
    job.memory = reinterpret_cast<const unsigned char*>(data.data());
    job.memorySize = std::size_t(data.size());
    prepare(job, options, &image, &read);
    if (!runJpeg(&job))
        raiseRun(fileName, job, options);
    QByteArray dcScans;
    if (job.wantsDcScans) {
        runDcScans(job, data, dcScans);
        if (!runJpeg(&job))
            raiseRun(fileName, job, options);
    }
    return finish(job, options, std::move(image), read, header);
}

} // namespace quillo::pictures
