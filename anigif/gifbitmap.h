#pragma once

#include "anigif/gifpalette.h"

#include <QImage>
#include <QRect>

#include <cstdint>
#include <set>

class QPainter;

namespace quillo::gif {

// One decoded frame: a picture of the whole logical screen after one image.
// Kept compact: FImageBitmap is an 8-bit colour-index picture with its 256-entry colour table
// (the frame's colours: transparent index and indices beyond the active table black), and
// FMaskBitmap a 1-bit picture, set (white) where the pixel is transparent. About one byte a pixel.
// The frame owns both pictures; it does not own FFramePalette.
class TGifBitmap {
public:
    // Create: pictures of width x height; a mask only when transparent.
    TGifBitmap(int width, int height, bool transparent);
    virtual ~TGifBitmap();
    TGifBitmap(const TGifBitmap&) = delete;
    TGifBitmap& operator=(const TGifBitmap&) = delete;

    // Draws the frame scaled into rect. A transparent frame leaves what the canvas showed
    // wherever its mask is white, exactly as a mask-AND, picture-OR pair would.
    void Draw(QPainter& canvas, const QRect& rect) const;

    // The colour this frame shows at (x, y) (black where transparent) and whether it is transparent there.
    QRgb colorAt(int x, int y) const;
    bool transparentAt(int x, int y) const;

    QImage FImageBitmap; // Format_Indexed8, 256-entry colour table
    bool FIsTransparent = false;
    QImage FMaskBitmap;               // Format_Mono, only when FIsTransparent: 1 (white) = transparent
    HPALETTE FFramePalette = nullptr; // the palette the frame was made with; not owned
    std::uint16_t FFrameDelay = 0;    // hundredths of a second; 0 = none given
};

// Deletes the palettes of a decode, each exactly once: the ones made for local colour tables,
// which frames refer to, and the global one, which frames without a local table share.
// frames is any range of (smart) pointers to frames; the frames themselves are not freed.
template <typename Frames> void DeleteFramePalettes(const Frames& frames, HPALETTE globalPalette) {
    std::set<HPALETTE> palettes;
    for (const auto& frame : frames)
        if (frame->FFramePalette != nullptr)
            palettes.insert(frame->FFramePalette);
    if (globalPalette != nullptr)
        palettes.insert(globalPalette);
    for (HPALETTE palette : palettes)
        DeleteObject(palette);
}

} // namespace quillo::gif
