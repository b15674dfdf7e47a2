#include "anigif/gifreader.h"

#include "anigif/gifblocks.h"
#include "anigif/lzw.h"

#include <QtEndian>

#include <algorithm>
#include <cstring>
#include <memory>

namespace quillo::gif {

namespace {

// Flags of a colour table entry: the platform's no-collapse flag.
constexpr std::uint8_t kEntryFlags = 4;

std::uint16_t le16(const std::uint8_t* p) {
    return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}

// One unaligned load (and a byte swap only on big-endian machines).
std::uint64_t load64le(const std::uint8_t* p) {
    return qFromLittleEndian<std::uint64_t>(p);
}

// The mask byte of eight pixels (the first in the low byte of pixels): bit 7 - i set when
// pixel i equals index.
std::uint8_t maskByte(std::uint64_t pixels, std::uint8_t index) {
    constexpr std::uint64_t kLow7 = 0x7F7F7F7F7F7F7F7FULL;
    const std::uint64_t v = pixels ^ (0x0101010101010101ULL * index);
    // High bit of each byte set exactly where that byte of v is zero.
    const std::uint64_t zero = ~(((v & kLow7) + kLow7) | v | kLow7);
    // Gathers bit 8i + 7 into bit 63 - i; the partial products never share a bit, so no carries.
    return static_cast<std::uint8_t>(((zero >> 7) * 0x8040201008040201ULL) >> 56);
}

} // namespace

// Decoding state of one image: the position in its code data and in the raster.
struct TGifReader::TImageState {
    TGifReader& reader;
    TLzwDecoder& lzw;
    // Image descriptor.
    int left = 0;
    int top = 0;
    int width = 0;
    int height = 0;
    bool interlaced = false;
    // Pixels at or beyond this column fall right of the screen and are dropped.
    int visibleWidth = 0;
    // Place in the image. The row may run past the image (a long last string, or the
    // interlace passes done); it is then only counted, for the end-of-image check.
    int column = 0;
    std::int64_t row = 0;
    int pass = 0;
    std::uint8_t* rowStart = nullptr; // the raster line of this row, null when it is not drawn
    // Code data: the current sub-block and the bits not yet taken.
    TSubBlock block;
    int blockPos = 0;
    std::uint64_t bits = 0;
    int bitCount = 0;

    TImageState(TGifReader& r, TLzwDecoder& decoder) : reader(r), lzw(decoder) {}

    // The raster line that the row lands on, when both the image and the screen hold it.
    void LoadRow() {
        const std::int64_t line = top + row;
        if (row < height && line < reader.FScreenHeight && visibleWidth > 0) {
            const auto offset = static_cast<std::size_t>(reader.FScreenHeight - 1 - line) * reader.FRowSize;
            rowStart = reader.FRaster.data() + offset + left;
        } else {
            rowStart = nullptr;
        }
    }

    void NextRow() {
        static constexpr int kPassStart[4] = {0, 4, 2, 1};
        static constexpr int kPassStep[4] = {8, 8, 4, 2};
        column = 0;
        if (!interlaced) {
            ++row;
        } else {
            row += kPassStep[pass];
            while (row >= height && pass < 3) {
                ++pass;
                row = kPassStart[pass];
            }
        }
        LoadRow();
    }

    // Takes the next byte of the code data into the bit buffer; false when the code data has
    // ended (a zero-length sub-block, or the end of the data).
    bool NextByte() {
        if (blockPos >= block.length) {
            block = reader.ReadSubBlock();
            blockPos = 0;
            if (block.length == 0) {
                return false;
            }
        }
        bits |= std::uint64_t(block.data[blockPos++]) << bitCount;
        bitCount += 8;
        return true;
    }

    // A code of n bits, least significant bit first; the end code when the data runs out.
    // Only bytes of the current sub-block are taken ahead; the next sub-block is read when its
    // bits are needed, so the sub-blocks consumed are exactly those the codes reach into.
    int ReadCode(int n) {
        if (bitCount < n) {
            if (block.length - blockPos >= 8 && bitCount <= 56) {
                bits |= load64le(block.data + blockPos) << bitCount;
                const int taken = (63 - bitCount) >> 3;
                blockPos += taken;
                bitCount += taken * 8;
            }
            while (bitCount < n) {
                if (!NextByte()) {
                    return lzw.EndCode();
                }
            }
        }
        const int code = static_cast<int>(bits & ((std::uint64_t(1) << n) - 1));
        bits >>= n;
        bitCount -= n;
        return code;
    }

