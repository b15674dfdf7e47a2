/*
 * Decodes PNG data from memory with libpng into 32-bit pictures, shrinking them while reading when
 * a smaller size is enough. decodePngNow fills a PngJob with the input and callbacks, and runPng
 * drives libpng, calling back once the header is known and again for output memory. Objects with
 * destructors live in a Context outside runPng, because libpng reports errors by longjmp. Plain
 * files are averaged block by block as rows arrive; interlaced ones are read whole and scaled
 * afterwards.
 */
#include "pictures/format_png.h"

#include "pictures/exif.h"
#include "pictures/formatcommon.h"

#include <QImage>
#include <QtEndian>

#include <png.h>

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <exception>
#include <vector>

namespace quillo::pictures {
namespace {

const QString kKind = QStringLiteral("PNG");

// The orientation in a PNG's eXIf chunk, which must come before the picture data; 1 without one.
// Walking the chunk headers only reads lengths and names; a damaged list simply ends the walk.
int pngOrientation(QByteArrayView data) {
    qsizetype at = 8; // the signature
    while (at + 8 <= data.size()) {
        const quint32 length = qFromBigEndian<quint32>(data.data() + at);
        const QByteArrayView type = data.sliced(at + 4, 4);
        // The loop condition keeps the subtraction from going below zero. A length running past
        // the end of the data stops the walk before sliced is called with it.
        if (length > quint32(data.size() - at - 8))
            return 1;
        if (type == "eXIf")
            return exifOrientation(data.sliced(at + 8, length));
        if (type == "IDAT" || type == "IEND")
            return 1;
        // Length, type and checksum take 4 bytes each around the data: a header chunk at 8 with 13
        // data bytes puts the next chunk at 33.
        at += 12 + qsizetype(length);
    }
    return 1;
}

// Everything one run of libpng needs and gives back. Plain data only: a longjmp out of libpng
// must not skip a destructor.
struct PngJob {
    const unsigned char* data = nullptr;
    std::size_t size = 0;
    std::size_t at = 0;
    QSize atLeast;
    const std::atomic<bool>* cancel = nullptr;

    // After the header: the full size, and what the caller says to it (false: stop here).
    bool (*header)(void* context, PngJob* job) = nullptr;
    // The output picture's rows (ARGB32 or RGB32, 4 bytes a pixel).
    unsigned char* (*allocate)(void* context, int width, int height, bool alpha,
                               std::ptrdiff_t* stride) = nullptr;
    // Scratch memory of at least this many bytes, owned by the caller.
    unsigned char* (*scratch)(void* context, std::size_t bytes) = nullptr;
    void* context = nullptr;

