/*
 * Turns a picture file, or its bytes in memory, into an upright image with its natural size. A
 * full load reads the whole file, detects its kind and passes the bytes to the JPEG path or to the
 * decoder of that kind; both fill a Decoded, which upright() turns into the LoadedPicture. The
 * preview path instead reads the head of a JPEG and then the bytes of one embedded preview,
 * through a source that is either an open file or a memory block. Cancelling is no error: a full
 * load then gives a null image, the preview path nothing.
 */
#include "pictures/pictureloader.h"

#include "anigif/giffile.h"
#include "pictures/decodememory.h"
#include "pictures/decoders.h"
#include "pictures/exif.h"
#include "pictures/formatcommon.h"
#include "pictures/jpegimage.h"
#include "pictures/jpegmarkers.h"
#include "pictures/orientation.h"

#include <QElapsedTimer>
#include <QFile>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <new>

#include <sys/stat.h>

// The threshold is Info, so the debug line in loadPicture stays silent until a logging rule turns
// the category on.
Q_LOGGING_CATEGORY(lcLoader, "quillo.loader", QtInfoMsg)

namespace quillo::pictures {
namespace {

// Relaxed order is enough because the flag publishes no other data; a late sight of it only delays
// the stop. A null flag means the load cannot be cancelled.
bool cancelled(const LoadOptions& options) {
    return options.cancel && options.cancel->load(std::memory_order_relaxed);
}

QString systemReason(int error) {
    return QString::fromLocal8Bit(std::strerror(error));
}

// One decimal, in GiB from 2^30 bytes up: 1536 MiB reads "1.5 GiB", 512 KiB reads "0.5 MiB", and a
// file of a few KiB reads "0.0 MiB".
QString sizeText(std::int64_t bytes) {
    if (bytes >= std::int64_t(1) << 30)
        return QStringLiteral("%1 GiB").arg(double(bytes) / double(std::int64_t(1) << 30), 0, 'f', 1);
    return QStringLiteral("%1 MiB").arg(double(bytes) / double(1 << 20), 0, 'f', 1);
}

const char* whatIsIt(mode_t mode) {
    if (S_ISFIFO(mode))
        return "a FIFO (named pipe)";
    return gif::PictureFileReader::kindOf(mode);
}

PictureError notAPictureFile(const QString& path, mode_t mode) {
    // Both values go into one arg() call, which replaces them in a single pass, so a path that
    // itself contains "%2" is left as it is.
    return PictureError(QStringLiteral("Cannot read the picture file \"%1\": it is %2, not a picture file")
                            .arg(path, QLatin1String(whatIsIt(mode))));
}

// A picture file opened for reading the one safe way (gif::PictureFileReader), its failures
// raised as PictureError.
class PictureFile {
public:
    // Every failure of the reader throws here, so a PictureFile that exists has been opened as a
    // regular file and its methods need not check again.
    explicit PictureFile(const QString& path) : FReader(path) {
        switch (FReader.failure()) {
        case gif::PictureFileReader::Failure::None:
            return;
        case gif::PictureFileReader::Failure::NotRegular:
            throw notAPictureFile(path, FReader.mode());
        case gif::PictureFileReader::Failure::Open:
            throw PictureError(QStringLiteral("Cannot open the picture file \"%1\": %2")
                                   .arg(path, systemReason(FReader.errorNumber())));
        // These two leave the switch for the shared message below it; the cases above return or
        // throw.
        case gif::PictureFileReader::Failure::Stat:
        case gif::PictureFileReader::Failure::Read:
            break;
        }
        throw PictureError(QStringLiteral("Cannot read the picture file \"%1\": %2")
                               .arg(path, systemReason(FReader.errorNumber())));
    }

    std::int64_t size() const { return FReader.size(); }

