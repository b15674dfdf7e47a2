#include "pictures/exiforientation.h"

#include <libexif/exif-data.h>

#include <QByteArray>

#include <memory>

namespace quillo::pictures {

int exifOrientation(QByteArrayView exif) {
    static constexpr char kHeader[] = "Exif\0\0";
    QByteArray block;
    if (!exif.startsWith(QByteArrayView(kHeader, 6))) {
        // libexif looks for the "Exif" header; a bare TIFF block gets one in front.
        block.reserve(exif.size() + 6);
        block.append(kHeader, 6);
        block.append(exif);
        exif = block;
    }
    ExifData* raw = exif_data_new();
    if (raw == nullptr)
        return 1;
    const std::unique_ptr<ExifData, decltype(&exif_data_unref)> data(raw, &exif_data_unref);
    // Only the tags are wanted: no maker notes, no repairs of the block.
    exif_data_unset_option(raw, EXIF_DATA_OPTION_FOLLOW_SPECIFICATION);
    exif_data_set_option(raw, EXIF_DATA_OPTION_IGNORE_UNKNOWN_TAGS);
    exif_data_load_data(raw, reinterpret_cast<const unsigned char*>(exif.data()), unsigned(exif.size()));
    ExifEntry* entry = exif_content_get_entry(raw->ifd[EXIF_IFD_0], EXIF_TAG_ORIENTATION);
    if (entry == nullptr || entry->format != EXIF_FORMAT_SHORT || entry->components < 1 ||
        entry->data == nullptr)
        return 1;
    const int value = exif_get_short(entry->data, exif_data_get_byte_order(raw));
    return value >= 1 && value <= 8 ? value : 1;
}

} // namespace quillo::pictures
