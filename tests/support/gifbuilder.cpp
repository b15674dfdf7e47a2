/*
 * Builds GIF byte streams for tests, sound or broken as asked. GifBuilder appends each block to
 * FBytes in call order and does not check that order. An image without its own colour table needs
 * screen() called first, because image() takes its default code size from FGlobalBits. Pixels pass
 * through interlaceOrder() when asked, then lzwEncode(), whose CodeWriter packs the codes, and
 * subBlocks() cuts the result. packCodes() drives the same writer with codes chosen by the caller.
 */
#include "tests/support/gifbuilder.h"

#include <map>
#include <stdexcept>
#include <utility>

namespace quillo::test {

namespace {

constexpr int kMaxCodes = 4096;

// Low byte first, and only the low 16 bits are kept: 300 goes out as 2C 01.
void put16(QByteArray& out, int v) {
    out.append(char(v & 0xFF));
    out.append(char((v >> 8) & 0xFF));
}

// Bit packer that follows a decoder's code width as it reads the codes it packs.
class CodeWriter {
public:
    explicit CodeWriter(int minimumCodeSize) : FMinimum(minimumCodeSize), FClear(1 << minimumCodeSize) {
        reset();
    }
    // Packs the low FWidth bits of the code, lowest bit first: at width 3, code 4 followed by code
    // 1 gives the byte 0x0C. A clear code still goes out at the old width, and the reset applies
    // from the next code on.
    void write(int code) {
        if (code == FClear + 1) {
            FStream.endCodeBit = FStream.bits;
        }
        for (int i = 0; i < FWidth; ++i, ++FStream.bits) {
            // A fresh zero byte must exist before its first bit is set, which also leaves unused
            // bits of the last byte at zero.
            if (FStream.bits % 8 == 0) {
                FStream.bytes.append('\0');
            }
            if ((code >> i) & 1) {
                FStream.bytes[FStream.bits / 8] =
                    char(FStream.bytes[FStream.bits / 8] | (1 << (FStream.bits % 8)));
            }
        }
        FStream.codes.push_back(code);
        if (code == FClear) {
            reset();
        } else if (code != FClear + 1) {
            // A decoder adds no entry for the first code after a clear, then one per code. With
            // minimum size 2 the count starts at 6, the second code makes it 7 and the third 8, so
            // the fourth code is 4 bits wide. Width stops at 12.
            if (FPrevious && FNextFree < kMaxCodes) {
                ++FNextFree;
                if (FNextFree == (1 << FWidth) && FWidth < 12) {
                    ++FWidth;
                }
            }
            FPrevious = true;
        }
    }
    // Moves the stream out, so the writer is finished after this call.
    LzwStream take() { return std::move(FStream); }

private:
    void reset() {
        FWidth = FMinimum + 1;
        FNextFree = FClear + 2;
        FPrevious = false;
    }
    int FMinimum;
    int FClear;
    int FWidth = 0;
    int FNextFree = 0;
    bool FPrevious = false;
    LzwStream FStream;
};

} // namespace

LzwStream packCodes(const std::vector<int>& codes, int minimumCodeSize) {
    CodeWriter writer(minimumCodeSize);
    for (int c : codes) {
        writer.write(c);
    }
    return writer.take();
}

// Greedy LZW: current holds the code of the longest known string, and a code is written only when
// the next pixel does not extend it. Pixels 1, 1, 1 at minimum size 2 give 4, 1, 6, 5: clear, the
// pixel, the new entry for the pair, end.
LzwStream lzwEncode(const Pixels& pixels, int minimumCodeSize, const LzwOptions& options) {
    const int clear = 1 << minimumCodeSize;
    CodeWriter writer(minimumCodeSize);
    std::map<std::pair<int, int>, int> table; // (prefix code, pixel) -> code
    int nextCode = clear + 2;
    if (options.clearFirst) {
        writer.write(clear);
    }
    int current = -1;
    for (std::uint8_t p : pixels) {
        // Values from clear upwards would be mistaken for the clear code, the end code or table
        // entries.
        if (p >= clear) {
            throw std::invalid_argument("pixel value too large for the minimum code size");
        }
        if (current < 0) {
            current = p;
            continue;
        }
        const auto found = table.find({current, p});
        if (found != table.end()) {
            current = found->second;
            continue;
        }
        writer.write(current);
        if (nextCode < kMaxCodes) {
            table[{current, p}] = nextCode++;
        } else if (options.clearWhenFull) {
            // Table and writer must restart together, or later codes would have the wrong width or
            // meaning.
            writer.write(clear);
            table.clear();
            nextCode = clear + 2;
        }
        current = p;
    }
    if (current >= 0) {
        writer.write(current);
    }
    if (options.endCode) {
        writer.write(clear + 1);
    }
    return writer.take();
}

// Keep blockSize within 1 to 255: the length is a single byte, and a step of 0 would never finish.
// Empty data gives just the terminator.
QByteArray subBlocks(const QByteArray& data, int blockSize, bool terminator) {
    QByteArray out;
    for (qsizetype at = 0; at < data.size(); at += blockSize) {
        const QByteArray piece = data.mid(at, blockSize);
        out.append(char(piece.size()));
        out.append(piece);
    }
    if (terminator) {
        out.append('\0');
    }
    return out;
}

// For height 8 the rows come out as 0, 4, 2, 6, 1, 3, 5, 7. Needs width x height pixels.
Pixels interlaceOrder(const Pixels& pixels, int width, int height) {
    static constexpr int start[4] = {0, 4, 2, 1};
    static constexpr int step[4] = {8, 8, 4, 2};
    Pixels out;
    out.reserve(pixels.size());
    for (int pass = 0; pass < 4; ++pass) {
        for (int y = start[pass]; y < height; y += step[pass]) {
            out.insert(out.end(), pixels.begin() + std::ptrdiff_t(y) * width,
                       pixels.begin() + std::ptrdiff_t(y + 1) * width);
        }
    }
    return out;
}

// The field n stands for 2 << n entries: 5 colours give 2, so 8 entries. It stops at 7, which is
// 256.
int GifBuilder::tableBits(std::size_t colours) {
    int bits = 0;
    while ((std::size_t(2) << bits) < colours && bits < 7) {
        ++bits;
    }
    return bits;
}

void GifBuilder::colorTable(const Palette& palette) {
    const std::size_t size = std::size_t(2) << tableBits(palette.size());
    for (std::size_t i = 0; i < size; ++i) {
        const QRgb c = i < palette.size() ? palette[i] : qRgb(0, 0, 0);
        FBytes.append(char(qRed(c)));
        FBytes.append(char(qGreen(c)));
        FBytes.append(char(qBlue(c)));
    }
}

GifBuilder& GifBuilder::screen(int width, int height, const Palette& global, int background) {
    put16(FBytes, width);
    put16(FBytes, height);
    FGlobalBits = global.empty() ? 0 : tableBits(global.size());
    FBytes.append(char((global.empty() ? 0 : 0x80) | 0x70 | FGlobalBits));
    FBytes.append(char(background));
    FBytes.append('\0');
    if (!global.empty()) {
        colorTable(global);
    }
    return *this;
}

GifBuilder& GifBuilder::graphicControl(const GraphicControl& control) {
    FBytes.append("\x21\xF9", 2);
    // Only the length byte follows blockSize; four data bytes are written regardless.
    FBytes.append(char(control.blockSize));
    FBytes.append(char(((control.disposal & 7) << 2) | (control.transparent ? 1 : 0)));
    put16(FBytes, control.delay);
    FBytes.append(char(control.transparentIndex));
    FBytes.append('\0');
    return *this;
}

// Each block should hold 1 to 255 bytes, since an empty one writes the zero length that ends the
// chain.
GifBuilder& GifBuilder::extension(std::uint8_t label, const std::vector<QByteArray>& blocks) {
    FBytes.append('\x21');
    FBytes.append(char(label));
    for (const QByteArray& b : blocks) {
        FBytes.append(char(b.size()));
        FBytes.append(b);
    }
    FBytes.append('\0');
    return *this;
}

GifBuilder& GifBuilder::comment(const QByteArray& text) {
    return extension(0xFE, {text});
}

GifBuilder& GifBuilder::loopCount(int count) {
    QByteArray loop("\x01", 1);
    put16(loop, count);
    return extension(0xFF, {"NETSCAPE2.0", loop});
}

GifBuilder& GifBuilder::plainText(const QByteArray& text) {
    QByteArray grid;
    put16(grid, 0);
    put16(grid, 0);
    put16(grid, 8 * int(text.size()));
    put16(grid, 8);
    // The explicit length keeps the final zero byte.
    grid.append("\x08\x08\x01\x00", 4);
    return extension(0x01, {grid, text});
}

GifBuilder& GifBuilder::image(const Image& image) {
    FBytes.append('\x2C');
    put16(FBytes, image.left);
    put16(FBytes, image.top);
    put16(FBytes, image.width);
    put16(FBytes, image.height);
    const int localBits = image.local ? tableBits(image.local->size()) : 0;
    FBytes.append(char((image.local ? 0x80 : 0) | (image.interlaced ? 0x40 : 0) | localBits));
    if (image.local) {
        colorTable(*image.local);
    }
    int minimum = image.minimumCodeSize;
    if (minimum == 0) {
        // 16 colours have size field 3 and so 4 bits; two colours would need 1, but GIF starts at
        // 2.
        minimum = std::max(2, (image.local ? localBits : FGlobalBits) + 1);
    }
    FBytes.append(char(minimum));
    if (image.codeData) {
        FBytes.append(*image.codeData);
        return *this;
    }
    const Pixels order =
        image.interlaced ? interlaceOrder(image.pixels, image.width, image.height) : image.pixels;
    const LzwStream stream = lzwEncode(order, minimum, image.lzw);
    if (!image.endCodeAlone) {
        FBytes.append(subBlocks(stream.bytes, image.blockSize));
        return *this;
    }
    // Everything up to the byte where the end code's bits run out of the others, then that rest.
    const int split = (stream.endCodeBit + 7) / 8;
    // Split is the first byte boundary at or after the end code's start. A 3-bit end code at bit
    // 14 splits at byte 2 and leaves one bit for the last block; at bit 13 it fits in byte 1, so
    // nothing remains and this throws.
    if (stream.endCodeBit < 0 || split >= stream.bytes.size()) {
        throw std::invalid_argument("the end code does not reach past the other codes' bytes");
    }
    FBytes.append(subBlocks(stream.bytes.left(split), image.blockSize, false));
    FBytes.append(subBlocks(stream.bytes.mid(split), image.blockSize));
    return *this;
}

GifBuilder& GifBuilder::raw(const QByteArray& bytes) {
    FBytes.append(bytes);
    return *this;
}

GifBuilder& GifBuilder::trailer() {
    FBytes.append('\x3B');
    return *this;
}

} // namespace quillo::test
