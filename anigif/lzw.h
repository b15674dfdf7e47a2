#pragma once

#include <array>
#include <cstdint>
#include <cstring>

namespace quillo::gif {

// The string table of GIF's variable-length-code LZW. The caller reads the codes (their width
// is CodeWidth()), stops at EndCode(), calls Clear() for ClearCode() and Handle() for every other
// code, then fetches the code's string with WriteString() or CopyString().
//
// Bounds: every entry's prefix is a smaller code, so a string is at most kMaxCodes pixels long
// and walking it never leaves the table; a code with no string is refused by Handle() without
// touching the table.
//
// Two ways to get the strings out. WriteString() walks the prefix chain, one table load per
// pixel, and can write anywhere. CopyString() is for a caller that puts every string of the
// image one after the other into one buffer: each entry is the previous string plus one pixel,
// and that previous string is already in the buffer, so the entry's string is copied from
// there, 16 bytes at a time.
class TLzwDecoder {
public:
    static constexpr int kMaxCodes = 4096;
    static constexpr int kMaxCodeWidth = 12;
    // Larger minimum code sizes would need codes wider than kMaxCodeWidth bits.
    static constexpr int kMaxMinimumCodeSize = 11;

    // Starts an image with the given minimum code size (0 to kMaxMinimumCodeSize), in the
    // state that a clear code sets.
    void Start(int minimumCodeSize);
    // The state a clear code sets: a table of the root codes only, the narrowest width.
    void Clear();

    int ClearCode() const { return FClearCode; }
    int EndCode() const { return FClearCode + 1; }
    int CodeWidth() const { return FCodeWidth; }
    int NextFreeCode() const { return FNextFree; }

    // Handles a code other than the clear and the end code: adds the table entry it implies
    // and makes it the current code. Returns the length of its string (1 to kMaxCodes), or 0
    // when the code has no string (above the next free code, or equal to it with no previous
    // code); the state is then unchanged.
    // at: where the caller puts this code's string (only CopyString() needs it).
    int Handle(int code, std::uint32_t at = 0) {
        const bool full = FNextFree >= kMaxCodes;
        if (code > FNextFree || (code == FNextFree && FPrevious == kNone)) {
            return 0;
        }
        Entry* added = nullptr;
        if (!full) {
            // Provisional entry: the previous string plus its own first pixel; this is the
            // string of the code that is not yet in the table.
            added = &FTable[FNextFree];
            if (FPrevious == kNone) {
                *added = Entry{0, 0, 1, FFirstPixel, FFirstPixel};
            } else {
                *added =
                    Entry{FPreviousAt, static_cast<std::uint16_t>(FPrevious),
                          static_cast<std::uint16_t>(FTable[FPrevious].length + 1), FFirstPixel, FFirstPixel};
            }
        }
        const Entry& current = FTable[code];
        FFirstPixel = current.first;
        if (added != nullptr && code < FNextFree) {
            added->suffix = FFirstPixel;
        }
        if (FPrevious != kNone && !full) {
            ++FNextFree;
            if (FNextFree == FLimit && FCodeWidth < kMaxCodeWidth) {
                ++FCodeWidth;
                FLimit <<= 1;
            }
        }
        FPrevious = code;
        FPreviousAt = at;
        return current.length;
    }

    // Writes the string of the current code into dest[0, length).
    void WriteString(std::uint8_t* dest) const {
        int code = FPrevious;
        for (int i = FTable[code].length; i-- > 0;) {
            const Entry& e = FTable[code];
            dest[i] = e.suffix;
            code = e.prefix;
        }
    }

    // Bytes past a string that CopyString() may write and past the buffer's filled part that it
    // may read: the caller's buffer must have them.
    static constexpr int kCopySlack = 16;