    int width = 0;
    int height = 0;
    bool interlaced = false;
    bool alpha = false;
    // Set by the header callback: each output pixel averages a square of this many pixels a side,
    // and 1 means full size.
    int reduction = 1;
    // Tells a cancelled run from a finished one, since runPng returns true for both.
    bool cancelled = false;
    char message[256] = {};
};

struct PngErrors {
    std::jmp_buf jump;
    PngJob* job;
};

// libpng requires that its error handler does not return. The text is copied into the job first,
// cut to 255 characters if longer, because the job outlives the jump.
void failPng(png_structp png, png_const_charp message) {
    auto* errors = static_cast<PngErrors*>(png_get_error_ptr(png));
    std::snprintf(errors->job->message, sizeof errors->job->message, "%s", message);
    std::longjmp(errors->jump, 1);
}

// Warnings are dropped, so flaws that libpng can read past do not fail the picture.
void warnPng(png_structp, png_const_charp) {}

void readPng(png_structp png, png_bytep out, png_size_t count) {
    auto* job = static_cast<PngJob*>(png_get_io_ptr(png));
    // at never passes size, so the subtraction cannot wrap, whereas at + count could. png_error
    // does not return, so the copy below is reached only with enough bytes left.
    if (count > job->size - job->at)
        png_error(png, "the file ends early");
    std::memcpy(out, job->data + job->at, count);
    job->at += count;
}

bool cancelledNow(PngJob* job) {
    if (job->cancel && job->cancel->load(std::memory_order_relaxed))
        job->cancelled = true;
    return job->cancelled;
}

// Adds one row of 4-byte pixels into the sums of its block row.
void addRow(const unsigned char* row, int width, int reduction, std::uint32_t* sums) {
    for (int x = 0; x < width; ++x) {
        // With a reduction of 3, pixel 7 goes to block 2. A block holds at most 64 x 64 pixels, so
        // a sum stays at or below 1044480 and fits 32 bits.
        std::uint32_t* sum = sums + std::size_t(x / reduction) * 4;
        const unsigned char* p = row + std::size_t(x) * 4;
        sum[0] += p[0];
        sum[1] += p[1];
        sum[2] += p[2];
        sum[3] += p[3];
    }
}

// Turns the sums of one block row into rounded averages and clears them for the next. Blocks at
// the right edge may be narrower: a width of 10 reduced by 4 leaves 2 columns for the third block,
// so with 4 rows its sums are divided by 8.
void writeBlockRow(std::uint32_t* sums, int fullWidth, int rowsInBlock, int reduction, unsigned char* out,
                   int outWidth) {
    for (int x = 0; x < outWidth; ++x) {
        const int columns = std::min(reduction, fullWidth - x * reduction);
        const std::uint32_t count = std::uint32_t(columns * rowsInBlock);
        std::uint32_t* sum = sums + std::size_t(x) * 4;
        for (int c = 0; c < 4; ++c) {
            out[std::size_t(x) * 4 + c] = static_cast<unsigned char>((sum[c] + count / 2) / count);
            sum[c] = 0;
        }
    }
}

// The one function that holds a setjmp (see PngJob). Returns false with job->message set.
bool runPng(PngJob* job) {
    PngErrors errors;
    errors.job = job;
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &errors, failPng, warnPng);
    if (!png) {
        std::snprintf(job->message, sizeof job->message, "%s", "not enough memory to decode it");
        return false;
    }
    png_infop info = png_create_info_struct(png);
    // An error raised by libpng below lands here. png and info are set before setjmp and stay
    // unchanged until they are destroyed; a local altered after setjmp would have no defined value
    // after the jump.
    if (setjmp(errors.jump)) {
        png_destroy_read_struct(&png, &info, nullptr);
        return false;
    }
    // Tested after setjmp because png_error needs a valid place to jump to.
    if (!info)
        png_error(png, "not enough memory to decode it");
    png_set_read_fn(png, job, readPng);
    // The program's own pixel limit is checked by the caller; libpng's must not stop it first.
    png_set_user_limits(png, 0x7fffffff, 0x7fffffff);
    png_read_info(png, info);
    job->width = int(png_get_image_width(png, info));
    job->height = int(png_get_image_height(png, info));
    job->interlaced = png_get_interlace_type(png, info) != PNG_INTERLACE_NONE;
    const int colourType = png_get_color_type(png, info);
    // A tRNS chunk counts as alpha: png_set_expand below turns it into a full alpha channel.
    job->alpha = (colourType & PNG_COLOR_MASK_ALPHA) != 0 || png_get_valid(png, info, PNG_INFO_tRNS) != 0;
    // Stopping here returns true without a message; the caller finds the reason in
    // Context::refusal.
    if (!job->header(job->context, job)) {
        png_destroy_read_struct(&png, &info, nullptr);
        return true;
    }

    // Every kind of PNG to 8-bit BGRA or BGRX, the byte order of QImage's 32-bit formats.
    png_set_expand(png);
    png_set_scale_16(png);
    png_set_gray_to_rgb(png);
    if (Q_BYTE_ORDER == Q_LITTLE_ENDIAN)
        png_set_bgr(png);
    // Opaque pictures get a fourth byte of 0xFF, so rows have 4 bytes a pixel with or without
    // alpha.
    if (!job->alpha)
        png_set_filler(png, 0xFF, Q_BYTE_ORDER == Q_LITTLE_ENDIAN ? PNG_FILLER_AFTER : PNG_FILLER_BEFORE);
    else if (Q_BYTE_ORDER != Q_LITTLE_ENDIAN)
        png_set_swap_alpha(png);
    // Gives 7 for an interlaced file and 1 otherwise. It has to come before png_read_update_info,
    // which settles the row layout.
    const int passes = png_set_interlace_handling(png);
    png_read_update_info(png, info);
    // Rows are written into memory sized for 4 bytes a pixel, so any other length would overrun or
    // misplace them.
    if (png_get_rowbytes(png, info) != std::size_t(job->width) * 4)
        png_error(png, "the picture's layout does not match its header");

