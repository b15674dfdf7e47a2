#pragma once

#include <array>
#include <cstdint>

namespace quillo::gif {

// One colour table entry as the decoder keeps it: red, green, blue and the flags byte
// (4 for entries read from a colour table, 0 for cleared ones).
struct TPaletteEntry {
    std::uint8_t peRed = 0;
    std::uint8_t peGreen = 0;
    std::uint8_t peBlue = 0;
    std::uint8_t peFlags = 0;
};

// A logical palette: always 256 entries. There is no palette hardware here; the object only
// records the colours a frame was made with and who owns them.
struct TGifPalette {
    std::array<TPaletteEntry, 256> entries{};
};
using HPALETTE = TGifPalette*;

// A new palette of 256 zero (black) entries; the caller owns it and frees it with DeleteObject.
HPALETTE CreateEmptyPalette();
// Sets entries [start, start + count) from source.
void SetPaletteEntries(HPALETTE palette, int start, int count, const TPaletteEntry* source);
void DeleteObject(HPALETTE palette);

} // namespace quillo::gif
