#include "platform/jpegimage.h"

#include <QFile>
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

namespace quillo::platform {
namespace {

// libjpeg's own buffers (the whole-picture coefficient store of a progressive file) may not grow
// past this; a header claiming 65,000 x 65,000 would otherwise ask for gigabytes.
constexpr std::int64_t kMaxCoefficientBytes = std::int64_t(1) << 30;

// Everything one run of libjpeg needs and gives back. Plain data only: a longjmp out of libjpeg
// must not skip a destructor.
struct DecodeJob {
    std::FILE* file = nullptr;
    bool headerOnly = false;
    QSize atLeast; // empty: full size
    bool palette8 = false;
    // Gives the memory for the decoded rows (nullptr when it cannot).
    unsigned char* (*allocate)(void* context, int width, int height, bool palette8,
                               std::ptrdiff_t* stride) = nullptr;
    void* context = nullptr;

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
// marker too early: that is a damaged file, not a grey lower half. A file that lacks only its
// end marker is fine, since the decoder never needs the missing bytes.
void noteJpeg(j_common_ptr cinfo, int level) {
    auto* err = reinterpret_cast<ErrorManager*>(cinfo->err);
    if (level < 0 && cinfo->err->msg_code == JWRN_HIT_MARKER &&
        reinterpret_cast<j_decompress_ptr>(cinfo)->unread_marker == JPEG_EOI) {
        std::snprintf(err->job->message, sizeof err->job->message, "%s",
                      "Premature end of JPEG file: the picture is incomplete");
        std::longjmp(err->jump, 1);
    }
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
    jpeg_stdio_src(&cinfo, job->file);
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
    } else {
        // The byte order of QImage::Format_RGB32; the fourth byte comes out as 0xFF.
        cinfo.out_color_space = Q_BYTE_ORDER == Q_LITTLE_ENDIAN ? JCS_EXT_BGRA : JCS_EXT_ARGB;
    }
    job->palette8 = job->palette8 && !job->cmyk;
    cinfo.scale_num = unsigned(jpegScaleEighths(job->header->size, job->atLeast));
    cinfo.scale_denom = 8;
    jpeg_calc_output_dimensions(&cinfo);
    if (std::int64_t(cinfo.output_width) * cinfo.output_height > kMaxPicturePixels) {
        refuse(job, "the picture is too large to show");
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
            refuse(job, "the picture is too large to show");
            jpeg_destroy_decompress(&cinfo);
            return false;
        }
    }

    jpeg_start_decompress(&cinfo);
    job->width = int(cinfo.output_width);
    job->height = int(cinfo.output_height);
    std::ptrdiff_t stride = 0;
    unsigned char* base = job->allocate(job->context, job->width, job->height, job->palette8, &stride);
    if (!base) {
        refuse(job, "not enough memory for the picture");
        jpeg_destroy_decompress(&cinfo);
        return false;
    }
    JSAMPROW rows[16];
    while (cinfo.output_scanline < cinfo.output_height) {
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

unsigned char* allocateImage(void* context, int width, int height, bool palette8, std::ptrdiff_t* stride) {
    auto* image = static_cast<QImage*>(context);
    *image = QImage(width, height, palette8 ? QImage::Format_Indexed8 : QImage::Format_RGB32);
    if (image->isNull())
        return nullptr;
    *stride = image->bytesPerLine();
    return image->bits();
}

class InputFile {
public:
    explicit InputFile(const QString& fileName) {
        FFile = std::fopen(QFile::encodeName(fileName).constData(), "rb");
        if (!FFile)
            throw PictureError(QStringLiteral("Cannot open the picture file \"%1\": %2")
                                   .arg(fileName, QString::fromLocal8Bit(std::strerror(errno))));
    }
    ~InputFile() { std::fclose(FFile); }
    InputFile(const InputFile&) = delete;
    InputFile& operator=(const InputFile&) = delete;
    std::FILE* get() const { return FFile; }

private:
    std::FILE* FFile = nullptr;
};

[[noreturn]] void raise(const QString& fileName, const DecodeJob& job) {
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
    InputFile file(fileName);
    JpegHeader header;
    DecodeJob job;
    job.file = file.get();
    job.headerOnly = true;
    job.header = &header;
    if (!runJpeg(&job))
        raise(fileName, job);
    return header;
}

QImage decodeJpeg(const QString& fileName, const JpegDecodeOptions& options, JpegHeader* header) {
    InputFile file(fileName);
    QImage image;
    JpegHeader read;
    DecodeJob job;
    job.file = file.get();
    job.header = &read;
    job.atLeast = options.atLeast;
    job.palette8 = options.colours == JpegColours::Palette8;
    job.allocate = allocateImage;
    job.context = &image;
    if (!runJpeg(&job))
        raise(fileName, job);
    if (job.cmyk) {
        cmykToRgb(image);
        if (options.colours == JpegColours::Palette8)
            image = image.convertToFormat(QImage::Format_Indexed8);
    } else if (job.palette8) {
        QList<QRgb> table(job.paletteSize);
        for (int i = 0; i < job.paletteSize; ++i)
            table[i] = qRgb(job.palette[i][0], job.palette[i][1], job.palette[i][2]);
        image.setColorTable(table);
    }
    if (header)
        *header = read;
    return image;
}

} // namespace quillo::platform