    const int reduction = job->interlaced ? 1 : job->reduction;
    // Rounded up so that a partial block at the edge gets its own pixel: 10 reduced by 4 gives 3.
    // onHeader computes its reservation the same way.
    const int outWidth = (job->width + reduction - 1) / reduction;
    const int outHeight = (job->height + reduction - 1) / reduction;
    std::ptrdiff_t stride = 0;
    unsigned char* base = job->allocate(job->context, outWidth, outHeight, job->alpha, &stride);
    if (!base)
        png_error(png, "not enough memory for the picture");
    if (reduction == 1) {
        // Each pass goes over the same output rows again, as libpng merges the new pixels into
        // those of earlier passes. This is why an interlaced picture needs its full size in
        // memory.
        for (int pass = 0; pass < passes; ++pass)
            for (int y = 0; y < job->height; ++y) {
                // The flag is looked at every 64 rows. libpng's structures must be freed here, as
                // this return bypasses the handler above.
                if ((y & 63) == 0 && cancelledNow(job)) {
                    png_destroy_read_struct(&png, &info, nullptr);
                    return true;
                }
                png_read_row(png, base + std::ptrdiff_t(y) * stride, nullptr);
            }
    } else {
        const std::size_t rowBytes = std::size_t(job->width) * 4;
        // One allocation holds the full-width row followed by four 32-bit sums for each output
        // pixel. The row's length is a multiple of 4, which keeps the sums aligned.
        unsigned char* row = job->scratch(job->context, rowBytes + std::size_t(outWidth) * 16);
        if (!row)
            png_error(png, "not enough memory for the picture");
        auto* sums = reinterpret_cast<std::uint32_t*>(row + rowBytes);
        std::memset(sums, 0, std::size_t(outWidth) * 16);
        int inBlock = 0;
        for (int y = 0; y < job->height; ++y) {
            if ((y & 63) == 0 && cancelledNow(job)) {
                png_destroy_read_struct(&png, &info, nullptr);
                return true;
            }
            png_read_row(png, row, nullptr);
            addRow(row, job->width, reduction, sums);
            // A height of 10 reduced by 4 writes out at y = 3, 7 and 9, into rows 0, 1 and 2; the
            // last block has 2 rows, and inBlock carries that count to the average.
            if (++inBlock == reduction || y == job->height - 1) {
                writeBlockRow(sums, job->width, inBlock, reduction,
                              base + std::ptrdiff_t(y / reduction) * stride, outWidth);
                inBlock = 0;
            }
        }
    }
    // Reads on to the end of the file, so an error after the last row still fails the run.
    png_read_end(png, nullptr);
    png_destroy_read_struct(&png, &info, nullptr);
    return true;
}

// Holds what the callbacks create. It belongs to decodePngNow, so a longjmp within runPng skips
// none of its destructors.
struct Context {
    QString path;
    const DecodeOptions* options = nullptr;
    QImage image;
    std::vector<unsigned char> scratch;
    std::exception_ptr refusal; // raised by the header's check, raised again outside libpng
};

// Throws when the picture is over the pixel limit, so it is called through the catching lambda in
// decodePngNow.
bool onHeader(void* context, PngJob* job) {
    auto* c = static_cast<Context*>(context);
    checkPixelLimit(kKind, c->path, QSize(job->width, job->height));
    job->reduction = job->interlaced ? 1 : pngReduction(QSize(job->width, job->height), job->atLeast);
    const QSize out((job->width + job->reduction - 1) / job->reduction,
                    (job->height + job->reduction - 1) / job->reduction);
    // The output, and a row and the block sums when reducing; an interlaced file is read whole
    // and then scaled.
    std::int64_t bytes = rgbBytes(out) + std::int64_t(job->width) * 24;
    // The full picture and its scaled copy exist side by side for a while, so both are counted.
    if (job->interlaced && !job->atLeast.isEmpty())
        bytes +=
            rgbBytes(QSize(job->width, job->height).scaled(job->atLeast, Qt::KeepAspectRatioByExpanding));
    reserveMemory(*c->options, c->path, bytes);
    return true;
}

unsigned char* allocateImage(void* context, int width, int height, bool alpha, std::ptrdiff_t* stride) {
    auto* c = static_cast<Context*>(context);
    c->image = QImage(width, height, alpha ? QImage::Format_ARGB32 : QImage::Format_RGB32);
    if (c->image.isNull())
        return nullptr;
    *stride = c->image.bytesPerLine();
    return c->image.bits();
}

unsigned char* allocateScratch(void* context, std::size_t bytes) {
    auto* c = static_cast<Context*>(context);
    try {
        c->scratch.resize(bytes);
    } catch (const std::bad_alloc&) {
        // An exception leaving here would pass through runPng and skip png_destroy_read_struct;
        // null makes runPng fail through its own handler.
        return nullptr;
    }
    return c->scratch.data();
}

} // namespace

