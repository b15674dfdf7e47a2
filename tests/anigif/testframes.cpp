#include "tests/anigif/testframes.h"

#include <cstring>
#include <stdexcept>

namespace quillo::test {

QRgb colourOf(char c) {
    switch (c) {
    case 'R':
        return qRgb(255, 0, 0);
    case 'G':
        return qRgb(0, 255, 0);
    case 'B':
        return qRgb(0, 0, 255);
    case 'W':
        return qRgb(255, 255, 255);
    case 'K':
    case '.':
        return qRgb(0, 0, 0);
    }
    throw std::invalid_argument("unknown colour letter");
}

std::unique_ptr<gif::TGifBitmap> frameOf(std::initializer_list<const char*> rows, std::uint16_t delay) {
    const int height = int(rows.size());
    const int width = int(std::strlen(*rows.begin()));
    bool transparent = false;
    for (const char* row : rows)
        transparent = transparent || std::strchr(row, '.') != nullptr;
    auto frame = std::make_unique<gif::TGifBitmap>(width, height, transparent);
    frame->FFrameDelay = delay;
    // Index i of the colour table holds letter i of this list; transparent pixels are black,
    // as the decoder makes them, so the mask alone keeps them out.
    static const char letters[] = "RGBWK.";
    for (int i = 0; letters[i]; ++i)
        frame->FImageBitmap.setColor(i, colourOf(letters[i]));
    int y = 0;
    for (const char* row : rows) {
        for (int x = 0; x < width; ++x) {
            frame->FImageBitmap.setPixel(x, y, uint(std::strchr(letters, row[x]) - letters));
            if (transparent)
                frame->FMaskBitmap.setPixel(x, y, row[x] == '.' ? 1 : 0);
        }
        ++y;
    }
    return frame;
}

anigif::TAniGif::Frames framesWithDelays(const std::vector<std::uint16_t>& delays) {
    anigif::TAniGif::Frames frames;
    for (std::uint16_t delay : delays)
        frames.push_back(frameOf({"R"}, delay));
    return frames;
}

Player::Player() {
    auto manual = std::make_unique<anigif::ManualFrameTimer>();
    timer = manual.get();
    gif = std::make_unique<anigif::TAniGif>(nullptr, std::move(manual));
}

} // namespace quillo::test