    // Writes the string of the current code at buffer + at, the place given to Handle(), copying
    // it from where the earlier strings went.
    void CopyString(std::uint8_t* buffer, std::uint32_t at) const {
        const Entry& e = FTable[FPrevious];
        std::uint8_t* dest = buffer + at;
        if (FPrevious < FClearCode) {
            dest[0] = e.suffix;
            return;
        }
        // The entry's bytes start at e.at: its prefix string and, right after it, the first pixel
        // of the string that followed. All of it lies before dest, except for the code that is
        // not yet in the table, whose last byte would be dest[0]; the suffix puts that right.
        // A string longer than 16 is at least 16 bytes behind dest, so each 16-byte load reads
        // only bytes already written.
        const std::uint8_t* source = buffer + e.at;
        const int length = e.length;
        int i = 0;
        do {
            copy16(dest + i, source + i);
            i += 16;
        } while (i < length);
        dest[length - 1] = e.suffix;
    }

    // CopyString for a buffer of colours (one 32-bit value a pixel), with the pixels of root codes
    // (a string's first pixel and every suffix) looked up in colours. The prefix string (all but
    // the last pixel) was written before, at least its own length behind dest, so it is copied in
    // one piece; nothing past the string is written.
    void CopyColourString(std::uint32_t* buffer, std::uint32_t at, const std::uint32_t* colours) const {
        const Entry& e = FTable[FPrevious];
        std::uint32_t* dest = buffer + at;
        if (FPrevious < FClearCode) {
            dest[0] = colours[e.suffix];
            return;
        }
        const std::uint32_t* source = buffer + e.at;
        const int length = e.length;
        if (length <= 4) {
            for (int i = 0; i < length - 1; ++i)
                dest[i] = source[i];
        } else {
            std::memcpy(dest, source, std::size_t(length - 1) * sizeof(std::uint32_t));
        }
        dest[length - 1] = colours[e.suffix];
    }

    // The current code's string as CopyString finds it: where its prefix (all but the last pixel)
    // was written, its length and its last pixel; a root code's string is its suffix alone.
    struct TStringSource {
        std::uint32_t at;
        int length;
        std::uint8_t suffix;
        bool root;
    };
    TStringSource CurrentString() const {
        const Entry& e = FTable[FPrevious];
        return {e.at, e.length, e.suffix, FPrevious < FClearCode};
    }

    // As CopyColourString, faster for short strings, but the 3 pixels past a string of up to 16 may
    // be left overwritten: for a caller that writes the strings one after the other (each string's
    // first 4 pixels cover them) and puts right the 3 pixels after the last one.
    void CopyColourStringOver(std::uint32_t* buffer, std::uint32_t at, const std::uint32_t* colours) const {
        const Entry& e = FTable[FPrevious];
        std::uint32_t* dest = buffer + at;
        if (FPrevious < FClearCode) {
            dest[0] = colours[e.suffix];
            return;
        }
        const std::uint32_t* source = buffer + e.at;
        const int length = e.length;
        if (length <= 16) {
            // 4 pixels a chunk: a string longer than 4 is at least 4 behind dest, so each chunk
            // reads only pixels already written.
            int i = 0;
            do {
                std::uint32_t chunk[4];
                std::memcpy(chunk, source + i, sizeof chunk);
                std::memcpy(dest + i, chunk, sizeof chunk);
                i += 4;
            } while (i < length);
        } else {
            std::memcpy(dest, source, std::size_t(length - 1) * sizeof(std::uint32_t));
        }
        dest[length - 1] = colours[e.suffix];
    }

private:
    static void copy16(std::uint8_t* dest, const std::uint8_t* source) {
        std::uint8_t chunk[16];
        std::memcpy(chunk, source, 16);
        std::memcpy(dest, chunk, 16);
    }

public:
private:
    static constexpr int kNone = kMaxCodes;

    struct Entry {
        std::uint32_t at;     // where the string can be copied from (CopyString)
        std::uint16_t prefix; // code of the string without its last pixel (roots: unused)
        std::uint16_t length; // pixels in the string
        std::uint8_t suffix;  // last pixel
        std::uint8_t first;   // first pixel
    };

    std::array<Entry, kMaxCodes> FTable{};
    int FMinimumCodeSize = 0;
    int FClearCode = 1;
    int FCodeWidth = 1;
    int FLimit = 2;
    int FNextFree = 3;
    int FPrevious = kNone;
    std::uint32_t FPreviousAt = 0;
    std::uint8_t FFirstPixel = 0;
};

} // namespace quillo::gif
