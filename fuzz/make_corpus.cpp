// Writes the GIF fuzz seeds: small files, each reaching one corner of the decoder (interlace,
// clipping, local tables, disposal, odd code streams, truncation), for the fuzzer to mutate.
//   make_gif_corpus OUTDIR

#include "tests/support/gifencoder.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace {

using quillo::gifgen::GifWriter;
using quillo::gifgen::LzwOptions;
using quillo::gifgen::Rgb;
using Pixels = std::vector<std::uint8_t>;

// Red climbs from 0 to 255 while blue falls, and green steps by 97 modulo 256. For n = 4 red is 0,
// 85, 170, 255. The max(1, n - 1) keeps a one-colour table from dividing by zero.
std::vector<Rgb> ramp(int n) {
    std::vector<Rgb> table;
    for (int i = 0; i < n; ++i)
        table.push_back({std::uint8_t(i * 255 / std::max(1, n - 1)), std::uint8_t((i * 97) & 255),
                         std::uint8_t(255 - i * 255 / std::max(1, n - 1))});
    return table;
}

// A w x h picture whose index at (x, y) is f(x, y).
Pixels picture(int w, int h, const std::function<int(int, int)>& f) {
    // f is called row by row from the top, which noise relies on: its generator has state, so
    // another order would change the picture.
    Pixels p;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            p.push_back(static_cast<std::uint8_t>(f(x, y)));
    return p;
}

// The C++ standard fixes mt19937's sequence, and a plain modulus avoids the library-dependent
// distributions, so a seed gives the same pixels in every build. Indices run from 0 to colours -
// 1; colours must not be 0.
Pixels noise(int w, int h, int colours, unsigned seed) {
    std::mt19937 random(seed);
    return picture(w, h, [&](int, int) { return int(random() % unsigned(colours)); });
}

LzwOptions codeSize(int bits) {
    LzwOptions o;
    o.minCodeSize = bits;
    return o;
}

// Hand-packed code data (code, width) for streams no encoder writes.
std::vector<std::uint8_t> packCodes(const std::vector<std::pair<int, int>>& codes) {
    // Codes are packed lowest bit first, as GIF wants. {4, 3}, {1, 3}, {7, 3} make 4 + 8 + 448 =
    // 460, so 0xCC goes out and one bit, a 1, waits for the next code.
    std::vector<std::uint8_t> out;
    std::uint32_t bits = 0;
    int count = 0;
    for (auto [code, width] : codes) {
        // At most 7 bits are left over here, so a 13-bit code fits the 32-bit buffer. A code is
        // not masked, so it must fit its width or it spills into the next one.
        bits |= std::uint32_t(code) << count;
        count += width;
        for (; count >= 8; count -= 8, bits >>= 8)
            out.push_back(std::uint8_t(bits));
    }
    // The last partial byte goes out with its upper bits zero.
    if (count > 0)
        out.push_back(std::uint8_t(bits));
    return out;
}

// Writes the image descriptor by hand, with flags 0 for no local table and no interlace. Nothing
// checks that the codes fit minCodeSize or fill w x h, which lets the seeds below break those
// rules.
GifWriter& rawImage(GifWriter& g, int w, int h, int minCodeSize, const std::vector<std::uint8_t>& data) {
    g.byte(0x2C).u16(0).u16(0).u16(w).u16(h).byte(0).byte(minCodeSize);
    return g.subBlocks(data);
}

// Works on its own copy, so one source can be cut several times. A size beyond the source's would
// pad it with zeros instead of shortening it.
std::vector<std::uint8_t> cut(std::vector<std::uint8_t> bytes, std::size_t size) {
    bytes.resize(size);
    return bytes;
}

// The truncated seeds in main cut this file at fixed offsets, so a change to the table size or to
// the order of the blocks before the first image moves what they cut.
std::vector<std::uint8_t> animation() {
    GifWriter g;
    g.screen(16, 12, ramp(4), 1).loopForever().control(1, true, 0, 10);
    g.image(0, 0, 16, 12, picture(16, 12, [](int x, int y) { return (x / 4 + y / 3) % 4; }));
    g.image(5, 3, 6, 5, picture(6, 5, [](int x, int) { return x % 3; }));
    g.control(1, false, 0, 25).image(10, 6, 6, 6, noise(6, 6, 4, 3));
    return g.trailer().bytes;
}