    // Reads up to count bytes at offset into out (resized to what was read). Errors raise.
    void readAt(const QString& path, std::int64_t offset, std::int64_t count, QByteArray& out) const {
        bool read = false;
        // count can be as large as the whole file, so the buffer itself may fail to allocate. It
        // is caught here, where path and size are still known for the message.
        try {
            read = FReader.readAt(offset, count, out);
        } catch (const std::bad_alloc&) {
            throw PictureError(QStringLiteral("Cannot read the picture file \"%1\": not enough memory for %2")
                                   .arg(path, sizeText(count)));
        }
        if (!read)
            throw PictureError(QStringLiteral("Cannot read the picture file \"%1\": %2")
                                   .arg(path, systemReason(FReader.errorNumber())));
    }

private:
    // Mutable so that readAt can be const: embeddedPreview takes its source by const reference.
    mutable gif::PictureFileReader FReader;
};

[[noreturn]] void cannotShow(const QString& path, Kind kind) {
    if (kind == Kind::Unknown)
        throw PictureError(
            QStringLiteral("Cannot show \"%1\": it is not a picture file this program knows").arg(path));
    throw PictureError(
        QStringLiteral("Cannot show \"%1\": this program cannot show %2 files").arg(path, kindName(kind)));
}

// A stored picture that covers the upright target whichever way the file turns it: for decoders
// that learn the orientation only while decoding.
QSize coverEitherWay(QSize atLeast) {
    if (atLeast.isEmpty())
        return atLeast;
    // For a target of 800x600 this asks for 800x800, which still covers 800x600 after a quarter
    // turn. An empty size means full size and must stay empty.
    const int side = std::max(atLeast.width(), atLeast.height());
    return QSize(side, side);
}

// options.atLeast speaks of the upright picture but the decoder works on stored pixels, so the
// size is turned first: with a quarter turn, 800x600 upright is asked for as 600x800. The memory
// lease is not set here; decodeJpegFile adds it, previews go without.
JpegDecodeOptions jpegOptions(const LoadOptions& options, int orientation) {
    JpegDecodeOptions jpeg;
    jpeg.atLeast = orientedSize(options.atLeast, orientation);
    jpeg.colours = options.palette8 ? JpegColours::Palette8 : JpegColours::True24;
    jpeg.cancel = options.cancel;
    return jpeg;
}

const QString kCutOff = QStringLiteral("the file is cut off");

Decoded decodeJpegFile(const QString& path, QByteArrayView data, const LoadOptions& options,
                       MemoryLease* memory) {
    const JpegSegments segments = scanJpegSegments(data);
    Decoded decoded;
    // The orientation has to be known before decoding, since jpegOptions turns the wanted size by
    // it.
    decoded.orientation = readExif(segments.exif, false).orientation;
    JpegHeader header;
    JpegDecodeOptions jpeg = jpegOptions(options, decoded.orientation);
    jpeg.memory = memory;
    decoded.image = decodeJpegData(path, data, jpeg, &header);
    decoded.fullSize = header.size;
    if (header.cutOff)
        decoded.warning = kCutOff;
    return decoded;
}

// Image and natural size are turned by the same normalised orientation, so they agree with each
// other and with the value reported. A 4000x3000 file with a quarter turn gets a natural size of
// 3000x4000, even when the image was decoded smaller.
LoadedPicture upright(Decoded decoded, Kind kind) {
    LoadedPicture picture;
    picture.orientation = normalOrientation(decoded.orientation);
    picture.image = orientImage(decoded.image, picture.orientation);
    picture.naturalSize = orientedSize(decoded.fullSize, picture.orientation);
    picture.kind = kind;
    picture.warning = decoded.warning;
    return picture;
}

// The largest of the previews an MPF index lists, when it lies wholly inside the file.
std::optional<MpfImage> largestMpfPreview(const JpegSegments& segments, std::int64_t fileSize) {
    std::optional<MpfImage> best;
    for (const MpfImage& image : mpfImages(segments.mpf)) {
        // The low 24 bits of an MPF attribute hold the image type; the bits above are flags and
        // format and would spoil the comparison.
        const std::uint32_t type = image.attribute & 0xFFFFFF;
        if (type != kMpfLargeThumbnailVga && type != kMpfLargeThumbnailFullHd)
            continue;
        // Offset 0 is how MPF marks the file's main picture, and fewer than 4 bytes cannot hold
        // even the start and end markers. The cast makes the sum 64-bit, so large offsets cannot
        // wrap: index base 1000, offset 5000000 and size 400000 need a file of at least 5401000
        // bytes.
        if (image.offset == 0 || image.size < 4 ||
            segments.mpfOffset + std::int64_t(image.offset) + image.size > fileSize)
            continue;
        if (!best || image.size > best->size)
            best = image;
    }
    return best;
}

// Decodes an embedded preview; nothing when it is damaged (the file itself may still be fine).
std::optional<QImage> decodePreview(const QString& path, QByteArrayView jpeg,
                                    const JpegDecodeOptions& options) {
    try {
        JpegHeader header;
        // A null image from a cancelled decode is returned as an image, not as nothing, so that
        // embeddedPreview does not go on to try the thumbnail.
        QImage image = decodeJpegData(path, jpeg, options, &header);
        // A preview cut off is no stand-in for the picture.
        if ((image.isNull() && !(options.cancel && options.cancel->load())) || header.cutOff)
            return std::nullopt;
        return image;
    } catch (const PictureError&) {
        return std::nullopt;
    }
}

// The start of a JPEG holds every segment before its first scan; the EXIF block is at most 64 KiB.
constexpr std::int64_t kHeadBytes = 128 * 1024;
constexpr std::int64_t kMaxHeadBytes = 4 * 1024 * 1024;
// The preview's size comes from the file's own index; this bounds the buffer it can ask for.
constexpr std::uint32_t kMaxPreviewBytes = 32 * 1024 * 1024;

// A file held in memory, read as PictureFile reads a file.
struct MemorySource {
    // Only a view: the caller's bytes must outlive the source.
    QByteArrayView data;
    std::int64_t size() const { return data.size(); }
    void readAt(const QString&, std::int64_t offset, std::int64_t count, QByteArray& out) const {
        // The offset is checked first, so the remaining length is positive and the slice stays in
        // range. Of 100 bytes, offset 90 and count 20 give the last 10; offset 100 gives an empty
        // array.
        out = offset >= data.size()
                  ? QByteArray()
                  : data.sliced(qsizetype(offset))
                        .first(qsizetype(std::min<std::int64_t>(count, data.size() - offset)))
                        .toByteArray();
    }
};

// Reads only the start of the file and the preview's own bytes from source (a PictureFile or a
// MemorySource).
template <typename Source>
std::optional<LoadedPicture> embeddedPreview(const QString& path, const Source& file,
                                             const LoadOptions& options) {
    QByteArray head;
    file.readAt(path, 0, std::min(file.size(), kHeadBytes), head);
    if (detectKind(head.first(std::min<qsizetype>(head.size(), kKindHeadBytes)), path) != Kind::Jpeg ||
        !head.startsWith("\xFF\xD8"))
        return std::nullopt;
    JpegSegments segments = scanJpegSegments(head);
    // A second read happens only when it can help: the scan ran out of bytes, says how many it
    // wants, and the file has more. With 131072 bytes read and 300000 wanted, up to 4 MiB are read
    // from the start; when more than 4 MiB are wanted, the segments already found have to do.
    if (!segments.reachedScan && segments.wantsBytes > head.size() && segments.wantsBytes <= kMaxHeadBytes &&
        file.size() > head.size()) {
        file.readAt(path, 0, std::min(file.size(), kMaxHeadBytes), head);
        segments = scanJpegSegments(head);
    }
    // Without the frame size the natural size of the full picture is unknown, and a preview could
    // not stand in for it.
    if (segments.frameSize.isEmpty() || cancelled(options))
        return std::nullopt;
    const ExifFacts exif = readExif(segments.exif, true);
    const JpegDecodeOptions jpeg = jpegOptions(options, exif.orientation);

    // The EXIF thumbnail is already in memory: take it when it covers the target, else the
    // larger MPF preview, else the thumbnail anyway.
    std::optional<QImage> image;
    bool thumbnailCovers = false;
    if (!exif.thumbnail.isEmpty()) {
        // A thumbnail whose header cannot be read just counts as too small.
        try {
            const QSize size = readJpegHeader(path, exif.thumbnail).size;
            // An empty target asks for full size, which no thumbnail covers, so the MPF preview is
            // tried first. A 160x120 thumbnail covers 150x100 but not 320x240.
            thumbnailCovers = !jpeg.atLeast.isEmpty() && size.width() >= jpeg.atLeast.width() &&
                              size.height() >= jpeg.atLeast.height();
        } catch (const PictureError&) {
        }
    }
    if (!thumbnailCovers) {
        if (const std::optional<MpfImage> preview = largestMpfPreview(segments, file.size());
            preview && preview->size <= kMaxPreviewBytes) {
            QByteArray bytes;
            // MPF offsets count from segments.mpfOffset, not from the start of the file.
            file.readAt(path, segments.mpfOffset + preview->offset, preview->size, bytes);
            if (bytes.startsWith("\xFF\xD8"))
                image = decodePreview(path, bytes, jpeg);
        }
    }
    if (!image && !exif.thumbnail.isEmpty())
        image = decodePreview(path, exif.thumbnail, jpeg);
    if (!image || image->isNull())
        return std::nullopt;
    Decoded decoded;
    decoded.image = std::move(*image);
    // The main picture's size, not the preview's: upright() makes naturalSize from it.
    decoded.fullSize = segments.frameSize;
    decoded.orientation = exif.orientation;
    return upright(std::move(decoded), Kind::Jpeg);
}

} // namespace

QByteArray readPictureFile(const QString& path, std::int64_t maxBytes) {
    const PictureFile file(path);
    // Checked before the buffer is allocated; a file of exactly maxBytes is still accepted.
    if (file.size() > maxBytes)
        throw PictureError(
            QStringLiteral("Cannot read the picture file \"%1\": it is too large (%2, %3 bytes; "
                           "picture files may have at most %4)")
                .arg(path, sizeText(file.size()))
                .arg(file.size())
                .arg(sizeText(maxBytes)));
    QByteArray data;
    file.readAt(path, 0, file.size(), data);
    return data;
}

LoadedPicture decodePicture(const QString& path, QByteArrayView data, const LoadOptions& options) {
    if (cancelled(options))
        return {};
    // first() must not be asked for more than there is, hence the min for very short files.
    const Kind kind = detectKind(data.first(std::min<qsizetype>(data.size(), kKindHeadBytes)), path);
    // Once for the process, before any decoder runs on any thread: Qt's readers only read the
    // limit from then on.
    raiseQtImageAllocationLimit();
    // Declared outside the try block, so the lease lasts through decoding and turning and ends on
    // every way out. MemoryBusy is not handled below: it is for the caller, who chose not to wait.
    MemoryLease memory(options.memory,
                       options.waitForMemory ? DecodeMemory::Wait::UntilFree : DecodeMemory::Wait::NotAtAll,
                       options.cancel);
    try {
        Decoded decoded;
        if (kind == Kind::Jpeg) {
            decoded = decodeJpegFile(path, data, options, &memory);
        } else {
            const Decoder decoder = decoderFor(kind);
            if (!decoder)
                cannotShow(path, kind);
            DecodeOptions decodeOptions;
            // Unlike the JPEG path, the orientation is not known yet here. palette8 is not passed
            // on either, so only JPEGs come colour-quantised.
            decodeOptions.atLeast = coverEitherWay(options.atLeast);
            decodeOptions.cancel = options.cancel;
            decodeOptions.memory = &memory;
            decoded = decoder(path, data, decodeOptions);
        }
        // A null image without an exception is treated like a cancelled load, and the check spares
        // the work of turning a picture nobody wants.
        if (decoded.image.isNull() || cancelled(options))
            return {};
        return upright(std::move(decoded), kind);
    } catch (const DecodeCancelled&) {
        return {};
    } catch (const std::bad_alloc&) {
        throw PictureError(QStringLiteral("Cannot show \"%1\": not enough memory for the picture").arg(path));
    }
}

LoadedPicture loadPicture(const QString& path, const LoadOptions& options) {
    // Tested before the file is opened, so a load already cancelled gives a null image even for a
    // missing file.
    if (cancelled(options))
        return {};
    QElapsedTimer clock;
    clock.start();
    // decodePicture gets only a view of these bytes, so data must live until it returns.
    const QByteArray data = readPictureFile(path);
    LoadedPicture picture = decodePicture(path, data, options);
    qCDebug(lcLoader).nospace() << "decoded " << path << ": asked " << options.atLeast << ", gave "
                                << picture.image.size() << " of " << picture.naturalSize << " in "
                                << clock.elapsed() << " ms"
                                << (picture.warning.isEmpty() ? QString()
                                                              : QStringLiteral(", ") + picture.warning);
    return picture;
}

std::optional<LoadedPicture> loadEmbeddedPreview(const QString& path, const LoadOptions& options) {
    const PictureFile file(path);
    return embeddedPreview(path, file, options);
}

std::optional<LoadedPicture> embeddedPreviewOf(const QString& path, QByteArrayView data,
                                               const LoadOptions& options) {
    return embeddedPreview(path, MemorySource{data}, options);
}

} // namespace quillo::pictures
