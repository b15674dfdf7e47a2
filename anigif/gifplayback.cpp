#include "anigif/gifplayback.h"

#include "anigif/gifblocks.h"
#include "anigif/lzw.h"

#include <QtEndian>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>

namespace quillo::gif {

namespace {

constexpr QRgb kOpaqueBlack = 0xFF000000u;
// Images up to this many pixels, or up to the screen's size, are decoded into a buffer of their
// own size first (fast); larger ones, which only broken files have, straight onto the canvas.
constexpr std::uint64_t kStagedAreaFloor = std::uint64_t(1) << 20;

std::uint16_t le16(const std::uint8_t* p) {
    return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}

// The image row that the s-th row of the code data fills: rows in order, or the four interlace
// passes (every 8th row from 0, every 8th from 4, every 4th from 2, every 2nd from 1).
int interlacedRow(std::int64_t s, int height) {
    const std::int64_t pass0 = (std::int64_t(height) + 7) / 8;
    const std::int64_t pass1 = (std::int64_t(height) + 3) / 8;
    const std::int64_t pass2 = (std::int64_t(height) + 1) / 4;
    if (s < pass0)
        return static_cast<int>(s * 8);
    s -= pass0;
    if (s < pass1)
        return static_cast<int>(4 + s * 8);
    s -= pass1;
    if (s < pass2)
        return static_cast<int>(2 + s * 4);
    s -= pass2;
    return static_cast<int>(1 + s * 2);
}

// Reads LZW codes of any width from an image's sub-blocks, least significant bit first. At the end
// of the code data (its terminator, or the end of the data) every further code is the end code.
struct TCodeReader {
    const std::uint8_t* data;
    qsizetype size;
    qsizetype position;
    int blockLeft = 0;
    bool terminated = false;
    std::uint64_t bits = 0;
    int bitCount = 0;

