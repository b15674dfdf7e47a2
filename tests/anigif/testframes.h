#pragma once

#include "anigif/Anigif.h"
#include "anigif/frametimer.h"
#include "anigif/gifbitmap.h"

#include <QByteArray>
#include <QImage>
#include <QRgb>
#include <QWidget>

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

namespace quillo::test {

// A frame drawn as text, one string a row: R red, G green, B blue, W white, K black,
// '.' transparent (the frame gets a mask when it has any).
std::unique_ptr<gif::TGifBitmap> frameOf(std::initializer_list<const char*> rows, std::uint16_t delay = 0);
// One-pixel red frames with these delays.
anigif::TAniGif::Frames framesWithDelays(const std::vector<std::uint16_t>& delays);

QRgb colourOf(char c);

// One image of a test GIF: rows of letters R, G, B, W ('.' is W made transparent), placed at
// the screen's top left, with the graphic control extension's delay and disposal.
struct GifImage {
    std::vector<std::string> rows;
    std::uint16_t delay = 0;
    int disposal = 0;
};
// The bytes of a GIF89a file of width x height with the palette R, G, B, W and these images.
// Each pixel is coded on its own behind a clear code: large, but plain to check by eye.
QByteArray gifOf(int width, int height, const std::vector<GifImage>& images);

// The picture of an image as letters (see frameOf), rows joined by "|"; '?' for other colours.
std::string lettersOf(const QImage& image);

// A control on a green parent (both of the given size), shown.
struct Scene {
    QWidget parent;
    anigif::TAniGif* gif = nullptr;
    explicit Scene(QSize size = {4, 2});
    std::string seen();
};

// A control on a hand-fired timer.
struct Player {
    anigif::ManualFrameTimer* timer = nullptr;
    std::unique_ptr<anigif::TAniGif> gif;
    Player();
};

} // namespace quillo::test
