#pragma once

// A small GIF writer for generated inputs: the benchmarks' large animations and the fuzz seeds.
// Standard variable-width LZW; a few switches produce the odd streams the decoder must survive
// (no end code, a full table without a clear code, any minimum code size).

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace quillo::gifgen {

struct Rgb {
    std::uint8_t r = 0, g = 0, b = 0;
};

struct LzwOptions {
    int minCodeSize = 8;
    bool endCode = true;       // false: the code data stops without an end code
    bool clearWhenFull = true; // false: keep coding 12-bit codes against the full table
};

class LzwWriter {
public:
    // Packs the LZW code stream for pixels, least significant bit first (no sub-blocks).
    static std::vector<std::uint8_t> encode(const std::uint8_t* pixels, std::size_t count,
                                            const LzwOptions& options) {
        LzwWriter w(options.minCodeSize);
        w.put(w.FClear);
        if (count > 0) {
            std::uint32_t prefix = pixels[0];
            for (std::size_t i = 1; i < count; ++i) {
                const std::uint32_t key = (prefix << 8) | pixels[i];
                const int found = w.find(key);
                if (found >= 0) {
                    prefix = static_cast<std::uint32_t>(found);
                    continue;
                }
                w.put(prefix);
                w.grow(key, options.clearWhenFull);
                prefix = pixels[i];
            }
            w.put(prefix);
            w.grow(0xffffffffu, options.clearWhenFull);
        }
        if (options.endCode)
            w.put(w.FEnd);
        if (w.FBitCount > 0)
            w.FOut.push_back(static_cast<std::uint8_t>(w.FBits));
        return std::move(w.FOut);
    }

private:
    static constexpr int kSlots = 1 << 14;

    explicit LzwWriter(int minCodeSize)
        : FMin(minCodeSize), FClear(1u << minCodeSize), FEnd(FClear + 1), FKeys(kSlots), FCodes(kSlots),
          FStamps(kSlots, 0) {
        reset();
    }

    void reset() {
        FWidth = FMin + 1;
        FNext = FEnd + 1;
        ++FEpoch;
    }

    static std::uint32_t slotOf(std::uint32_t key) { return (key * 2654435761u) >> (32 - 14); }

    int find(std::uint32_t key) const {
        for (std::uint32_t s = slotOf(key);; s = (s + 1) & (kSlots - 1)) {
            if (FStamps[s] != FEpoch)
                return -1;
            if (FKeys[s] == key)
                return FCodes[s];
        }
    }

    // Called after each emitted code: the decoder's table gains one entry per code read.
    void grow(std::uint32_t key, bool clearWhenFull) {
        if (FNext >= (1u << FWidth) && FWidth < 12)
            ++FWidth;
        if (FNext < 4096) {
            if (key != 0xffffffffu) {
                std::uint32_t s = slotOf(key);
                while (FStamps[s] == FEpoch)
                    s = (s + 1) & (kSlots - 1);
                FStamps[s] = FEpoch;
                FKeys[s] = key;
                FCodes[s] = static_cast<std::uint16_t>(FNext);
            }
            ++FNext;
        } else if (clearWhenFull) {
            put(FClear);
            reset();
        }
    }

    void put(std::uint32_t code) {
        FBits |= code << FBitCount;
        FBitCount += FWidth;
        while (FBitCount >= 8) {
            FOut.push_back(static_cast<std::uint8_t>(FBits));
            FBits >>= 8;
            FBitCount -= 8;
        }
    }

    int FMin;
    std::uint32_t FClear, FEnd;
    int FWidth = 0;
    std::uint32_t FNext = 0;
    std::vector<std::uint32_t> FKeys;
    std::vector<std::uint16_t> FCodes;
    std::vector<std::uint32_t> FStamps;
    std::uint32_t FEpoch = 0;
    std::uint32_t FBits = 0;
    int FBitCount = 0;
    std::vector<std::uint8_t> FOut;
};

// Builds a GIF stream block by block; nothing is checked, so broken files are easy to make.
class GifWriter {
public:
    std::vector<std::uint8_t> bytes;

    // Header and screen descriptor; a non-empty table becomes the global colour table
    // (padded with black to the next power of two, at least 2 entries).
    GifWriter& screen(int width, int height, const std::vector<Rgb>& globalTable = {}, int background = 0,
                      const char* version = "89a") {
        raw("GIF");
        raw(version);
        u16(width);
        u16(height);
        byte(globalTable.empty() ? 0 : 0x80 | 0x70 | tableSizeField(globalTable.size()));
        byte(background);
        byte(0);
        colorTable(globalTable);
        return *this;
    }

    GifWriter& control(int disposal, bool transparent, int transparentIndex, int delay) {
        byte(0x21);
        byte(0xF9);
        byte(4);
        byte(((disposal & 7) << 2) | (transparent ? 1 : 0));
        u16(delay);
        byte(transparentIndex);
        byte(0);
        return *this;
    }

    GifWriter& comment(const std::string& text) { return extension(0xFE, text); }
    GifWriter& loopForever() {
        byte(0x21);
        byte(0xFF);
        byte(11);
        raw("NETSCAPE2.0");
        byte(3);
        byte(1);
        u16(0);
        byte(0);
        return *this;
    }
    GifWriter& extension(int label, const std::string& data) {
        byte(0x21);
        byte(label);
        subBlocks(std::vector<std::uint8_t>(data.begin(), data.end()));
        return *this;
    }

    // An image of w x h colour indices given top to bottom; a non-empty table is its local table.
    GifWriter& image(int left, int top, int w, int h, const std::vector<std::uint8_t>& pixels,
                     const std::vector<Rgb>& localTable = {}, bool interlaced = false,
                     const LzwOptions& lzw = {}) {
        byte(0x2C);
        u16(left);
        u16(top);
        u16(w);
        u16(h);
        byte((localTable.empty() ? 0 : 0x80 | tableSizeField(localTable.size())) | (interlaced ? 0x40 : 0));
        colorTable(localTable);
        byte(lzw.minCodeSize);
        if (interlaced) {
            std::vector<std::uint8_t> ordered;
            ordered.reserve(pixels.size());
            static constexpr int kStart[4] = {0, 4, 2, 1};
            static constexpr int kStep[4] = {8, 8, 4, 2};
            for (int pass = 0; pass < 4; ++pass)
                for (int y = kStart[pass]; y < h; y += kStep[pass])
                    ordered.insert(ordered.end(), pixels.begin() + std::size_t(y) * w,
                                   pixels.begin() + std::size_t(y + 1) * w);
            subBlocks(LzwWriter::encode(ordered.data(), ordered.size(), lzw));
        } else {
            subBlocks(LzwWriter::encode(pixels.data(), pixels.size(), lzw));
        }
        return *this;
    }

    GifWriter& trailer() { return byte(0x3B); }

    GifWriter& byte(int value) {
        bytes.push_back(static_cast<std::uint8_t>(value));
        return *this;
    }
    GifWriter& u16(int value) { return byte(value & 0xff).byte((value >> 8) & 0xff); }
    GifWriter& raw(const std::string& text) {
        bytes.insert(bytes.end(), text.begin(), text.end());
        return *this;
    }
    // Data sub-blocks of up to 255 bytes and the zero-length terminator.
    GifWriter& subBlocks(const std::vector<std::uint8_t>& data) {
        for (std::size_t at = 0; at < data.size(); at += 255) {
            const std::size_t n = std::min<std::size_t>(255, data.size() - at);
            byte(static_cast<int>(n));
            bytes.insert(bytes.end(), data.begin() + at, data.begin() + at + n);
        }
        return byte(0);
    }

private:
    static int tableSizeField(std::size_t entries) {
        int n = 0;
        while ((std::size_t(2) << n) < entries && n < 7)
            ++n;
        return n;
    }
    void colorTable(const std::vector<Rgb>& table) {
        if (table.empty())
            return;
        const std::size_t size = std::size_t(2) << tableSizeField(table.size());
        for (std::size_t i = 0; i < size; ++i) {
            const Rgb c = i < table.size() ? table[i] : Rgb{};
            byte(c.r).byte(c.g).byte(c.b);
        }
    }
};

} // namespace quillo::gifgen