// Finds the largest divisor up to 64 whose rounded-up result still covers atLeast on both sides.
// For 1000x800 and atLeast 300x200, 3 gives 334x267 while 4 gives a width of 250, so the answer is
// 3. Larger divisors cannot give larger sides, so the first miss ends the search.
int pngReduction(QSize full, QSize atLeast) {
    if (atLeast.isEmpty())
        return 1;
    int reduction = 1;
    for (int n = 2; n <= 64; ++n) {
        const int w = (full.width() + n - 1) / n;
        const int h = (full.height() + n - 1) / n;
        if (w < atLeast.width() || h < atLeast.height())
            break;
        reduction = n;
    }
    return reduction;
}

static Decoded decodePngNow(const QString& path, QByteArrayView data, const DecodeOptions& options) {
    throwIfCancelled(options);
    Context context;
    context.path = path;
    context.options = &options;
    PngJob job;
    job.data = reinterpret_cast<const unsigned char*>(data.data());
    job.size = std::size_t(data.size());
    job.atLeast = options.atLeast;
    job.cancel = options.cancel;
    // Raising from the header's check would skip libpng's clean-up: it is kept and raised here.
    job.header = [](void* c, PngJob* j) {
        try {
            return onHeader(c, j);
        } catch (...) {
            static_cast<Context*>(c)->refusal = std::current_exception();
            return false;
        }
    };
    job.allocate = allocateImage;
    job.scratch = allocateScratch;
    job.context = &context;
    // The length is tested first because png_sig_cmp reads 8 bytes.
    if (data.size() < 8 || png_sig_cmp(reinterpret_cast<png_const_bytep>(data.data()), 0, 8) != 0)
        throwPictureError(kKind, path, QStringLiteral("the file is no PNG file"));
    const bool ran = runPng(&job);
    // Comes before the test of ran, since a refused header makes runPng return true with no
    // picture.
    if (context.refusal)
        std::rethrow_exception(context.refusal);
    if (!ran)
        throwPictureError(kKind, path, QString::fromLocal8Bit(job.message));
    throwIfCancelled(options);
    if (job.cancelled)
        return {};
    Decoded out;
    // The size in the file, even when the image below is reduced.
    out.fullSize = QSize(job.width, job.height);
    out.orientation = pngOrientation(data);
    out.image = std::move(context.image);
    if (job.interlaced && !options.atLeast.isEmpty()) {
        // Keeps the proportions while covering atLeast: 1000x800 for 300x200 becomes 300x240. The
        // test below scales only when both sides shrink, so the picture is not enlarged.
        const QSize target = out.fullSize.scaled(options.atLeast, Qt::KeepAspectRatioByExpanding);
        if (target.width() < out.fullSize.width() && target.height() < out.fullSize.height())
            out.image = out.image.scaled(target, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    }
    return out;
}

Decoded decodePng(const QString& path, QByteArrayView data, const DecodeOptions& options) {
    return unlessCancelled([&] { return decodePngNow(path, data, options); });
}

} // namespace quillo::pictures
