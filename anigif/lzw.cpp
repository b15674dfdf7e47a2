#include "anigif/lzw.h"

namespace quillo::gif {

void TLzwDecoder::Start(int minimumCodeSize) {
    FMinimumCodeSize = minimumCodeSize;
    FClearCode = 1 << minimumCodeSize;
    // Root codes stand for themselves; with minimum code sizes above 8 a root keeps only the
    // low 8 bits, which is all a raster byte can hold.
    for (int i = 0; i < FClearCode; ++i) {
        const auto pixel = static_cast<std::uint8_t>(i);
        FTable[i] = Entry{0, 0, 1, pixel, pixel};
    }
    FFirstPixel = 0;
    Clear();
}

void TLzwDecoder::Clear() {
    FNextFree = FClearCode + 2;
    FCodeWidth = FMinimumCodeSize + 1;
    FLimit = 1 << FCodeWidth;
    FPrevious = kNone;
}

} // namespace quillo::gif
