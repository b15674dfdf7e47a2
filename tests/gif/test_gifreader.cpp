// The GIF decoder against files built by the test GIF writer: pixels, masks, delays and the
// decoder's own rules for disposal, transparency, truncation and broken code data.
#include "decoded.h"

#include "anigif/gifreader.h"
#include "tests/support/gifbuilder.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

#include <algorithm>
#include <random>

#include <malloc.h>
#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define QUILLO_ASAN 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define QUILLO_ASAN 1
#endif
#ifdef QUILLO_ASAN
// From the AddressSanitizer runtime (its header does not come with every compiler).
extern "C" std::size_t __sanitizer_get_current_allocated_bytes();
#endif

using namespace quillo::gif;
using namespace quillo::test;

namespace {

const QRgb kBlack = qRgb(0, 0, 0);

// Bytes the program holds on the heap now.
std::size_t heapInUse() {
#ifdef QUILLO_ASAN
    return __sanitizer_get_current_allocated_bytes();
#else
    const struct mallinfo2 info = mallinfo2();
    return info.uordblks + info.hblkhd;
#endif
}
// Sixteen distinct colours; index i is kColours[i].
const Palette kColours = {qRgb(200, 10, 10),  qRgb(10, 200, 10),  qRgb(10, 10, 200),   qRgb(200, 200, 10),
                          qRgb(10, 200, 200), qRgb(200, 10, 200), qRgb(120, 120, 120), qRgb(250, 250, 250),
                          qRgb(90, 30, 10),   qRgb(30, 90, 10),   qRgb(10, 30, 90),    qRgb(90, 90, 30),
                          qRgb(30, 90, 90),   qRgb(90, 30, 90),   qRgb(60, 60, 60),    qRgb(160, 100, 40)};

Image solid(int left, int top, int width, int height, int index) {
    Image im{left, top, width, height};
    im.pixels.assign(std::size_t(width) * height, std::uint8_t(index));
    return im;
}

Image pattern(int left, int top, int width, int height, int colours = 16) {
    Image im{left, top, width, height};
    im.pixels = makePixels(width, height, [&](int x, int y) { return (x + 3 * y) % colours; });
    return im;
}

bool inside(int x, int y, const Image& im) {
    return x >= im.left && x < im.left + im.width && y >= im.top && y < im.top + im.height;
}

std::uint8_t at(const Image& im, int x, int y) {
    return im.pixels[std::size_t(y - im.top) * im.width + (x - im.left)];
}

// Colour of the screen after drawing images in order on the background index.
std::function<QRgb(int, int)> composite(std::vector<Image> images, int background = 6,
                                        const Palette& palette = kColours) {
    return [=](int x, int y) {
        int index = background;
        for (const Image& im : images) {
            if (inside(x, y, im)) {
                index = at(im, x, y);
            }
        }
        return index < int(palette.size()) ? palette[index] : kBlack;
    };
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Open: signature and screen

TEST(GifOpen, SignatureDecidesAlone) {
    struct Row {
        const char* name;
        QByteArray data;
        bool accepted;
    };
    const QByteArray screen = GifBuilder("").screen(2, 1, kColours).bytes();
    const Row rows[] = {
        {"GIF87a", "GIF87a" + screen, true},
        {"GIF89a", "GIF89a" + screen, true},
        {"any version bytes", QByteArray("GIF\x00\xff?", 6) + screen, true},
        {"signature alone: the missing fields stay zero", "GIF", true},
        {"lower case", "gif89a" + screen, false},
        {"empty", "", false},
        {"two bytes", "GI", false},
        {"other format", "\x89PNG\r\n\x1a\n" + screen, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        TGifReader reader;
        if (row.accepted) {
            EXPECT_NO_THROW(reader.Open(row.data));
            DeleteObject(reader.FPaletteHandle);
        } else {
            try {
                reader.Open(row.data);
                ADD_FAILURE() << "accepted";
            } catch (const EGif& e) {
                EXPECT_STREQ(e.what(), "Not a GIF file");
            }
            EXPECT_EQ(reader.FPaletteHandle, nullptr);
        }
    }
}

TEST(GifOpen, ScreenSizeAndEmptyStreamAfterIt) {
    Decoded d;
    decodeInto(d, GifBuilder().screen(300, 7, kColours).bytes());
    EXPECT_EQ(d.width, 300);
    EXPECT_EQ(d.height, 7);
    EXPECT_TRUE(d.frames.empty());
    EXPECT_FALSE(d.restoreBackground);
}

// Row sizes must fit 16 bits, and memory is refused before it is taken.
TEST(GifOpen, RefusesScreensTooLargeWithClearMessage) {
    struct Row {
        const char* name;
        int width, height;
        const char* message;
    };
    const Row rows[] = {
        {"row size beyond 16 bits", 65533, 1, "too wide"},
        {"raster beyond 1 GiB", 65532, 16386, "too large"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        TGifReader reader;
        try {
            reader.Open(GifBuilder().screen(row.width, row.height, kColours).bytes());
            ADD_FAILURE() << "accepted";
        } catch (const EGif& e) {
            EXPECT_NE(std::string(e.what()).find(row.message), std::string::npos) << e.what();
        }
        EXPECT_EQ(reader.FPaletteHandle, nullptr);
    }
    TGifReader widest;
    const QByteArray ok = GifBuilder().screen(65532, 2, kColours).bytes();
    widest.Open(ok);
    DeleteObject(widest.FPaletteHandle);
}

TEST(GifOpen, FramesBeyondTheMemoryLimitAreRefusedBeforeTheyAreMade) {
    GifBuilder gif;
    gif.screen(100, 10, kColours);
    for (int i = 0; i < 5; ++i) {
        gif.image(solid(0, 0, 100, 10, i));
    }
    // Raster 1000 bytes, each frame 1000 bytes plus its colour table and its floor: room for two
    // frames.
    const std::uint64_t limit = 1000 + 2 * TGifReader::FrameCost(100, 10, false);
    EXPECT_EQ(TGifReader::FrameCost(100, 10, false), 1000 + 1024 + TGifReader::kFrameFloor);
    Decoded d;
    try {
        decodeInto(d, gif.bytes(), false, limit);
        ADD_FAILURE() << "accepted";
    } catch (const EGif& e) {
        EXPECT_NE(std::string(e.what()).find("too large"), std::string::npos) << e.what();
    }
    EXPECT_EQ(d.frames.size(), 2u);
}

// The limit holds for what the decode really takes (measured on the heap while the reader and the
// frames are alive), not only for what it counts: for many tiny frames, where a frame's overhead
// outweighs its pixels, and for large screens, where the image buffer is as large as a frame.
TEST(GifOpen, TheMemoryLimitHoldsForWhatFramesReallyTake) {
    auto tiny = [](bool transparent, bool local) {
        GifBuilder gif;
        gif.screen(1, 1, kColours);
        Image im = solid(0, 0, 1, 1, 1);
        if (local)
            im.local = Palette(kColours.begin(), kColours.begin() + 4);
        for (int i = 0; i < 6000; ++i) {
            if (transparent)
                gif.graphicControl({0, true, 3});
            gif.image(im);
        }
        return gif.bytes();
    };
    GifBuilder large;
    large.screen(1500, 1500, kColours);
    for (int i = 0; i < 3; ++i)
        large.image(solid(0, 0, 1500, 1500, i));
    struct Row {
        const char* name;
        QByteArray gif;
        std::uint64_t limit;
    };
    const Row rows[] = {
        {"6000 frames of 1 x 1", tiny(false, false), 6'000'000},
        {"6000 transparent frames of 1 x 1", tiny(true, false), 6'000'000},
        {"6000 frames of 1 x 1 with local colour tables", tiny(false, true), 8'000'000},
        // The raster and three frames fit; the image buffer beside them would not.
        {"a 1500 x 1500 screen, 3 frames", large.bytes(), 9'500'000},
    };
    for (const Row& row : rows) {
        for (bool direct : {false, true}) {
            SCOPED_TRACE(std::string(row.name) + (direct ? " (straight into the raster)" : " (staged)"));
            const std::size_t before = heapInUse();
            std::size_t most = 0;
            std::size_t made = 0;
            {
                Decoded d;
                TGifReader reader;
                reader.FMemoryLimit = row.limit;
                reader.FDirectDecode = direct;
                reader.Open(row.gif);
                d.global = reader.FPaletteHandle;
                try {
                    TGifBitmap* frame = nullptr;
                    while (reader.ReadFrame(frame)) {
                        d.frames.emplace_back(frame);
                        most = std::max(most, heapInUse() - before);
                    }
                } catch (const EGif& e) {
                    EXPECT_NE(std::string(e.what()).find("too large"), std::string::npos) << e.what();
                }
                made = d.frames.size();
            }
            EXPECT_GT(made, 0u);
            EXPECT_LE(most, row.limit) << made << " frames took " << most << " bytes";
        }
    }
}

// ---------------------------------------------------------------------------------------------
// Frames: composition, colour tables, disposal, extensions

TEST(GifFrames, ImagesAtOffsetsComposeOnTheBackground) {
    const Image a = pattern(0, 0, 2, 2);
    const Image b = pattern(3, 2, 3, 2);
    const Image c = solid(1, 1, 3, 1, 9);
    Decoded d;
    decodeInto(d, GifBuilder().screen(6, 4, kColours, 6).image(a).image(b).image(c).trailer().bytes());
    ASSERT_EQ(d.frames.size(), 3u);
    EXPECT_TRUE(framePixels(*d.frames[0], 6, 4, composite({a})));
    EXPECT_TRUE(framePixels(*d.frames[1], 6, 4, composite({a, b})));
    EXPECT_TRUE(framePixels(*d.frames[2], 6, 4, composite({a, b, c})));
    for (const auto& f : d.frames) {
        EXPECT_FALSE(f->FIsTransparent);
        EXPECT_EQ(f->FFrameDelay, 0);
        EXPECT_EQ(f->FFramePalette, d.global);
        EXPECT_EQ(f->FImageBitmap.format(), QImage::Format_Indexed8);
    }
}

TEST(GifFrames, WithoutAnyColourTableFramesAreBlack) {
    Decoded d;
    decodeInto(d, GifBuilder().screen(3, 2).image(pattern(0, 0, 3, 2, 4)).bytes());
    ASSERT_EQ(d.frames.size(), 1u);
    EXPECT_TRUE(framePixels(*d.frames[0], 3, 2, [](int, int) { return kBlack; }));
}

// A local table serves one image; indices beyond the active table come out black.
TEST(GifFrames, LocalColourTableLastsForOneImage) {
    const Palette global = {kColours[0], kColours[1]};
    const Palette local = {kColours[4], kColours[5], kColours[6], kColours[7]};
    // Each image fills one row with the indices 0 1 2 3.
    Image first = pattern(0, 0, 4, 1, 4);
    first.minimumCodeSize = 2;
    Image withLocal = pattern(0, 1, 4, 1, 4);
    withLocal.local = local;
    Image after = pattern(0, 2, 4, 1, 4);
    after.minimumCodeSize = 2;
    Decoded d;
    decodeInto(d, GifBuilder().screen(4, 3, global, 0).image(first).image(withLocal).image(after).bytes());
    ASSERT_EQ(d.frames.size(), 3u);
    const auto withGlobal = [&](int index) { return index < 2 ? global[index] : kBlack; };
    // The whole screen is drawn with the table of the frame's own image.
    EXPECT_TRUE(framePixels(*d.frames[0], 4, 3, [&](int x, int y) { return withGlobal(y == 0 ? x : 0); }));
    EXPECT_TRUE(framePixels(*d.frames[1], 4, 3, [&](int x, int y) { return local[y < 2 ? x : 0]; }));
    EXPECT_TRUE(framePixels(*d.frames[2], 4, 3, [&](int x, int) { return withGlobal(x); }));
    EXPECT_EQ(d.frames[0]->FFramePalette, d.global);
    EXPECT_NE(d.frames[1]->FFramePalette, d.global);
    EXPECT_EQ(d.frames[2]->FFramePalette, d.global);
}

TEST(GifFrames, DisposalActsWhenReadAndClearsTheWholeScreen) {
    struct Row {
        int disposal;
        bool clears;
    };
    const Image first = pattern(0, 0, 3, 3);
    const Image second = solid(2, 1, 2, 1, 10);
    for (const Row row : {Row{0, false}, Row{1, false}, Row{2, true}, Row{3, true}, Row{4, false}}) {
        SCOPED_TRACE("disposal " + std::to_string(row.disposal));
        Decoded d;
        decodeInto(d, GifBuilder()
                          .screen(4, 3, kColours, 6)
                          .image(first)
                          .graphicControl({row.disposal, false, 0, 5})
                          .image(second)
                          .bytes());
        ASSERT_EQ(d.frames.size(), 2u);
        EXPECT_TRUE(framePixels(*d.frames[0], 4, 3, composite({first})));
        EXPECT_TRUE(
            framePixels(*d.frames[1], 4, 3, row.clears ? composite({second}) : composite({first, second})));
        EXPECT_EQ(d.restoreBackground, row.clears);
        EXPECT_EQ(d.frames[0]->FFrameDelay, 0);
        EXPECT_EQ(d.frames[1]->FFrameDelay, 5);
    }
}

// Transparency, once on, stays on; the index and delay carry over; the transparent index is
// stored in the raster like any other pixel, covering what was there.
TEST(GifFrames, OneTransparentControlMakesEveryLaterFrameTransparent) {
    const Image a = pattern(0, 0, 4, 2);  // holds index 3 at (3, 0) and (0, 1)
    const Image b = solid(1, 0, 2, 1, 3); // transparent pixels over a's colours
    const Image c = solid(0, 1, 1, 1, 5); // covers a's transparent pixel at (0, 1)
    GraphicControl on{0, true, 3, 7};
    on.blockSize = 0; // the block size byte is not used
    Decoded d;
    decodeInto(d, GifBuilder()
                      .screen(4, 2, kColours, 6)
                      .graphicControl(on)
                      .image(a)
                      .image(b)
                      .graphicControl({0, false, 9, 9})
                      .image(c)
                      .bytes());
    ASSERT_EQ(d.frames.size(), 3u);
    const std::vector<std::vector<Image>> layers = {{a}, {a, b}, {a, b, c}};
    const int delays[] = {7, 7, 9};
    for (int f = 0; f < 3; ++f) {
        SCOPED_TRACE(f);
        EXPECT_TRUE(d.frames[f]->FIsTransparent);
        EXPECT_EQ(d.frames[f]->FFrameDelay, delays[f]);
        EXPECT_EQ(d.frames[f]->FMaskBitmap.format(), QImage::Format_Mono);
        const auto colour = composite(layers[f]);
        EXPECT_TRUE(framePixels(*d.frames[f], 4, 2, colour, [&](int x, int y) {
            int index = 6;
            for (const Image& im : layers[f]) {
                if (inside(x, y, im)) {
                    index = at(im, x, y);
                }
            }
            return index == 3;
        }));
    }
    // The entry turned black in the palette for good.
    EXPECT_EQ(d.global->entries[3].peRed + d.global->entries[3].peGreen + d.global->entries[3].peBlue, 0);
}

// The mask is white exactly at the transparent index, whatever the other indices and the width.
TEST(GifFrames, MaskMarksExactlyTheTransparentIndex) {
    Palette palette(256);
    for (int i = 0; i < 256; ++i) {
        palette[i] = qRgb(i, 255 - i, i / 2);
    }
    std::mt19937 random(11);
    // Neighbours of the index in every bit, and plenty of the index itself.
    const int near[] = {0x85, 0x84, 0x86, 0x05, 0xC5, 0x81, 0x8D, 0x95, 0xA5, 0x00, 0xFF};
    for (int width : {1, 7, 8, 9, 16, 37}) {
        SCOPED_TRACE("width " + std::to_string(width));
        Image im(0, 0, width, 6);
        im.pixels = makePixels(width, 6, [&](int, int) {
            return random() % 3 == 0 ? near[random() % std::size(near)] : random() % 256;
        });
        Decoded d;
        decodeInto(
            d, GifBuilder().screen(width, 6, palette).graphicControl({0, true, 0x85, 0}).image(im).bytes());
        ASSERT_EQ(d.frames.size(), 1u);
        EXPECT_TRUE(framePixels(*d.frames[0], width, 6, composite({im}, 0, palette),
                                [&](int x, int y) { return at(im, x, y) == 0x85; }));
    }
}

TEST(GifFrames, TrailerIsSkippedAndAnImageAfterItIsRead) {
    const Image a = pattern(0, 0, 2, 2);
    const Image b = solid(1, 1, 1, 1, 2);
    Decoded d;
    decodeInto(d,
               GifBuilder().screen(2, 2, kColours).image(a).trailer().trailer().image(b).trailer().bytes());
    ASSERT_EQ(d.frames.size(), 2u);
    EXPECT_TRUE(framePixels(*d.frames[1], 2, 2, composite({a, b}, 0)));
}

TEST(GifFrames, OtherExtensionsAreSkippedWithoutEffect) {
    const Image a = pattern(0, 0, 3, 2);
    const Image b = solid(0, 0, 1, 1, 4);
    Decoded d;
    decodeInto(d, GifBuilder()
                      .screen(3, 2, kColours, 6)
                      .loopCount(0)
                      .comment("made by hand")
                      .image(a)
                      .plainText("hello")
                      .extension(0x42, {"odd", QByteArray(255, 'x'), "!"})
                      .extension(0xFE, {})
                      .image(b)
                      .bytes());
    ASSERT_EQ(d.frames.size(), 2u);
    EXPECT_TRUE(framePixels(*d.frames[1], 3, 2, composite({a, b})));
    EXPECT_FALSE(d.frames[1]->FIsTransparent);
    EXPECT_EQ(d.frames[1]->FFrameDelay, 0);
}

// The introducers that end the frames.
TEST(GifFrames, ZeroOrUnknownIntroducerEndsTheFrames) {
    for (const char* tail : {"\x00", "\x01", "x"}) {
        SCOPED_TRACE(int(tail[0]));
        Decoded d;
        decodeInto(d, GifBuilder()
                          .screen(2, 1, kColours)
                          .image(solid(0, 0, 2, 1, 1))
                          .raw(QByteArray(tail, 1))
                          .image(solid(0, 0, 2, 1, 2))
                          .bytes());
        EXPECT_EQ(d.frames.size(), 1u);
    }
}

// ---------------------------------------------------------------------------------------------
// Image placement: interlace, clipping

TEST(GifImage, InterlacedRowsLandOnTheirLines) {
    for (int height = 1; height <= 9; ++height) {
        SCOPED_TRACE("height " + std::to_string(height));
        Image im{0, 0, 3, height};
        im.pixels = makePixels(3, height, [](int x, int y) { return (y * 3 + x) % 16; });
        im.interlaced = true;
        const Image next = solid(0, 0, 1, 1, 15);
        Decoded d;
        decodeInto(d, GifBuilder().screen(3, height, kColours).image(im).image(next).bytes());
        ASSERT_EQ(d.frames.size(), 2u); // the code data ended where it should
        EXPECT_TRUE(framePixels(*d.frames[0], 3, height, composite({im})));
    }
}

TEST(GifImage, PartsOutsideTheScreenAreDropped) {
    const Image base = pattern(0, 0, 4, 3);
    struct Row {
        const char* name;
        Image image;
    };
    const Row rows[] = {
        {"wider than the screen", pattern(1, 1, 6, 1)},
        {"reaching below", pattern(0, 2, 2, 4)},
        {"right and below", pattern(2, 1, 5, 5)},
        {"starting below the screen", pattern(0, 3, 4, 2)},
        {"starting right of the screen", pattern(4, 0, 3, 3)},
        {"far larger than the screen", pattern(1, 1, 1025, 1024)},
        {"no columns", Image(1, 1, 0, 2)},
        {"interlaced, reaching below",
         [] {
             Image im = pattern(1, 1, 2, 9);
             im.interlaced = true;
             return im;
         }()},
        // Large enough to be decoded straight into the screen, where the rows and columns
        // nobody sees are passed over whole.
        {"interlaced, far larger than the screen",
         [] {
             Image im = pattern(1, 1, 1100, 1000);
             im.interlaced = true;
             return im;
         }()},
        {"narrow and far taller than the screen", pattern(1, 1, 20, 60000)},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Decoded d;
        decodeInto(d, GifBuilder()
                          .screen(4, 3, kColours)
                          .image(base)
                          .image(row.image)
                          .image(solid(0, 0, 1, 1, 15))
                          .bytes());
        ASSERT_EQ(d.frames.size(), 3u);
        EXPECT_TRUE(framePixels(*d.frames[1], 4, 3, composite({base, row.image})));
    }
}

TEST(GifImage, OnePixelWideScreen) {
    const Image im = pattern(0, 0, 1, 5);
    Decoded d;
    decodeInto(d, GifBuilder().screen(1, 5, kColours).image(im).bytes());
    ASSERT_EQ(d.frames.size(), 1u);
    EXPECT_TRUE(framePixels(*d.frames[0], 1, 5, composite({im})));
    EXPECT_EQ(d.frames[0]->FImageBitmap.bytesPerLine(), 4);
}

// Any encoder-produced stream decodes to its pixels, whatever the code size and blocking.
TEST(GifImage, RoundTripsEncodedImages) {
    struct Row {
        int width, height, colours, blockSize;
        bool interlaced, clearWhenFull;
    };
    const Row rows[] = {
        {1, 1, 2, 255, false, true},      {17, 5, 2, 1, false, true},        {40, 30, 16, 7, true, true},
        {120, 90, 256, 255, false, true}, {120, 90, 256, 255, false, false}, {90, 120, 256, 100, true, false},
        {64, 64, 4, 255, false, true},
    };
    std::mt19937 random(7);
    for (const Row& row : rows) {
        SCOPED_TRACE(std::to_string(row.width) + "x" + std::to_string(row.height) + " colours " +
                     std::to_string(row.colours) + (row.interlaced ? " interlaced" : "") +
                     (row.clearWhenFull ? "" : " no clear when full"));
        Palette palette(row.colours);
        for (int i = 0; i < row.colours; ++i) {
            palette[i] = qRgb(i, 255 - i, (i * 37) & 255);
        }
        Image im{0, 0, row.width, row.height};
        // Runs of random length and colour: strings of every length, the table fills.
        while (im.pixels.size() < std::size_t(row.width) * row.height) {
            const auto c = std::uint8_t(random() % row.colours);
            for (unsigned n = random() % 6;
                 n-- > 0 && im.pixels.size() < std::size_t(row.width) * row.height;) {
                im.pixels.push_back(c);
            }
        }
        im.interlaced = row.interlaced;
        im.blockSize = row.blockSize;
        im.lzw.clearWhenFull = row.clearWhenFull;
        Decoded d;
        decodeInto(d, GifBuilder()
                          .screen(row.width, row.height, palette)
                          .image(im)
                          .image(solid(0, 0, 1, 1, 1))
                          .bytes());
        ASSERT_EQ(d.frames.size(), 2u);
        EXPECT_TRUE(framePixels(*d.frames[0], row.width, row.height, composite({im}, 0, palette)));
    }
}

// ---------------------------------------------------------------------------------------------
// LZW code data: the decoder's rules for broken and unusual streams

TEST(GifCodes, FullTableWithoutClearGoesOnWithTwelveBitCodes) {
    Image im{0, 0, 256, 100};
    std::mt19937 random(3);
    im.pixels = makePixels(256, 100, [&](int, int) { return random() % 256; });
    im.lzw.clearWhenFull = false;
    const LzwStream stream = lzwEncode(im.pixels, 8, im.lzw);
    ASSERT_EQ(std::count(stream.codes.begin(), stream.codes.end(), 256), 1) << "only the opening clear code";
    ASSERT_GT(stream.codes.size(), 4096u + 1000u) << "many codes after the table filled";
    Palette palette(256);
    for (int i = 0; i < 256; ++i) {
        palette[i] = qRgb(i, i / 2, 255 - i);
    }
    Decoded d;
    decodeInto(d, GifBuilder().screen(256, 100, palette).image(im).image(solid(0, 0, 1, 1, 1)).bytes());
    ASSERT_EQ(d.frames.size(), 2u);
    EXPECT_TRUE(framePixels(*d.frames[0], 256, 100, composite({im}, 0, palette)));
}

TEST(GifCodes, CodeNotYetInTableRepeatsThePreviousString) {
    // Minimum code size 2: clear 4, end 5, first free code 6.
    struct Row {
        const char* name;
        std::vector<int> codes;
        std::vector<int> pixels;
    };
    const Row rows[] = {
        {"1, then 6 = 1 1", {4, 1, 6, 5}, {1, 1, 1}},
        {"2, 6 = 2 2, 7 = 2 2 2", {4, 2, 6, 7, 5}, {2, 2, 2, 2, 2, 2}},
        {"after a string of two", {4, 1, 3, 6, 8, 5}, {1, 3, 1, 3, 1, 3, 1}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const int n = int(row.pixels.size());
        Image im{0, 0, n, 1};
        im.minimumCodeSize = 2;
        im.codeData = subBlocks(packCodes(row.codes, 2).bytes);
        Decoded d;
        decodeInto(d, GifBuilder().screen(n, 1, kColours).image(im).bytes());
        ASSERT_EQ(d.frames.size(), 1u);
        EXPECT_TRUE(framePixels(*d.frames[0], n, 1, [&](int x, int) { return kColours[row.pixels[x]]; }));
    }
    // And from the encoder: a long run of one colour.
    const Image run = solid(0, 0, 50, 2, 9);
    ASSERT_GT(lzwEncode(run.pixels, 4).codes.size(), 3u);
    Decoded d;
    decodeInto(d, GifBuilder().screen(50, 2, kColours).image(run).bytes());
    ASSERT_EQ(d.frames.size(), 1u);
    EXPECT_TRUE(framePixels(*d.frames[0], 50, 2, composite({run})));
}

// A code with no string stops the image; what was drawn stays, the file goes on.
TEST(GifCodes, CodeWithoutStringStopsTheImage) {
    struct Row {
        const char* name;
        std::vector<int> codes;
        int drawn;
    };
    const Row rows[] = {
        {"above the next free code", {4, 1, 7, 1, 1, 5}, 1},
        {"above the next free code, four bits wide", {4, 1, 2, 3, 15, 1, 5}, 3},
        {"next free code with no previous code", {4, 6, 1, 5}, 0},
        {"next free code right after a clear", {4, 1, 4, 6, 1, 5}, 1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Image im{0, 0, 4, 1};
        im.minimumCodeSize = 2;
        im.codeData = subBlocks(packCodes(row.codes, 2).bytes);
        const Image next = solid(3, 0, 1, 1, 3);
        Decoded d;
        decodeInto(d, GifBuilder().screen(4, 1, kColours, 0).image(im).image(next).bytes());
        ASSERT_EQ(d.frames.size(), 2u);
        const std::vector<int> drawn = {1, 2, 3};
        EXPECT_TRUE(framePixels(*d.frames[0], 4, 1, [&](int x, int) {
            return x < row.drawn ? kColours[drawn[x]] : kColours[0];
        }));
    }
}

TEST(GifCodes, MinimumCodeSizeAboveElevenIsRefused) {
    for (int size : {11, 12, 255}) {
        SCOPED_TRACE(size);
        Image im = solid(0, 0, 2, 1, 1);
        im.minimumCodeSize = size;
        if (size > 11) {
            im.codeData = subBlocks(QByteArray("\x01\x02", 2));
        }
        const QByteArray data = GifBuilder().screen(2, 1, kColours).image(im).bytes();
        Decoded d;
        if (size <= 11) {
            decodeInto(d, data);
            ASSERT_EQ(d.frames.size(), 1u);
            EXPECT_TRUE(framePixels(*d.frames[0], 2, 1, composite({im}, 0)));
            continue;
        }
        try {
            decodeInto(d, data);
            ADD_FAILURE() << "accepted";
        } catch (const EGif& e) {
            EXPECT_NE(std::string(e.what()).find("code size " + std::to_string(size)), std::string::npos)
                << e.what();
        }
    }
}

// The end code is read before the rows are checked: one that sits alone in a further
// sub-block is consumed, and the terminator after it is what ends the image.
TEST(GifCodes, EndCodeAloneInAFurtherSubBlock) {
    for (bool interlaced : {false, true}) {
        SCOPED_TRACE(interlaced ? "interlaced" : "progressive");
        Image a = pattern(0, 0, 5, 3);
        a.interlaced = interlaced;
        a.endCodeAlone = true;
        Image b = solid(1, 1, 2, 2, 8);
        b.endCodeAlone = true;
        const Image c = solid(0, 0, 1, 1, 2);
        Decoded d;
        decodeInto(d, GifBuilder().screen(5, 3, kColours).image(a).image(b).image(c).bytes());
        ASSERT_EQ(d.frames.size(), 3u);
        EXPECT_TRUE(framePixels(*d.frames[2], 5, 3, composite({a, b, c})));
    }
}

// Codes after the last row: the row check stops the image at the first of them, where the
// row stands exactly at the image height after the last row (always without interlace; with
// interlace for odd heights, where the last pass ends there; an image of height 0 at once). The rest of that
// code data is then taken as the one sub-block to drop, and its terminator ends the frames.
TEST(GifCodes, CodesAfterTheLastRow) {
    struct Row {
        int height;
        bool interlaced;
        bool stops;
    };
    std::vector<Row> rows = {{3, false, true}, {0, false, true}};
    for (int h = 0; h <= 9; ++h) {
        rows.push_back({h, true, h == 0 || h % 2 == 1});
    }
    for (const Row& row : rows) {
        SCOPED_TRACE("height " + std::to_string(row.height) + (row.interlaced ? " interlaced" : ""));
        Image a = pattern(0, 0, 2, row.height);
        a.interlaced = row.interlaced;
        LzwOptions noEnd;
        noEnd.endCode = false;
        const Pixels order = row.interlaced ? interlaceOrder(a.pixels, 2, row.height) : a.pixels;
        std::vector<int> codes = lzwEncode(order, 4, noEnd).codes;
        codes.push_back(1); // the first code after the last row, ending in the first sub-block
        const int split = (packCodes(codes, 4).bits + 7) / 8;
        codes.insert(codes.end(), {2, 3, 4, 17});
        const QByteArray bytes = packCodes(codes, 4).bytes;
        ASSERT_LT(split, bytes.size());
        a.codeData = subBlocks(bytes.left(split), 255, false) + subBlocks(bytes.mid(split));
        const Image b = solid(0, 0, 1, 1, 9);
        Decoded d;
        // Two spare lines below the image: codes past it must not draw there.
        const int screenHeight = row.height + 2;
        decodeInto(d, GifBuilder().screen(2, screenHeight, kColours).image(a).image(b).bytes());
        ASSERT_EQ(d.frames.size(), row.stops ? 1u : 2u);
        EXPECT_TRUE(framePixels(*d.frames[0], 2, screenHeight, composite({a}, 0)));
    }
}

// Minimum code sizes 9 to 11 have root codes above 255; the raster keeps their low byte.
TEST(GifCodes, RootCodesAboveAByteKeepTheirLowByte) {
    Palette palette(256);
    for (int i = 0; i < 256; ++i) {
        palette[i] = qRgb(i, 0, 255 - i);
    }
    Image im(0, 0, 2, 1);
    im.minimumCodeSize = 9;
    im.codeData = subBlocks(packCodes({512, 300, 7, 513}, 9).bytes);
    Decoded d;
    decodeInto(d, GifBuilder().screen(2, 1, palette).image(im).bytes());
    ASSERT_EQ(d.frames.size(), 1u);
    EXPECT_TRUE(framePixels(*d.frames[0], 2, 1, [&](int x, int) { return palette[x == 0 ? 300 - 256 : 7]; }));
}

// Code data that is only its terminator: as for every sub-block the codes run out of, the next
// sub-block is read, so the bytes after the terminator are taken as code data.
TEST(GifCodes, EmptyCodeDataReadsOnIntoTheNextSubBlock) {
    Image empty(0, 0, 2, 1);
    empty.minimumCodeSize = 2;
    empty.codeData = QByteArray(1, '\0');
    const QByteArray following = subBlocks(packCodes({4, 3, 1, 5}, 2).bytes);
    const Image next = solid(1, 0, 1, 1, 2);
    Decoded d;
    decodeInto(d, GifBuilder().screen(2, 1, kColours).image(empty).raw(following).image(next).bytes());
    ASSERT_EQ(d.frames.size(), 2u);
    EXPECT_TRUE(framePixels(*d.frames[0], 2, 1, [](int x, int) { return kColours[x == 0 ? 3 : 1]; }));
    EXPECT_TRUE(framePixels(*d.frames[1], 2, 1, [](int x, int) { return kColours[x == 0 ? 3 : 2]; }));
}

// Without an end code the code data ends at the terminator, and the byte after it is taken as
// the length of one more sub-block, which is skipped.
TEST(GifCodes, MissingEndCodeSkipsOneMoreSubBlock) {
    Image a = pattern(0, 0, 4, 2);
    a.lzw.endCode = false;
    const LzwStream stream = lzwEncode(a.pixels, 4, a.lzw);
    // The padding of the last byte must be too short for one more code.
    ASSERT_LT((8 - stream.bits % 8) % 8, 5);
    const Image b = solid(1, 0, 1, 2, 5);
    Decoded d;
    decodeInto(
        d,
        GifBuilder().screen(4, 2, kColours).image(a).raw(QByteArray("\x03\x2C\x3B\x21", 4)).image(b).bytes());
    ASSERT_EQ(d.frames.size(), 2u);
    EXPECT_TRUE(framePixels(*d.frames[0], 4, 2, composite({a})));
    EXPECT_TRUE(framePixels(*d.frames[1], 4, 2, composite({a, b})));
}

// ---------------------------------------------------------------------------------------------
// Forced transparency

TEST(GifTransparency, ForcedFromTheBottomLeftPixelAfterTheFirstImage) {
    struct Row {
        const char* name;
        Image first;
        int expectedIndex;
    };
    const Row rows[] = {
        {"image covers the corner", pattern(0, 0, 3, 3), 6},      // (0, 2): (0 + 6) % 16
        {"corner keeps the background", pattern(1, 0, 2, 2), 11}, // background 11
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const Image second = solid(0, 0, 2, 1, row.expectedIndex);
        Decoded d;
        decodeInto(d, GifBuilder().screen(3, 3, kColours, 11).image(row.first).image(second).bytes(), true);
        ASSERT_EQ(d.frames.size(), 2u);
        const std::vector<std::vector<Image>> layers = {{row.first}, {row.first, second}};
        for (int f = 0; f < 2; ++f) {
            SCOPED_TRACE(f);
            EXPECT_TRUE(d.frames[f]->FIsTransparent);
            EXPECT_TRUE(framePixels(*d.frames[f], 3, 3, composite(layers[f], 11), [&](int x, int y) {
                int index = 11;
                for (const Image& im : layers[f]) {
                    if (inside(x, y, im)) {
                        index = at(im, x, y);
                    }
                }
                return index == row.expectedIndex;
            }));
        }
    }
}

TEST(GifTransparency, ForcingLeavesAFileWithItsOwnTransparentIndex) {
    const Image a = pattern(0, 0, 3, 3);
    Decoded d;
    decodeInto(d, GifBuilder().screen(3, 3, kColours).graphicControl({0, true, 4, 0}).image(a).bytes(), true);
    ASSERT_EQ(d.frames.size(), 1u);
    EXPECT_TRUE(
        framePixels(*d.frames[0], 3, 3, composite({a}), [&](int x, int y) { return at(a, x, y) == 4; }));
}

// ---------------------------------------------------------------------------------------------
// Truncated files

TEST(GifTruncation, WhereTheDataEndsDecidesTheOutcome) {
    const Image a = pattern(0, 0, 3, 2);
    Image b = pattern(0, 0, 2, 2, 4);
    b.local = Palette(kColours.begin(), kColours.begin() + 4);
    const QByteArray head = GifBuilder().screen(3, 2, kColours).bytes();
    const QByteArray withA = GifBuilder().screen(3, 2, kColours).image(a).bytes();
    const QByteArray gce = GifBuilder("").graphicControl({2, true, 1, 5}).bytes();
    const QByteArray imageB = GifBuilder("").image(b).bytes(); // 10 descriptor, 12 table, code size, data
    enum Outcome { Frames, StreamError };
    struct Row {
        const char* name;
        QByteArray data;
        Outcome outcome;
        std::size_t frames;
    };
    const Row rows[] = {
        {"inside the global table", head.left(13 + 20), StreamError, 0},
        {"inside the header", head.left(9), Frames, 0},
        {"between blocks", withA, Frames, 1},
        {"after an extension introducer", withA + "\x21", StreamError, 1},
        {"inside a graphic control extension", withA + gce.left(5), StreamError, 1},
        {"inside a comment", withA + GifBuilder("").comment("abcdef").bytes().left(6), Frames, 1},
        {"inside an image descriptor", withA + imageB.left(7), Frames, 1},
        {"inside a local table", withA + imageB.left(15), StreamError, 1},
        {"before the minimum code size", withA + imageB.left(22), Frames, 1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Decoded d;
        if (row.outcome == StreamError) {
            EXPECT_THROW(decodeInto(d, row.data), EStreamRead);
        } else {
            EXPECT_NO_THROW(decodeInto(d, row.data));
        }
        EXPECT_EQ(d.frames.size(), row.frames);
    }
}

// The image is complete as far as its data went; the rest keeps what the raster held.
TEST(GifTruncation, InsideCodeDataKeepsThePixelsDecodedSoFar) {
    Image a = pattern(0, 0, 8, 6);
    a.blockSize = 4;
    const QByteArray whole = GifBuilder().screen(8, 6, kColours, 6).image(a).bytes();
    const int codeStart = 13 + 48 + 10 + 1;
    for (int keep = 4; codeStart + keep < whole.size() - 6; keep += 3) {
        SCOPED_TRACE("code data bytes kept: " + std::to_string(keep));
        Decoded d;
        decodeInto(d, whole.left(codeStart + keep));
        ASSERT_EQ(d.frames.size(), 1u);
        // Some number of leading pixels is the image's, and all after it the background.
        int decoded = 0;
        while (decoded < 48 &&
               d.frames[0]->colorAt(decoded % 8, decoded / 8) == kColours[a.pixels[decoded]]) {
            ++decoded;
        }
        EXPECT_GT(decoded, 0);
        EXPECT_LT(decoded, 48);
        EXPECT_TRUE(framePixels(*d.frames[0], 8, 6, [&](int x, int y) {
            return y * 8 + x < decoded ? kColours[a.pixels[y * 8 + x]] : kColours[6];
        }));
    }
}

// ---------------------------------------------------------------------------------------------
// Drawing

TEST(GifDraw, TransparentPixelsLeaveTheCanvasAndScalingIsNearest) {
    const Image a = pattern(0, 0, 4, 2, 4); // index 3 at (3, 0) and (0, 1)
    for (bool transparent : {true, false}) {
        SCOPED_TRACE(transparent ? "transparent" : "opaque");
        GifBuilder gif;
        gif.screen(4, 2, kColours);
        if (transparent) {
            gif.graphicControl({0, true, 3, 0});
        }
        Decoded d;
        decodeInto(d, gif.image(a).bytes());
        ASSERT_EQ(d.frames.size(), 1u);
        const QRgb canvasColour = qRgb(1, 2, 3);
        QImage canvas(20, 10, QImage::Format_RGB32);
        canvas.fill(canvasColour);
        {
            QPainter painter(&canvas);
            d.frames[0]->Draw(painter, QRect(2, 1, 12, 6)); // three times as large
        }
        for (int y = 0; y < 10; ++y) {
            for (int x = 0; x < 20; ++x) {
                QRgb want = canvasColour;
                if (x >= 2 && x < 14 && y >= 1 && y < 7) {
                    const int index = at(a, (x - 2) / 3, (y - 1) / 3);
                    want = (transparent && index == 3) ? canvasColour
                                                       : (index == 3 ? kColours[3] : kColours[index]);
                }
                ASSERT_EQ(canvas.pixel(x, y), want) << "at " << x << ", " << y;
            }
        }
    }
}
