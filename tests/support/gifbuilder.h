#pragma once

#include <QByteArray>
#include <QRgb>

#include <cstdint>
#include <optional>
#include <vector>

namespace quillo::test {

// A small GIF writer for test tables: blocks, colour tables and LZW code data, with switches
// that break the code data on purpose.

using Palette = std::vector<QRgb>; // padded with black to the next power of two (2 to 256)
using Pixels = std::vector<std::uint8_t>;

struct LzwOptions {
    bool clearFirst = true;    // open the stream with a clear code
    bool endCode = true;       // false: the data stops after the last pixel's code
    bool clearWhenFull = true; // false: a full 4096-entry table goes on without a clear
};

// Packed code data, before it is cut into sub-blocks.
struct LzwStream {
    QByteArray bytes;
    std::vector<int> codes; // as written, clear and end codes included
    int bits = 0;           // bits used; the rest of the last byte is zero
    int endCodeBit = -1;    // where the end code starts, -1 without one
};

// Encodes pixels (each below 2^minimumCodeSize) with the code widths a GIF decoder expects.
LzwStream lzwEncode(const Pixels& pixels, int minimumCodeSize, const LzwOptions& options = {});
// Packs codes as they are given, with the code widths a GIF decoder would use reading them.
LzwStream packCodes(const std::vector<int>& codes, int minimumCodeSize);
// Cuts data into sub-blocks of blockSize bytes (the last one shorter), then the terminator.
QByteArray subBlocks(const QByteArray& data, int blockSize = 255, bool terminator = true);
// The image as a GIF decoder stores interlaced rows: pass by pass.
Pixels interlaceOrder(const Pixels& pixels, int width, int height);

struct GraphicControl {
    GraphicControl(int disposal_ = 0, bool transparent_ = false, int transparentIndex_ = 0, int delay_ = 0)
        : disposal(disposal_), transparent(transparent_), transparentIndex(transparentIndex_), delay(delay_) {
    }
    int disposal = 0;
    bool transparent = false;
    int transparentIndex = 0;
    int delay = 0;
    int blockSize = 4; // what the block size byte says
};

struct Image {
    Image() = default;
    Image(int left_, int top_, int width_, int height_)
        : left(left_), top(top_), width(width_), height(height_) {}
    int left = 0;
    int top = 0;
    int width = 0;
    int height = 0;
    Pixels pixels; // width x height, top row first (also for interlaced images)
    bool interlaced = false;
    std::optional<Palette> local;
    int minimumCodeSize = 0; // 0: enough bits for the colour table, at least 2
    LzwOptions lzw;
    int blockSize = 255;
    bool endCodeAlone = false;          // the end code's last bits go into a sub-block of their own
    std::optional<QByteArray> codeData; // the sub-blocks after the code size byte, as given
};

class GifBuilder {
public:
    explicit GifBuilder(const QByteArray& signature = "GIF89a") : FBytes(signature) {}

    // Logical screen descriptor and, when the palette is not empty, the global table.
    GifBuilder& screen(int width, int height, const Palette& global = {}, int background = 0);
    GifBuilder& graphicControl(const GraphicControl& control);
    GifBuilder& extension(std::uint8_t label, const std::vector<QByteArray>& blocks);
    GifBuilder& comment(const QByteArray& text);
    GifBuilder& loopCount(int count); // the usual application extension
    GifBuilder& plainText(const QByteArray& text);
    GifBuilder& image(const Image& image);
    GifBuilder& raw(const QByteArray& bytes);
    GifBuilder& trailer();

    const QByteArray& bytes() const { return FBytes; }
    // Bits per colour table entry count (the "size" field) for a palette of that many colours.
    static int tableBits(std::size_t colours);

private:
    void colorTable(const Palette& palette);
    QByteArray FBytes;
    int FGlobalBits = 0;
};

// The pixels of a width x height image, one colour index each, from a function of (x, y).
template <typename F> Pixels makePixels(int width, int height, F f) {
    Pixels p;
    p.reserve(std::size_t(width) * height);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            p.push_back(static_cast<std::uint8_t>(f(x, y)));
        }
    }
    return p;
}

} // namespace quillo::test