std::vector<std::uint8_t> gradient() {
    GifWriter g;
    g.screen(32, 32, ramp(256), 0);
    for (int f = 0; f < 3; ++f) {
        // Frame 0 has no transparent colour; frames 1 and 2 use indices 17 and 34. Frame 1 also
        // brings a local table, and frame 2 is interlaced on the global one.
        g.control(0, f > 0, 17 * f, 4);
        g.image(0, 0, 32, 32, picture(32, 32, [f](int x, int y) { return (x * 4 + y * 3 + 40 * f) & 255; }),
                f == 1 ? ramp(256) : std::vector<Rgb>{}, f == 2);
    }
    return g.trailer().bytes;
}

// The folder must exist already, since ofstream makes none. A failed open also shows up in the
// check after the write, and the first failure ends the program with status 1.
void write(const std::string& folder, const std::string& name, const std::vector<std::uint8_t>& bytes) {
    const std::string path = folder + "/" + name;
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    if (!out) {
        std::fprintf(stderr, "cannot write %s\n", path.c_str());
        std::exit(1);
    }
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s OUTDIR\n", argv[0]);
        return 2;
    }
    const std::string out = argv[1];

    // Two colours would fit in one bit, but GIF's smallest regular code size is 2.
    write(out, "single-pixel.gif",
          GifWriter().screen(1, 1, ramp(2)).image(0, 0, 1, 1, {1}, {}, false, codeSize(2)).trailer().bytes);
    write(out, "version-87a.gif",
          GifWriter()
              .screen(3, 2, ramp(2), 0, "87a")
              .image(0, 0, 3, 2, {0, 1, 1, 0, 1, 0}, {}, false, codeSize(2))
              .trailer()
              .bytes);
    write(out, "animation-transparent.gif", animation());
    write(out, "gradient-local-interlaced.gif", gradient());
    {
        GifWriter g;
        g.screen(12, 10, ramp(8), 2).image(0, 0, 12, 10, noise(12, 10, 8, 1), {}, false, codeSize(3));
        // Disposal 2 asks for the frame's area to return to the background, 3 for what was there
        // before the frame.
        g.control(2, false, 0, 5).image(2, 2, 4, 4, noise(4, 4, 8, 2), {}, false, codeSize(3));
        g.control(3, true, 5, 5).image(6, 5, 6, 5, noise(6, 5, 8, 4), {}, false, codeSize(3));
        write(out, "disposal-background-previous.gif", g.trailer().bytes);
    }
    {
        GifWriter g;
        g.screen(20, 16);
        g.image(0, 0, 8, 8, noise(8, 8, 4, 5), ramp(4), false, codeSize(2));
        g.image(8, 4, 12, 12, noise(12, 12, 16, 6), ramp(16), true, codeSize(4));
        // This image has no local table and the screen has no global one, so its indices have no
        // colours in the file.
        g.image(2, 10, 6, 6, noise(6, 6, 4, 7), {}, false, codeSize(2));
        write(out, "local-tables-no-global.gif", g.trailer().bytes);
    }
    {
        GifWriter g;
        // Interlace passes start at rows 0, 4, 2 and 1. Heights below 5 leave some passes empty,
        // and height 9 is the first to give the opening pass a second row.
        g.screen(6, 10, ramp(4));
        for (int h = 1; h <= 9; ++h)
            g.image(0, 0, 6, h, picture(6, h, [](int x, int y) { return (x + y) % 4; }), {}, true,
                    codeSize(2));
        write(out, "interlaced-heights-1-to-9.gif", g.trailer().bytes);
    }
    {
        GifWriter g;
        g.screen(4, 4, ramp(2)).comment("seed").loopForever().extension(0x01, std::string(13, 'p'));
        g.extension(0x7F, "unknown label").image(0, 0, 4, 4, noise(4, 4, 2, 8), {}, false, codeSize(2));
        write(out, "extensions-skipped.gif", g.trailer().bytes);
    }
    {
        GifWriter g;
        g.screen(5, 5, ramp(4)).image(0, 0, 5, 5, noise(5, 5, 4, 9), {}, false, codeSize(2)).trailer();
        // This image lies after the first trailer, where a reader would normally have stopped.
        g.image(1, 1, 3, 3, noise(3, 3, 4, 10), {}, false, codeSize(2)).trailer();
        write(out, "trailer-then-image.gif", g.bytes);
    }
    {
        LzwOptions noEnd = codeSize(2);
        noEnd.endCode = false;
        GifWriter g;
        g.screen(7, 3, ramp(4)).image(0, 0, 7, 3, noise(7, 3, 4, 11), {}, false, noEnd);
        g.byte(2).byte(0xAA).byte(0x55); // the extra sub-block the decoder skips after a missing end code
        // No extra sub-block follows this one, so the trailer comes right after the image.
        g.image(0, 0, 7, 3, noise(7, 3, 4, 12), {}, false, noEnd);
        write(out, "no-end-code.gif", g.trailer().bytes);
    }
    {
        // 4320 noise pixels seldom repeat, enough to use up the 3838 codes free among LZW's 4096
        // once 256 colours, clear and end are taken.
        LzwOptions full = codeSize(8);
        full.clearWhenFull = false;
        write(out, "full-table-no-clear.gif",
              GifWriter()
                  .screen(72, 60, ramp(256))
                  .image(0, 0, 72, 60, noise(72, 60, 256, 13), {}, false, full)
                  .trailer()
                  .bytes);
    }
    // A run of one index makes LZW send codes that the decoder is only about to add to its table.
    write(out, "solid-run.gif",
          GifWriter()
              .screen(32, 32, ramp(4))
              .image(0, 0, 32, 32, Pixels(32 * 32, 3), {}, false, codeSize(2))
              .trailer()
              .bytes);
    {
        GifWriter g;
        // On the 10 x 8 screen this image reaches column 14 and row 11. The next starts at row 9,
        // wholly below the screen, and the last shows one of its 200 columns.
        g.screen(10, 8, ramp(4), 1).image(6, 5, 8, 6, noise(8, 6, 4, 14), {}, false, codeSize(2));
        g.image(0, 9, 3, 3, noise(3, 3, 4, 15), {}, false, codeSize(2));
        g.image(9, 0, 200, 2, noise(200, 2, 4, 16), {}, true, codeSize(2));
        write(out, "clipped-right-and-below.gif", g.trailer().bytes);
    }
    write(out, "one-pixel-wide.gif",
          GifWriter()
              .screen(1, 20, ramp(4))
              .image(0, 0, 1, 20, noise(1, 20, 4, 17), {}, true, codeSize(2))
              .trailer()
              .bytes);
    write(out, "zero-size-screen.gif",
          GifWriter()
              .screen(0, 0, ramp(2))
              .image(0, 0, 4, 4, noise(4, 4, 2, 18), {}, false, codeSize(2))
              .trailer()
              .bytes);
    // 1.6 billion pixels is above kRefusedScreenPixels in fuzz_gifreader.cpp, so the target tries
    // it; a screen between its two limits would be passed over.
    write(out, "screen-beyond-memory-limit.gif",
          GifWriter()
              .screen(40000, 40000, ramp(2))
              .image(0, 0, 2, 2, {1, 0, 0, 1}, {}, false, codeSize(2))
              .trailer()
              .bytes);
    {
        GifWriter g;
        g.screen(4, 4, ramp(4));
        // Code size 12 puts clear at 4096 and end at 4097, which need 13 bits, one more than GIF
        // codes may have.
        rawImage(g, 4, 4, 12, packCodes({{4096, 13}, {1, 13}, {4097, 13}}));
        write(out, "min-code-size-12.gif", g.trailer().bytes);
    }
    {
        // clear 4, end 5: 7 is beyond the table, and 6 arrives with no previous code.
        GifWriter g;
        g.screen(4, 4, ramp(4));
        rawImage(g, 4, 4, 2, packCodes({{4, 3}, {1, 3}, {7, 3}, {2, 3}, {5, 3}}));
        rawImage(g, 4, 4, 2, packCodes({{4, 3}, {6, 3}, {1, 3}, {6, 3}, {5, 3}}));
        // Code size 1 puts clear at 2 and end at 3; the last two codes are 3 bits wide.
        rawImage(g, 4, 4, 1, packCodes({{2, 2}, {1, 2}, {0, 2}, {1, 2}, {4, 3}, {3, 3}}));
        write(out, "codes-without-string.gif", g.trailer().bytes);
    }
    const std::vector<std::uint8_t> whole = animation();
    write(out, "truncated-in-code-data.gif", cut(whole, whole.size() - 30));
    // 13 bytes of header and screen descriptor, then 7 of the table's 12.
    write(out, "truncated-in-global-table.gif", cut(whole, 20));
    // Header and screen 13, table 12, loop extension 19, then 4 of the control extension's 8
    // bytes.
    write(out, "truncated-in-control-extension.gif", cut(whole, 13 + 12 + 19 + 4));
    // The whole control extension, then 5 of the descriptor's 10 bytes.
    write(out, "truncated-in-descriptor.gif", cut(whole, 13 + 12 + 19 + 8 + 5));
    // Ends after the screen descriptor, with no image or trailer.
    write(out, "signature-lower-case.gif",
          GifWriter().raw("gif89a").u16(1).u16(1).byte(0).byte(0).byte(0).bytes);
    return 0;
}
