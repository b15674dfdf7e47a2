/*
 * Creates, fills and frees the heap-allocated palettes that frames refer to by plain pointer.
 */
#include "anigif/gifpalette.h"

#include <algorithm>

namespace quillo::gif {

HPALETTE CreateEmptyPalette() {
    return new TGifPalette;
}

void SetPaletteEntries(HPALETTE palette, int start, int count, const TPaletteEntry* source) {
    if (palette == nullptr || start < 0 || count <= 0 || start >= 256) {
        return;
    }
    // Entries past 255 are dropped: start 250 with count 10 copies 6.
    count = std::min(count, 256 - start);
    std::copy(source, source + count, palette->entries.begin() + start);
}

void DeleteObject(HPALETTE palette) {
    delete palette;
}

} // namespace quillo::gif