    // PutPixel for a run of pixels: stores the part of each row segment that lies on the
    // screen, and moves on row by row.
    void PutPixel(const std::uint8_t* pixels, int count) {
        if (width == 0) {
            return; // an image without columns never completes a row: its codes change nothing
        }
        while (count > 0) {
            if (row >= height) {
                // Past the image: nothing more is stored, only the rows are counted.
                const std::int64_t total = std::int64_t(column) + count;
                row += (total / width) * (interlaced ? 2 : 1);
                column = static_cast<int>(total % width);
                return;
            }
            const int segment = std::min(count, width - column);
            if (rowStart != nullptr && column < visibleWidth) {
                const int stored = std::min(segment, visibleWidth - column);
                std::memcpy(rowStart + column, pixels, static_cast<std::size_t>(stored));
            }
            column += segment;
            pixels += segment;
            count -= segment;
            if (column == width) {
                NextRow();
            }
        }
    }

    // Moves over the leading pixels of a run of count that would not be stored (right of the
    // screen, below it, or past the image) without looking at them, and returns how many it
    // passed: count, or the place of the first pixel that lands on the screen. Whole rows below
    // the screen are passed in one step, so pixels nobody sees cost nothing per pixel.
    int SkipHidden(int count) {
        static constexpr int kPassStep[4] = {8, 8, 4, 2};
        int done = 0;
        while (done < count) {
            if (width == 0 || row >= height) {
                PutPixel(nullptr, count - done); // stores nothing here: only counts
                return count;
            }
            if (rowStart != nullptr && column < visibleWidth) {
                return done;
            }
            const int segment = std::min(count - done, width - column);
            column += segment;
            done += segment;
            if (column < width) {
                return count;
            }
            if (rowStart == nullptr) {
                // This row is below the screen, and so is every later row of this pass.
                const int step = interlaced ? kPassStep[pass] : 1;
                const std::int64_t rowsLeft = (height - 1 - row) / step;
                const std::int64_t whole = std::min<std::int64_t>((count - done) / width, rowsLeft);
                row += whole * step;
                done += static_cast<int>(whole * width);
            }
            NextRow();
        }
        return count;
    }

    // Emits the string of the code just handled.
    void OutputString(int length) {
        if (rowStart != nullptr && column + length <= visibleWidth) {
            // The whole string lands inside one visible row segment: write it in place.
            lzw.WriteString(rowStart + column);
            column += length;
            if (column == width) {
                NextRow();
            }
            return;
        }
        const int hidden = SkipHidden(length);
        if (hidden == length) {
            return;
        }
        std::uint8_t string[TLzwDecoder::kMaxCodes];
        lzw.WriteString(string);
        PutPixel(string + hidden, length - hidden);
    }

    // Decodes straight into the raster, string by string (see DecodeStaged for the usual way).
    void Decode() {
        for (;;) {
            const int code = ReadCode(lzw.CodeWidth());
            if (code == lzw.EndCode()) {
                break;
            }
            // Checked only after a code has been read, so that an end code sitting alone in a
            // further sub-block is still consumed and the terminator is what is read next.
            if (row == height) {
                break;
            }
            if (code == lzw.ClearCode()) {
                lzw.Clear();
                continue;
            }
            const int length = lzw.Handle(code);
            if (length == 0) {
                break; // a code with no string: the image ends here
            }
            OutputString(length);
        }
    }

