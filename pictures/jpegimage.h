#pragma once

#include "pictures/pictureerror.h"

#include <QByteArrayView>
#include <QImage>
#include <QSize>
#include <QString>

#include <atomic>
#include <cstdint>

namespace quillo::pictures {

class MemoryLease;

// What the header of a JPEG file says.
struct JpegHeader {
    QSize size;         // full size in pixels
    int components = 0; // 1 grey, 3 colour, 4 CMYK
    bool progressive = false;
    // Set by a decode, not by the header: the data ended before the picture did, and the part
    // that was read came out with the rest left grey.
    bool cutOff = false;
};

enum class JpegColours {
    True24,   // 24-bit colour in QImage::Format_RGB32
    Palette8, // colour-quantised to 256 colours in QImage::Format_Indexed8 (displays of 8 bits or fewer)
    // The brightness alone (the file's Y) in QImage::Format_Grayscale8, for analysis that needs
    // no colour: the colour components are neither transformed nor converted, and the picture
    // takes a quarter of the memory.
    Grey8,
};

struct JpegDecodeOptions {
    // Empty: full size. Otherwise the smallest DCT scale (n/8) whose output is still at least this
    // size in both directions; the caller scales the rest of the way.
    QSize atLeast;
    JpegColours colours = JpegColours::True24;
    // At an eighth of the size a progressive file is decoded from its DC scans alone, which give
    // the same pixels; true reads every scan (for comparison).
    bool everyScan = false;
    // When it turns true the decode stops between rows and gives a null picture; may be null.
    const std::atomic<bool>* cancel = nullptr;
    // The decode's share of the decode memory, reserved once the output size is known; null: no
    // budget. A picture that cannot fit raises PictureError, a decode ahead that finds the memory
    // taken raises MemoryBusy.
    MemoryLease* memory = nullptr;
};

// Reads only the header (the file read as the loader reads it). Raises PictureError naming the
// file when it is no JPEG.
JpegHeader readJpegHeader(const QString& fileName);
// The same for a file held in memory (fileName only names it in messages).
JpegHeader readJpegHeader(const QString& fileName, QByteArrayView data);

// Decodes a JPEG file straight into the rows of the returned picture. A file that is damaged, or
// whose output would exceed kMaxPicturePixels, raises PictureError naming the file; a file cut off
// inside its picture data gives the part that was read (header->cutOff).
// The header read on the way goes to *header when given.
QImage decodeJpeg(const QString& fileName, const JpegDecodeOptions& options = {},
                  JpegHeader* header = nullptr);
// The same for a file held in memory (fileName only names it in messages).
QImage decodeJpegData(const QString& fileName, QByteArrayView data, const JpegDecodeOptions& options = {},
                      JpegHeader* header = nullptr);

// The DCT scale numerator (over 8) decodeJpeg chooses for a picture of this size.
int jpegScaleEighths(QSize full, QSize atLeast);

} // namespace quillo::pictures