    int Read(int width, int endCode) {
        while (bitCount < width) {
            if (blockLeft == 0) {
                if (terminated || position >= size) {
                    terminated = true;
                    return endCode;
                }
                const int length = data[position++];
                blockLeft = static_cast<int>(std::min<qsizetype>(length, size - position));
                if (blockLeft == 0) {
                    terminated = true;
                    return endCode;
                }
            }
            // As many whole bytes as the bit buffer holds: one unaligned load where 8 bytes are
            // there, else byte by byte.
            if (blockLeft >= 8) {
                bits |= qFromLittleEndian<std::uint64_t>(data + position) << bitCount;
                const int taken = (63 - bitCount) >> 3;
                position += taken;
                blockLeft -= taken;
                bitCount += taken * 8;
                continue;
            }
            while (blockLeft > 0 && bitCount <= 56) {
                bits |= std::uint64_t(data[position++]) << bitCount;
                --blockLeft;
                bitCount += 8;
            }
        }
        const int code = static_cast<int>(bits & ((std::uint64_t(1) << width) - 1));
        bits >>= width;
        bitCount -= width;
        return code;
    }
};

} // namespace

// One image as its descriptor and code data give it, clipped to the screen where it is drawn.
struct TGifPlayback::TImageHeader {
    int left = 0;
    int top = 0;
    int width = 0;
    int height = 0;
    bool interlaced = false;
    int minimumCodeSize = 0;
};

TGifPlayback::TGifPlayback(QByteArray data, std::uint64_t memoryLimit)
    : FData(std::move(data)), FMemoryLimit(memoryLimit) {
    char signature[3] = {};
    if (Read(signature, 3) != 3 || std::memcmp(signature, "GIF", 3) != 0)
        throw EGif("Not a GIF file");
    // As the decoder does: fields that the data does not reach stay zero.
    std::uint8_t screen[10] = {};
    Read(screen, sizeof screen);
    FScreenWidth = le16(screen + 3);
    FScreenHeight = le16(screen + 5);
    const std::uint8_t packed = screen[7];
    FGlobal.fill(kOpaqueBlack);
    if (packed & 0x80) {
        ReadColorTable(FGlobal, 1 << ((packed & 7) + 1));
        FHasGlobal = true;
    }
    FFirstBlock = FPosition;
    ReserveMemory(std::uint64_t(FScreenWidth) * std::uint64_t(FScreenHeight) * 4);
    if (FScreenWidth > 0 && FScreenHeight > 0) {
        FCanvas = QImage(FScreenWidth, FScreenHeight, QImage::Format_ARGB32_Premultiplied);
        if (FCanvas.isNull())
            throw std::bad_alloc();
    }
}

void TGifPlayback::ClearCanvas() {
    if (FCanvasState == TCanvasState::Unfilled) {
        if (!FCanvas.isNull())
            FCanvas.fill(Qt::transparent);
        FCanvasState = TCanvasState::Clear;
    }
}

TGifPlayback::~TGifPlayback() = default;

void TGifPlayback::ReserveMemory(std::uint64_t bytes) {
    if (bytes > FMemoryLimit || FMemoryUsed + bytes > FMemoryLimit)
        throw EGif("GIF too large to play: it would need more than " + std::to_string(FMemoryLimit) +
                   " bytes (screen " + std::to_string(FScreenWidth) + " x " + std::to_string(FScreenHeight) +
                   ")");
    FMemoryUsed += bytes;
}

std::size_t TGifPlayback::Read(void* dest, std::size_t count) {
    const auto available = static_cast<std::size_t>(FData.size() - FPosition);
    const std::size_t n = std::min(count, available);
    if (n > 0) {
        std::memcpy(dest, FData.constData() + FPosition, n);
        FPosition += static_cast<qsizetype>(n);
    }
    return n;
}

bool TGifPlayback::ReadExact(void* dest, std::size_t count) {
    return Read(dest, count) == count;
}

void TGifPlayback::ReadColorTable(std::array<QRgb, 256>& table, int count) {
    std::uint8_t bytes[3 * 256];
    if (!ReadExact(bytes, 3 * std::size_t(count)))
        throw EStreamRead();
    table.fill(kOpaqueBlack);
    for (int i = 0; i < count; ++i)
        table[i] = qRgb(bytes[3 * i], bytes[3 * i + 1], bytes[3 * i + 2]);
}

// The length byte of the next sub-block; -1 at the end of the data.
int TGifPlayback::ReadSubBlockLength() {
    std::uint8_t length = 0;
    return Read(&length, 1) == 1 ? length : -1;
}

// Skips sub-blocks up to and including the terminator; false when the data ends first.
bool TGifPlayback::SkipSubBlocks() {
    for (;;) {
        const int length = ReadSubBlockLength();
        if (length <= 0)
            return length == 0;
        if (FData.size() - FPosition < length) {
            FPosition = FData.size(); // the data ends inside this sub-block: nothing follows
            return false;
        }
        FPosition += length;
    }
}

bool TGifPlayback::ReadExtension(bool counting) {
    std::uint8_t label = 0;
    if (!ReadExact(&label, 1))
        return false;
    const int length = ReadSubBlockLength();
    if (length < 0)
        return false;
    std::uint8_t block[255] = {};
    if (length > 0 && !ReadExact(block, std::size_t(length)))
        return false;
    if (label == kGraphicControlLabel && length >= 4 && !counting) {
        const std::uint8_t packed = block[0];
        FControl.present = true;
        FControl.disposal = (packed >> 2) & 7;
        FControl.transparent = (packed & 1) != 0;
        FControl.delay = le16(block + 1);
        FControl.transparentIndex = block[3];
        if ((packed & 0x18) == 0x08)
            FRestoreBackground = true;
    }
    if (label == kApplicationLabel && length == 11 &&
        (std::memcmp(block, "NETSCAPE2.0", 11) == 0 || std::memcmp(block, "ANIMEXTS1.0", 11) == 0)) {
        const int sub = ReadSubBlockLength();
        if (sub < 0)
            return false;
        std::uint8_t loop[255] = {};
        if (sub > 0 && !ReadExact(loop, std::size_t(sub)))
            return false;
        if (sub >= 3 && loop[0] == 1 && !FLoopCount)
            FLoopCount = le16(loop + 1);
        if (sub == 0)
            return true;
    }
    if (length == 0)
        return true;
    return SkipSubBlocks();
}

int TGifPlayback::PlayCount() const {
    if (!FLoopCount)
        return 1;
    return *FLoopCount == 0 ? 0 : 1 + *FLoopCount;
}

void TGifPlayback::ApplyDisposal() {
    if (FFrameIndex < 0 || FFrameRect.isEmpty())
        return;
    const int disposal = FShownControl.disposal;
    const QRect r = FFrameRect;
    if (disposal == 2) {
        for (int y = r.top(); y <= r.bottom(); ++y)
            std::memset(reinterpret_cast<QRgb*>(FCanvas.scanLine(y)) + r.left(), 0,
                        std::size_t(r.width()) * sizeof(QRgb));
    } else if ((disposal == 3 || disposal == 4) && !FSaved.isNull()) {
        for (int y = 0; y < r.height(); ++y)
            std::memcpy(reinterpret_cast<QRgb*>(FCanvas.scanLine(r.top() + y)) + r.left(),
                        FSaved.constScanLine(y), std::size_t(r.width()) * sizeof(QRgb));
    }
    FShownControl = TControl{};
}

// Reads the blocks up to and including the next image separator, the extensions on the way
// through ReadExtension. False at the trailer, at a byte that starts no block and at the end.
bool TGifPlayback::ReachImage(bool counting) {
    for (;;) {
        std::uint8_t introducer = 0;
        if (Read(&introducer, 1) != 1)
            return false;
        if (introducer != kExtensionIntroducer)
            return introducer == kImageSeparator;
        if (!ReadExtension(counting))
            return false;
    }
}

bool TGifPlayback::NextFrame() {
    if (FEnded)
        return false;
    if (ReachImage(false) && ReadAndDrawImage()) {
        ++FFrameIndex;
        return true;
    }
    if (FFrameIndex < 0)
        ClearCanvas(); // no frame at all: the canvas shows nothing
    FEnded = true;
    FFrameCount = FFrameIndex + 1;
    return false;
}

void TGifPlayback::Rewind() {
    FPosition = FFirstBlock;
    FControl = TControl{};
    FShownControl = TControl{};
    FFrameRect = QRect();
    FFrameIndex = -1;
    FFrameDelay = 0;
    FEnded = false;
    FCanvasState = TCanvasState::Unfilled;
}

int TGifPlayback::CountFrames() {
    if (FFrameCount >= 0)
        return FFrameCount;
    const qsizetype start = FPosition;
    int count = FFrameIndex + 1;
    while (ReachImage(true)) {
        std::uint8_t descriptor[9];
        if (!ReadExact(descriptor, sizeof descriptor))
            break;
        if (descriptor[8] & 0x80) {
            const qsizetype table = 3 * (qsizetype(1) << ((descriptor[8] & 7) + 1));
            if (FData.size() - FPosition < table)
                break;
            FPosition += table;
        }
        std::uint8_t codeSize = 0;
        if (!ReadExact(&codeSize, 1) || codeSize > TLzwDecoder::kMaxMinimumCodeSize)
            break;
        ++count; // shown as far as its data goes
        if (!SkipSubBlocks())
            break;
    }
    FPosition = start;
    FFrameCount = count;
    return count;
}

bool TGifPlayback::FrameHasTransparency() const {
    if (FCanvas.isNull())
        return false;
    for (int y = 0; y < FCanvas.height(); ++y) {
        const auto* row = reinterpret_cast<const QRgb*>(FCanvas.constScanLine(y));
        for (int x = 0; x < FCanvas.width(); ++x)
            if ((row[x] >> 24) != 0xFF)
                return true;
    }
    return false;
}

// What drawing one image needs: its header, the colours it is drawn in and its code data. The
// code data is read through a reader of its own, so that the copies into the canvas (which may
// alias anything) do not make the compiler reload the reading state.
struct TGifPlayback::TImageDraw {
    TImageHeader image;
    QRect rect; // the image's rectangle clipped to the screen
    const std::array<QRgb, 256>* colours = nullptr;
    // The colours with the transparent index as 0: for a canvas that holds nothing yet, where every
    // pixel may be written.
    std::array<QRgb, 256> clearing{};
    bool transparent = false;
    std::uint8_t transparentIndex = 0;
    TCodeReader codes;
    TLzwDecoder* lzw = nullptr;
    std::uint64_t area = 0;

