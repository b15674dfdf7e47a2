#pragma once

#include "anigif/Anigif.h"
#include "anigif/frametimer.h"
#include "anigif/gifbitmap.h"

#include <QRgb>
#include <QWidget>

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <vector>

namespace quillo::test {

// A frame drawn as text, one string a row: R red, G green, B blue, W white, K black,
// '.' transparent (the frame gets a mask when it has any).
std::unique_ptr<gif::TGifBitmap> frameOf(std::initializer_list<const char*> rows, std::uint16_t delay = 0);
// One-pixel red frames with these delays.
anigif::TAniGif::Frames framesWithDelays(const std::vector<std::uint16_t>& delays);

QRgb colourOf(char c);

// A control on a hand-fired timer.
struct Player {
    anigif::ManualFrameTimer* timer = nullptr;
    std::unique_ptr<anigif::TAniGif> gif;
    Player();
};

} // namespace quillo::test