    // The same decode, but the image goes into buffer first, all its rows one after the other in
    // the order they come, and only then row by row into the raster. Far fewer steps per pixel:
    // strings are copied from where they were written before, and clipping and interlace are
    // handled once a row. buffer holds width x height pixels plus the copy slack.
    void DecodeStaged(std::uint8_t* buffer) {
        const std::int64_t area = std::int64_t(width) * height;
        // The row passes the image height at the moment all rows are done; the first code read
        // then stops the image, unless the interlace passes left the row beyond the height.
        std::int64_t stopFrom = -1;
        std::int64_t stopTo = -1;
        if (RowAfterAllRows() == height) {
            stopFrom = area;
            stopTo = area + width;
        }
        std::int64_t at = 0; // pixels put so far, those past the image included
        for (;;) {
            const int code = ReadCode(lzw.CodeWidth());
            if (code == lzw.EndCode()) {
                break;
            }
            if (at >= stopFrom && at < stopTo) {
                break;
            }
            if (code == lzw.ClearCode()) {
                lzw.Clear();
                continue;
            }
            const int length = lzw.Handle(code, static_cast<std::uint32_t>(std::min(at, area)));
            if (length == 0) {
                break;
            }
            if (at < area) {
                lzw.CopyString(buffer, static_cast<std::uint32_t>(at));
            }
            at += length;
        }

        // Into the raster: every whole row, and the part of a row that the data ended in.
        const std::int64_t filled = std::min(at, area);
        row = 0;
        pass = 0;
        for (std::int64_t start = 0; start < filled; start += width) {
            LoadRow();
            if (rowStart != nullptr) {
                const auto count = static_cast<int>(std::min<std::int64_t>(width, filled - start));
                std::memcpy(rowStart, buffer + start,
                            static_cast<std::size_t>(std::min(count, visibleWidth)));
            }
            NextRow();
        }
    }