    // The next code that is not a clear code (a clear code empties the string table); the end
    // code where the data ends.
    int NextCode() {
        for (;;) {
            const int code = codes.Read(lzw->CodeWidth(), lzw->EndCode());
            if (code != lzw->ClearCode())
                return code;
            lzw->Clear();
        }
    }
};

bool TGifPlayback::ReadImageHeader(TImageHeader& image, std::array<QRgb, 256>& local,
                                   const std::array<QRgb, 256>*& colours) {
    std::uint8_t descriptor[9];
    if (!ReadExact(descriptor, sizeof descriptor))
        return false;
    image.left = le16(descriptor);
    image.top = le16(descriptor + 2);
    image.width = le16(descriptor + 4);
    image.height = le16(descriptor + 6);
    const std::uint8_t packed = descriptor[8];
    image.interlaced = (packed & 0x40) != 0;
    colours = &FGlobal;
    try {
        if (packed & 0x80) {
            ReadColorTable(local, 1 << ((packed & 7) + 1));
            colours = &local;
        }
    } catch (const EStreamRead&) {
        return false;
    }
    std::uint8_t codeSize = 0;
    if (!ReadExact(&codeSize, 1) || codeSize > TLzwDecoder::kMaxMinimumCodeSize)
        return false;
    image.minimumCodeSize = codeSize;
    return true;
}

TGifPlayback::TControl TGifPlayback::BeginImage(const QRect& rect) {
    // The frame shown goes as its disposal says, and this image's control takes effect; the one
    // read now is used up.
    ApplyDisposal();
    const TControl control = FControl;
    FControl = TControl{};
    if ((control.disposal == 3 || control.disposal == 4) && !rect.isEmpty()) {
        ClearCanvas();
        // One saved rectangle at a time, counted as it grows and shrinks.
        if (FSaved.size() != rect.size()) {
            const std::uint64_t held = FSaved.isNull() ? 0 : std::uint64_t(FSaved.sizeInBytes());
            const std::uint64_t bytes = std::uint64_t(rect.width()) * std::uint64_t(rect.height()) * 4;
            FSaved = QImage();
            FMemoryUsed -= held;
            ReserveMemory(bytes);
            FSaved = QImage(rect.size(), QImage::Format_ARGB32_Premultiplied);
            if (FSaved.isNull())
                throw std::bad_alloc();
        }
        for (int y = 0; y < rect.height(); ++y)
            std::memcpy(FSaved.scanLine(y),
                        reinterpret_cast<const QRgb*>(FCanvas.constScanLine(rect.top() + y)) + rect.left(),
                        std::size_t(rect.width()) * sizeof(QRgb));
    }
    FShownControl = control;
    FFrameRect = rect;
    FFrameDelay = control.delay;
    return control;
}

bool TGifPlayback::ReadAndDrawImage() {
    TImageDraw draw;
    std::array<QRgb, 256> local;
    if (!ReadImageHeader(draw.image, local, draw.colours))
        return false;
    const TImageHeader& image = draw.image;
    draw.rect =
        QRect(image.left, image.top, image.width, image.height) & QRect(0, 0, FScreenWidth, FScreenHeight);
    const TControl control = BeginImage(draw.rect);

    // Colours as drawn: premultiplied, which for opaque colours is the colour itself.
    draw.transparent = control.transparent;
    draw.transparentIndex = control.transparentIndex;
    draw.clearing = *draw.colours;
    if (draw.transparent)
        draw.clearing[draw.transparentIndex] = 0;
    draw.codes =
        TCodeReader{reinterpret_cast<const std::uint8_t*>(FData.constData()), FData.size(), FPosition};
    // One string table for every image (Start sets all of it that an image reads).
    if (!FLzw)
        FLzw = std::make_unique<TLzwDecoder>();
    draw.lzw = FLzw.get();
    draw.lzw->Start(image.minimumCodeSize);
    draw.area = std::uint64_t(image.width) * std::uint64_t(image.height);

    // Full-width rows land one after the other on the canvas: the strings are then copied there as
    // colours, with no buffer in between. A transparent pixel must leave what is below, which such
    // a copy keeps only on a clear canvas (where it is transparent too).
    const bool fullWidth = !FDirectDecode && image.left == 0 && image.width == FScreenWidth &&
                           image.top + image.height <= FScreenHeight && draw.area > 0 &&
                           (!draw.transparent || FCanvasState != TCanvasState::Drawn);
    if (fullWidth && !image.interlaced)
        DrawRowsInOrder(draw);
    else if (fullWidth)
        DrawInterlacedRows(draw);
    else if (draw.area > 0 && !draw.rect.isEmpty())
        DrawClipped(draw);
    ClearCanvas(); // an image with no pixels on the screen still shows a frame
    // The rest of the code data up to its terminator.
    FPosition = draw.codes.position;
    if (!draw.codes.terminated) {
        FPosition += draw.codes.blockLeft;
        SkipSubBlocks();
    }
    return true;
}

void TGifPlayback::ClearRowsBesideImage(const TImageHeader& image) {
    for (int y = 0; y < FScreenHeight; ++y)
        if (y < image.top || y >= image.top + image.height)
            std::memset(FCanvas.scanLine(y), 0, std::size_t(FScreenWidth) * sizeof(QRgb));
}

void TGifPlayback::DrawRowsInOrder(TImageDraw& draw) {
    TLzwDecoder* const lzw = draw.lzw;
    const std::uint64_t area = draw.area;
    // On a canvas that holds nothing, the pixels past the last string are put right by clearing
    // them; otherwise each copy keeps them as they were.
    const bool canvasClear = FCanvasState != TCanvasState::Drawn;
    if (FCanvasState == TCanvasState::Unfilled)
        ClearRowsBesideImage(draw.image);
    const QRgb* lut = draw.clearing.data();
    auto* base = reinterpret_cast<std::uint32_t*>(FCanvas.scanLine(draw.image.top));
    TCodeReader codes = draw.codes; // a local copy, for the reason TImageDraw gives
    auto nextCode = [&] {
        for (;;) {
            const int code = codes.Read(lzw->CodeWidth(), lzw->EndCode());
            if (code != lzw->ClearCode())
                return code;
            lzw->Clear();
        }
    };
    std::uint8_t string[TLzwDecoder::kMaxCodes];
    std::uint64_t at = 0;
    while (at < area) {
        const int code = nextCode();
        if (code == lzw->EndCode())
            break;
        const int length = lzw->Handle(code, static_cast<std::uint32_t>(at));
        if (length == 0)
            break;
        if (at + std::uint64_t(length) + 3 <= area) {
            if (canvasClear)
                lzw->CopyColourStringOver(base, static_cast<std::uint32_t>(at), lut);
            else
                lzw->CopyColourString(base, static_cast<std::uint32_t>(at), lut);
        } else {
            // The last strings: nothing may go past the image.
            lzw->WriteString(string);
            const auto n = static_cast<int>(std::min<std::uint64_t>(std::uint64_t(length), area - at));
            for (int i = 0; i < n; ++i)
                base[at + std::uint64_t(i)] = lut[string[i]];
        }
        at += static_cast<std::uint64_t>(length);
    }
    draw.codes = codes;
    if (canvasClear && at < area)
        std::memset(base + at, 0, std::size_t(area - at) * sizeof(QRgb)); // never reached: transparent
    FCanvasState = TCanvasState::Drawn;
}

void TGifPlayback::DrawInterlacedRows(TImageDraw& draw) {
    // Each pixel goes straight to its place, the strings copied there as colours run by run (a run
    // ends where a row of either the string or its source ends), following the rows in the order
    // they come.
    const TImageHeader& image = draw.image;
    TLzwDecoder* const lzw = draw.lzw;
    const std::uint64_t area = draw.area;
    const int width = image.width;
    std::vector<std::uint32_t*> rowAt(static_cast<std::size_t>(image.height));
    for (int s = 0; s < image.height; ++s)
        rowAt[std::size_t(s)] =
            reinterpret_cast<std::uint32_t*>(FCanvas.scanLine(image.top + interlacedRow(s, image.height)));
    const bool canvasClear = FCanvasState != TCanvasState::Drawn;
    if (FCanvasState == TCanvasState::Unfilled)
        ClearRowsBesideImage(image);
    const QRgb* lut = draw.clearing.data();
    std::uint64_t at = 0;
    int row = 0; // where at is: rowAt[row][column]
    int column = 0;
    while (at < area) {
        const int code = draw.NextCode();
        if (code == lzw->EndCode())
            break;
        const int length = lzw->Handle(code, static_cast<std::uint32_t>(at));
        if (length == 0)
            break;
        const TLzwDecoder::TStringSource string = lzw->CurrentString();
        const auto shown = static_cast<int>(std::min<std::uint64_t>(std::uint64_t(length), area - at));
        if (!string.root) {
            // The prefix: never overlapping its destination, since it lies wholly before it.
            int n = std::min(shown, length - 1);
            int fromRow = static_cast<int>(string.at / unsigned(width));
            int fromColumn = static_cast<int>(string.at % unsigned(width));
            while (n > 0) {
                const int k = std::min({n, width - fromColumn, width - column});
                std::memcpy(rowAt[std::size_t(row)] + column, rowAt[std::size_t(fromRow)] + fromColumn,
                            std::size_t(k) * sizeof(std::uint32_t));
                n -= k;
                fromColumn += k;
                if (fromColumn == width) {
                    fromColumn = 0;
                    ++fromRow;
                }
                column += k;
                if (column == width) {
                    column = 0;
                    ++row;
                }
            }
        }
        if (shown == length) {
            rowAt[std::size_t(row)][column] = lut[string.suffix];
            if (++column == width) {
                column = 0;
                ++row;
            }
        }
        at += static_cast<std::uint64_t>(length);
    }
    if (canvasClear && at < area) {
        // Never reached: transparent.
        std::memset(rowAt[std::size_t(row)] + column, 0, std::size_t(width - column) * sizeof(QRgb));
        for (int s = row + 1; s < image.height; ++s)
            std::memset(rowAt[std::size_t(s)], 0, std::size_t(width) * sizeof(QRgb));
    }
    FCanvasState = TCanvasState::Drawn;
}

void TGifPlayback::DrawRun(const TImageDraw& draw, bool writeAll, int row, int column,
                           const std::uint8_t* indices, int n) {
    const int y = draw.image.top + row;
    if (y >= FScreenHeight)
        return;
    const int x = draw.image.left + column;
    if (x >= FScreenWidth)
        return;
    n = std::min(n, FScreenWidth - x);
    QRgb* dst = reinterpret_cast<QRgb*>(FCanvas.scanLine(y)) + x;
    const std::array<QRgb, 256>& colours = *draw.colours;
    if (writeAll) {
        for (int i = 0; i < n; ++i)
            dst[i] = draw.clearing[indices[i]];
    } else if (draw.transparent) {
        for (int i = 0; i < n; ++i) {
            const std::uint8_t index = indices[i];
            if (index != draw.transparentIndex)
                dst[i] = colours[index];
        }
    } else {
        for (int i = 0; i < n; ++i)
            dst[i] = colours[indices[i]];
    }
}

void TGifPlayback::DrawClipped(TImageDraw& draw) {
    const std::uint64_t screenArea = std::uint64_t(FScreenWidth) * std::uint64_t(FScreenHeight);
    bool staged = !FDirectDecode && draw.area <= std::max(kStagedAreaFloor, screenArea);
    const std::size_t needed = std::size_t(draw.area) + TLzwDecoder::kMaxCodes + TLzwDecoder::kCopySlack;
    if (staged && FIndexBufferSize < needed) {
        const std::uint64_t grow = needed - FIndexBufferSize;
        if (FMemoryUsed + grow <= FMemoryLimit) {
            FIndexBuffer.reset(); // never two at once
            FIndexBuffer.reset(new std::uint8_t[needed]);
            FMemoryUsed += grow;
            FIndexBufferSize = needed;
        } else {
            staged = false;
        }
    }
    if (staged)
        DrawStaged(draw);
    else
        DrawDirect(draw);
    FCanvasState = TCanvasState::Drawn;
}

void TGifPlayback::DrawStaged(TImageDraw& draw) {
    // The indices into a buffer of the image's own size first, then onto the canvas row by row.
    const TImageHeader& image = draw.image;
    TLzwDecoder* const lzw = draw.lzw;
    const std::uint64_t area = draw.area;
    const bool unfilled = FCanvasState == TCanvasState::Unfilled;
    std::uint8_t* buffer = FIndexBuffer.get();
    std::uint64_t at = 0;
    while (at < area) {
        const int code = draw.NextCode();
        if (code == lzw->EndCode())
            break;
        const int length = lzw->Handle(code, static_cast<std::uint32_t>(at));
        if (length == 0)
            break;
        lzw->CopyString(buffer, static_cast<std::uint32_t>(at));
        at += static_cast<std::uint64_t>(length);
    }
    const std::uint64_t filled = std::min(at, area);
    // An image that covers the whole of a canvas holding nothing yet is written as it is;
    // otherwise the canvas is cleared first.
    const bool writeAll = unfilled && draw.rect == QRect(0, 0, FScreenWidth, FScreenHeight) && filled == area;
    if (!writeAll)
        ClearCanvas();
    const int visibleRows = static_cast<int>((filled + image.width - 1) / image.width);
    for (int s = 0; s < visibleRows; ++s) {
        const int row = image.interlaced ? interlacedRow(s, image.height) : s;
        const std::uint64_t start = std::uint64_t(s) * image.width;
        const int n = static_cast<int>(std::min<std::uint64_t>(image.width, filled - start));
        DrawRun(draw, writeAll, row, 0, buffer + start, n);
    }
}

void TGifPlayback::DrawDirect(TImageDraw& draw) {
    // Straight onto the canvas, for images far larger than the screen (only broken files have
    // them): each string is written out only when some of it lands on the screen.
    const TImageHeader& image = draw.image;
    TLzwDecoder* const lzw = draw.lzw;
    const std::uint64_t area = draw.area;
    ClearCanvas();
    std::uint8_t string[TLzwDecoder::kMaxCodes];
    const int visibleRight = FScreenWidth - image.left; // image columns below this are seen
    std::uint64_t at = 0;
    while (at < area) {
        const int code = draw.NextCode();
        if (code == lzw->EndCode())
            break;
        const int length = lzw->Handle(code);
        if (length == 0)
            break;
        const std::uint64_t end = std::min<std::uint64_t>(at + length, area);
        bool written = false;
        for (std::uint64_t p = at; p < end;) {
            const auto s = static_cast<std::int64_t>(p / image.width);
            const int column = static_cast<int>(p % image.width);
            const int n = static_cast<int>(std::min<std::uint64_t>(image.width - column, end - p));
            const int row = image.interlaced ? interlacedRow(s, image.height) : static_cast<int>(s);
            if (image.top + row < FScreenHeight && column < visibleRight) {
                if (!written) {
                    lzw->WriteString(string);
                    written = true;
                }
                DrawRun(draw, false, row, column, string + (p - at), n);
            }
            p += static_cast<std::uint64_t>(n);
        }
        at += static_cast<std::uint64_t>(length);
    }
}

} // namespace quillo::gif
