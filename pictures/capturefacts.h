#pragma once

#include <QByteArrayView>
#include <QDateTime>
#include <QString>

#include <optional>

namespace quillo::pictures {

// What a picture's EXIF says of the moment and the camera that took it: the facts bursts are
// found by and the full view's band shows. Values that are missing or make no sense (a 0/0
// rational, a negative exposure, an ISO of a million million) are left out rather than guessed.
struct CaptureFacts {
    // DateTimeOriginal with SubSecTimeOriginal (milliseconds); in the zone OffsetTimeOriginal
    // gives, else in local time, as cameras without that tag write it.
    std::optional<QDateTime> taken;
    bool takenHasOffset = false;
    QString make, model, serial;        // Make, Model, BodySerialNumber (else the maker note's serial)
    std::optional<double> exposureTime; // seconds
    std::optional<double> fNumber;
    std::optional<int> iso;
    std::optional<double> focalLength;  // mm
    std::optional<int> focalLength35;   // FocalLengthIn35mmFilm
    std::optional<double> exposureBias; // EV
    std::optional<bool> flashFired;
    QString lens; // LensModel, else the maker note's lens
};

// The facts of a picture file of any kind the program reads (JPEG, TIFF, DNG and the other RAW
// formats, HEIF, AVIF, JPEG XL, PNG's eXIf chunk, WebP's EXIF chunk), from its own EXIF. Reads
// only the part of the file that holds the EXIF block, opened without blocking (regular files
// only). Never throws: a file without EXIF, unreadable or damaged, gives an empty struct.
// Thread-safe (exiv2 is called under its one lock).
CaptureFacts readCaptureFacts(const QString& path);

// The same from an EXIF block held in memory, beginning with "Exif\0\0" or with its TIFF header.
CaptureFacts captureFactsFromExif(QByteArrayView exifBlock);

// The key bursts tell cameras apart by: make, model and serial, or empty when the EXIF names
// none of them.
QString cameraKey(const CaptureFacts& facts);

// The capture time in milliseconds since the epoch (UTC where the offset is known, else the
// local clock reading taken as this machine's local time); nothing without a capture time.
std::optional<qint64> takenMsSinceEpoch(const CaptureFacts& facts);

} // namespace quillo::pictures
