/*
 * Takes the orientation, the time taken and, on request, the embedded thumbnail out of an EXIF
 * block with libexif. An absent or malformed fact raises no error; the result just lacks it.
 * exifOrientation brings blocks without the leading header into the form readExif expects.
 */
#include "pictures/exif.h"

#include <libexif/exif-data.h>

#include <memory>

namespace quillo::pictures {
namespace {

struct ExifDataFree {
    void operator()(ExifData* data) const { exif_data_unref(data); }
};

} // namespace

ExifFacts readExif(QByteArrayView app1, bool wantThumbnail) {
    ExifFacts facts;
    // The 14 bytes are 6 of this header and 8 of the TIFF header after it. The length is passed
    // because the literal holds zero bytes.
    if (app1.size() < 14 || !app1.startsWith(QByteArrayView("Exif\0\0", 6)))
        return facts;
    std::unique_ptr<ExifData, ExifDataFree> data(exif_data_new());
    if (!data)
        return facts;
    // Read as stored: no tags made up or dropped to follow the standard.
    exif_data_unset_option(data.get(), EXIF_DATA_OPTION_FOLLOW_SPECIFICATION);
    exif_data_load_data(data.get(), reinterpret_cast<const unsigned char*>(app1.data()),
                        static_cast<unsigned int>(app1.size()));
    if (ExifContent* ifd0 = data->ifd[EXIF_IFD_0]) {
        ExifEntry* entry = exif_content_get_entry(ifd0, EXIF_TAG_ORIENTATION);
        // The entry comes from the file, so its format and size are checked before the raw bytes
        // are read; a value such as 0 or 9 leaves the default.
        if (entry && entry->format == EXIF_FORMAT_SHORT && entry->components >= 1 && entry->size >= 2) {
            const int value = exif_get_short(entry->data, exif_data_get_byte_order(data.get()));
            if (value >= 1 && value <= 8)
                facts.orientation = value;
        }
    }
    if (ExifContent* exif = data->ifd[EXIF_IFD_EXIF]) {
        // Text that is no date gives an invalid QDateTime.
        ExifEntry* entry = exif_content_get_entry(exif, EXIF_TAG_DATE_TIME_ORIGINAL);
        // "YYYY:MM:DD HH:MM:SS", as ASCII; cameras without a clock write blanks or zeros.
        if (entry && entry->format == EXIF_FORMAT_ASCII && entry->size >= 19)
            facts.taken =
                QDateTime::fromString(QString::fromLatin1(reinterpret_cast<const char*>(entry->data), 19),
                                      QStringLiteral("yyyy:MM:dd HH:mm:ss"));
    }
    // The bytes are copied, since libexif's buffer goes when data is released on return.
    if (wantThumbnail && data->data && data->size > 0)
        facts.thumbnail = QByteArray(reinterpret_cast<const char*>(data->data), qsizetype(data->size));
    return facts;
}

int exifOrientation(QByteArrayView exif) {
    static constexpr char kHeader[] = "Exif\0\0";
    if (exif.startsWith(QByteArrayView(kHeader, 6)))
        return readExif(exif, false).orientation;
    // A bare block of 20 bytes becomes 26 here; the 6 leaves out the terminator of kHeader.
    QByteArray block;
    block.reserve(exif.size() + 6);
    block.append(kHeader, 6);
    block.append(exif);
    return readExif(block, false).orientation;
}

} // namespace quillo::pictures