    // The row after the last row of the image has been filled.
    int RowAfterAllRows() const {
        if (!interlaced || height == 0) {
            return height;
        }
        static constexpr int kPassStart[4] = {0, 4, 2, 1};
        static constexpr int kPassStep[4] = {8, 8, 4, 2};
        int last = 3;
        while (last > 0 && kPassStart[last] >= height) {
            --last;
        }
        // The last pass that has rows ends on its last row; one more step leaves the image.
        const int lastRow =
            kPassStart[last] + (height - 1 - kPassStart[last]) / kPassStep[last] * kPassStep[last];
        int r = lastRow + kPassStep[last];
        for (int p = last; r >= height && p < 3;) {
            ++p;
            r = kPassStart[p];
        }
        return r;
    }
};

std::uint64_t TGifReader::FrameCost(std::int32_t width, std::int32_t height, bool transparent) {
    const auto w = static_cast<std::uint64_t>(width);
    const auto h = static_cast<std::uint64_t>(height);
    std::uint64_t bytes = ((w + 3) / 4 * 4) * h + 256 * 4 + kFrameFloor; // picture rows, colour table
    if (transparent) {
        bytes += ((w + 31) / 32 * 4) * h + kMaskFloor; // one bit a pixel
    }
    return bytes;
}

std::uint64_t TGifReader::NextFrameCost() const {
    return FrameCost(FScreenWidth, FScreenHeight, FHasTransparency || FForceTransparency) +
           (FLocalTable ? kLocalPaletteCost : 0);
}

void TGifReader::ReserveFrame(std::uint64_t bytes) {
    // The image buffer only speeds decoding up: it gives way to a frame, so that what is refused
    // never depends on it.
    if (FMemoryUsed + bytes > FMemoryLimit && !FImageBuffer.empty()) {
        FMemoryUsed -= FImageBuffer.capacity();
        std::vector<std::uint8_t>().swap(FImageBuffer);
    }
    ReserveMemory(bytes);
}

TGifReader::TGifReader() = default;
TGifReader::~TGifReader() = default;

std::size_t TGifReader::Read(void* dest, std::size_t count) {
    const auto available = static_cast<std::size_t>(FSource->size() - FPosition);
    const std::size_t n = std::min(count, available);
    if (n > 0) {
        std::memcpy(dest, FSource->constData() + FPosition, n);
        FPosition += static_cast<qsizetype>(n);
    }
    return n;
}

void TGifReader::ReadBuffer(void* dest, std::size_t count) {
    if (Read(dest, count) != count) {
        throw EStreamRead();
    }
}

void TGifReader::Open(const QByteArray& source) {
    FSource = &source;
    FForceTransparency = false;
    FRestoreBackground = false;
    FPosition = 0;

    if (Read(FSignature, 3) != 3 || std::memcmp(FSignature, "GIF", 3) != 0) {
        throw EGif("Not a GIF file");
    }
    // Fields that the data does not reach stay zero.
    std::uint8_t screen[10] = {};
    Read(screen, sizeof screen);
    std::memcpy(FSignature, screen, 3); // the version, read and ignored
    FScreenWidth = le16(screen + 3);
    FScreenHeight = le16(screen + 5);
    const std::uint8_t packed = screen[7];
    FColorCount = static_cast<std::uint16_t>(1u << ((packed & 7) + 1));
    FBackgroundIndex = screen[8];
    if (packed & 0x80) {
        ReadColorTable();
    }

    if (FScreenWidth > kMaxScreenWidth) {
        throw EGif("GIF screen too wide: " + std::to_string(FScreenWidth) + " pixels (at most " +
                   std::to_string(kMaxScreenWidth) + ")");
    }
    FRowSize = static_cast<std::uint16_t>((FScreenWidth + 3) & ~3);
    FMemoryUsed = 0;
    ReserveMemory(std::uint64_t(FRowSize) * std::uint64_t(FScreenHeight));

    InitBitmapInfo();
    std::unique_ptr<TGifPalette, void (*)(HPALETTE)> palette(CreateEmptyPalette(), DeleteObject);
    SetPaletteEntries(palette.get(), 0, FColorCount, FEntries.data());

    // The raster is counted now but made with the first image (see MakeRaster), so that a huge
    // screen with nothing on it costs nothing; until then it would hold only the background.
    FRaster.clear();
    FRowBuffer.assign(FRowSize, 0);
    ClearRaster();
    FPaletteHandle = palette.release();
}

void TGifReader::ReserveMemory(std::uint64_t bytes) {
    if (bytes > FMemoryLimit || FMemoryUsed + bytes > FMemoryLimit) {
        throw EGif("GIF too large: its frames would need more than " + std::to_string(FMemoryLimit) +
                   " bytes (screen " + std::to_string(FScreenWidth) + " x " + std::to_string(FScreenHeight) +
                   ")");
    }
    FMemoryUsed += bytes;
}

void TGifReader::ReadColorTable() {
    std::uint8_t table[3 * 256];
    ReadBuffer(table, 3 * std::size_t(FColorCount));
    for (int i = 0; i < FColorCount; ++i) {
        FEntries[i] = TPaletteEntry{table[3 * i], table[3 * i + 1], table[3 * i + 2], kEntryFlags};
    }
}

void TGifReader::InitBitmapInfo() {
    FBitmapInfo.biWidth = FScreenWidth;
    FBitmapInfo.biHeight = FScreenHeight;
    for (int i = 0; i < 256; ++i) {
        FBitmapInfo.bmiColors[i] = static_cast<std::uint16_t>(i);
    }
}

void TGifReader::MakeRaster() {
    const std::size_t size = std::size_t(FRowSize) * std::size_t(FScreenHeight);
    if (FRaster.size() != size) {
        FRaster.assign(size, FBackgroundIndex);
    }
}

void TGifReader::ClearRaster() {
    std::fill(FRowBuffer.begin(), FRowBuffer.end(), FBackgroundIndex);
    if (FRaster.empty()) {
        return; // not made yet: it will start as the background
    }
    for (std::int32_t y = 0; y < FScreenHeight; ++y) {
        std::copy(FRowBuffer.begin(), FRowBuffer.end(), FRaster.begin() + std::ptrdiff_t(y) * FRowSize);
    }
}

TGifReader::TSubBlock TGifReader::ReadSubBlock() {
    // A block cut short by the end of the data holds what is there; none at all is a
    // zero-length block.
    TSubBlock block;
    std::uint8_t length = 0;
    if (Read(&length, 1) == 0) {
        return block;
    }
    const auto available = static_cast<int>(std::min<qsizetype>(length, FSource->size() - FPosition));
    block.data = reinterpret_cast<const std::uint8_t*>(FSource->constData()) + FPosition;
    block.length = available;
    FPosition += available;
    return block;
}

void TGifReader::ReadExtension() {
    std::uint8_t label = 0;
    ReadBuffer(&label, 1);
    if (label == kGraphicControlLabel) {
        // Read as its six fixed bytes, whatever the block size byte says.
        std::uint8_t gce[6];
        ReadBuffer(gce, sizeof gce);
        const std::uint8_t packed = gce[1];
        if (packed & 0x01) {
            FHasTransparency = true;
            FTransparentIndex = gce[4];
        }
        // Disposal 2 and 3 both clear the whole screen, at once, before the next image.
        if ((packed & 0x18) == 0x08) {
            ClearRaster();
            FRestoreBackground = true;
        }
        FDelay = le16(gce + 2);
        return;
    }
    while (ReadSubBlock().length != 0) {
    }
}

void TGifReader::UseLocalColorTable(std::uint8_t packed) {
    FLocalTable = true;
    FSavedColorCount = FColorCount;
    std::copy_n(FEntries.begin(), FColorCount, FSavedEntries.begin());
    FSavedPalette = FPaletteHandle;
    FPaletteHandle = CreateEmptyPalette();
    FColorCount = static_cast<std::uint16_t>(1u << ((packed & 7) + 1));
    ReadColorTable();
    SetPaletteEntries(FPaletteHandle, 0, FColorCount, FEntries.data());
}

void TGifReader::RestoreGlobalColorTable() {
    FColorCount = FSavedColorCount;
    std::copy_n(FSavedEntries.begin(), FColorCount, FEntries.begin());
    FPaletteHandle = FSavedPalette;
    FLocalTable = false;
}

bool TGifReader::ReadImage() {
    std::uint8_t descriptor[9];
    if (Read(descriptor, sizeof descriptor) != sizeof descriptor) {
        return false; // cut inside the descriptor: no further frames
    }
    const std::uint8_t packed = descriptor[8];
    if (packed & 0x80) {
        UseLocalColorTable(packed);
    }
    std::uint8_t minimumCodeSize = 0;
    if (Read(&minimumCodeSize, 1) == 0) {
        return false;
    }
    if (minimumCodeSize > TLzwDecoder::kMaxMinimumCodeSize) {
        throw EGif("GIF image with LZW minimum code size " + std::to_string(minimumCodeSize) + " (at most " +
                   std::to_string(TLzwDecoder::kMaxMinimumCodeSize) + ")");
    }

    // Refuse a frame that cannot fit before the raster is made and the image decoded; it is
    // counted when it is made.
    const std::uint64_t frameCost = NextFrameCost();
    if (FMemoryUsed + frameCost > FMemoryLimit) {
        ReserveFrame(frameCost);
    }
    MakeRaster();

    auto lzw = std::make_unique<TLzwDecoder>();
    lzw->Start(minimumCodeSize);
    TImageState image(*this, *lzw);
    image.left = le16(descriptor);
    image.top = le16(descriptor + 2);
    image.width = le16(descriptor + 4);
    image.height = le16(descriptor + 6);
    image.interlaced = (packed & 0x40) != 0;
    image.visibleWidth = std::clamp(FScreenWidth - image.left, 0, image.width);
    image.block = ReadSubBlock();
    // Images far larger than the screen (only broken files have them) are decoded straight
    // into the raster, so that they need no buffer of their own size; so are large images when
    // the buffer would take the memory still left for the frames.
    const std::uint64_t area = std::uint64_t(image.width) * std::uint64_t(image.height);
    const std::size_t needed = std::size_t(area) + TLzwDecoder::kMaxCodes + TLzwDecoder::kCopySlack;
    bool staged = !FDirectDecode && image.width > 0 && (area <= kStagedAreaFloor || area <= FRaster.size());
    if (staged && FImageBuffer.size() < needed) {
        // The buffer is counted like the frames, but only taken where it leaves room for this frame.
        const std::uint64_t held = FImageBuffer.capacity();
        if (FMemoryUsed - held + needed + frameCost <= FMemoryLimit) {
            std::vector<std::uint8_t>().swap(FImageBuffer);
            FMemoryUsed -= held;
            FImageBuffer.resize(needed);
            FMemoryUsed += FImageBuffer.capacity();
        } else {
            staged = false;
        }
    }
    if (staged) {
        image.DecodeStaged(FImageBuffer.data());
    } else {
        image.LoadRow();
        image.Decode();
    }
    // After an end code in the last sub-block this reads the terminator; when the data ran
    // out at the terminator itself, it skips one more sub-block.
    ReadSubBlock();
    return true;
}

bool TGifReader::ReadFrame(TGifBitmap*& frame) {
    for (;;) {
        if (FPosition >= FSource->size()) {
            return false;
        }
        std::uint8_t introducer = 0;
        Read(&introducer, 1);
        if (introducer == kExtensionIntroducer) {
            ReadExtension();
            continue;
        }
        if (introducer == kTrailer) {
            continue; // not the end here: an image after the trailer is still read
        }
        if (introducer != kImageSeparator) {
            return false;
        }
        break;
    }

    FLocalTable = false;
    struct LocalTableGuard {
        TGifReader& reader;
        bool keepPalette = false;
        ~LocalTableGuard() {
            if (reader.FLocalTable) {
                if (!keepPalette) {
                    DeleteObject(reader.FPaletteHandle);
                }
                reader.RestoreGlobalColorTable();
            }
        }
    } guard{*this};

    if (!ReadImage()) {
        return false;
    }
    if (!FHasTransparency && FForceTransparency) {
        FHasTransparency = true;
        // The bottom-left pixel; a screen without pixels has only its background.
        FTransparentIndex = FRaster.empty() ? FBackgroundIndex : FRaster[0];
    }
    ReserveFrame(FrameCost(FScreenWidth, FScreenHeight, FHasTransparency) +
                 (FLocalTable ? kLocalPaletteCost : 0));
    auto made = std::make_unique<TGifBitmap>(FScreenWidth, FScreenHeight, FHasTransparency);
    made->FFrameDelay = FDelay;
    made->FFramePalette = FPaletteHandle;
    Render(*made);
    guard.keepPalette = true;
    frame = made.release();
    return true;
}

void TGifReader::Render(TGifBitmap& frame) {
    const int width = FScreenWidth;
    const int height = FScreenHeight;
    if (width == 0 || height == 0) {
        return; // no pixels; the colours of an empty picture do not matter
    }
    if (frame.FIsTransparent) {
        // Mask: white exactly where the raster holds the transparent index.
        const std::uint8_t t = FTransparentIndex;
        for (int y = 0; y < height; ++y) {
            const std::uint8_t* src = FRaster.data() + std::size_t(height - 1 - y) * FRowSize;
            std::uint8_t* dst = frame.FMaskBitmap.scanLine(y);
            int x = 0;
            for (; x + 8 <= width; x += 8, ++dst) {
                *dst = maskByte(load64le(src + x), t);
            }
            if (x < width) {
                unsigned byte = 0;
                for (int i = 0; i < 8; ++i) {
                    byte = (byte << 1) | unsigned(x + i < width && src[x + i] == t);
                }
                *dst = static_cast<std::uint8_t>(byte);
            }
        }
        // The transparent entry turns black, and stays so for the later frames.
        FEntries[FTransparentIndex] = TPaletteEntry{};
        SetPaletteEntries(FPaletteHandle, 0, FColorCount, FEntries.data());
    }

    // Each pixel takes the colour of its palette entry; entries beyond the table are black.
    QList<QRgb> colors(256);
    for (int i = 0; i < 256; ++i) {
        const TPaletteEntry& e = FPaletteHandle->entries[FBitmapInfo.bmiColors[i]];
        colors[i] = qRgb(e.peRed, e.peGreen, e.peBlue);
    }
    frame.FImageBitmap.setColorTable(colors);
    for (int y = 0; y < height; ++y) {
        std::memcpy(frame.FImageBitmap.scanLine(y), FRaster.data() + std::size_t(height - 1 - y) * FRowSize,
                    std::size_t(width));
    }
}

} // namespace quillo::gif
