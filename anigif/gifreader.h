#pragma once

#include "anigif/gifbitmap.h"
#include "anigif/gifpalette.h"

#include <QByteArray>

#include <cstdint>
#include <stdexcept>
#include <string>

namespace quillo::gif {

// The decoder's error: data that does not begin like a GIF file ("Not a GIF file"), and the
// clear refusals (code size above 11, a screen too large) carry their own message.
class EGif : public std::runtime_error {
public:
    explicit EGif(const std::string& message = "Not a GIF file") : std::runtime_error(message) {}
};

// Data that ends inside a colour table or a graphic control extension.
class EStreamRead : public std::runtime_error {
public:
    EStreamRead() : std::runtime_error("Stream read error") {}
};

// Reads a GIF held whole in memory, frame by frame. One reader serves one decode:
// Open once, optionally set FForceTransparency, ReadFrame until false, take FPaletteHandle.
class TGifReader {
public:
    TGifReader();
    ~TGifReader();  // frees the raster and row buffer; neither the source nor any palette
    TGifReader(const TGifReader&) = delete;
    TGifReader& operator=(const TGifReader&) = delete;

    // Binds source (which must outlive the reader), reads the header, the screen descriptor and
    // the global colour table, makes the global palette and the background-cleared raster.
    void Open(const QByteArray& source);
    // Reads blocks up to and including the next image. True: frame holds a new frame that the
    // caller owns. False: no further frame; frame untouched.
    bool ReadFrame(TGifBitmap*& frame);

    // Read by the caller after the last ReadFrame.
    std::int32_t FScreenWidth = 0;
    std::int32_t FScreenHeight = 0;
    HPALETTE FPaletteHandle = nullptr;  // the global palette; ownership passes to the caller
    bool FRestoreBackground = false;
    bool FForceTransparency = false;  // may be set between Open and the first ReadFrame

    // (the decoder's own fields and internal steps follow)
};

} // namespace quillo::gif
