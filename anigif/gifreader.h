#pragma once

#include "anigif/gifbitmap.h"
#include "anigif/gifpalette.h"

#include <QByteArray>

#include <array>
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

namespace quillo::gif {

// The decoder's error: data that does not begin like a GIF file ("Not a GIF file"), and the
// clear refusals (code size above 11, a screen too large) carry their own message.
class EGif : public std::runtime_error {
public:
    explicit EGif(const std::string& message = "Not a GIF file") : std::runtime_error(message) {}
};

// Data that ends inside a colour table or a graphic control extension.
class EStreamRead : public std::runtime_error {
public:
    EStreamRead() : std::runtime_error("Stream read error") {}
};

// Reads a GIF held whole in memory, frame by frame. One reader serves one decode:
// Open once, optionally set FForceTransparency, ReadFrame until false, take FPaletteHandle.
// Ownership: the global palette (FPaletteHandle after Open) passes to the caller, also when a
// later ReadFrame throws; a frame made with a local colour table has a palette of its own
// (FFramePalette differs from the global one), which goes to the frame's owner with the frame.
class TGifReader {
public:
    TGifReader();
    ~TGifReader(); // frees the raster and row buffer; neither the source nor any palette
    TGifReader(const TGifReader&) = delete;
    TGifReader& operator=(const TGifReader&) = delete;

    // Binds source (which must outlive the reader), reads the header, the screen descriptor and
    // the global colour table, makes the global palette, and counts the background-cleared
    // raster against the memory limit (it is made with the first image).
    void Open(const QByteArray& source);
    // Reads blocks up to and including the next image. True: frame holds a new frame that the
    // caller owns. False: no further frame; frame untouched.
    bool ReadFrame(TGifBitmap*& frame);

    // Limits that keep a hostile file from taking the machine: the row size must fit its
    // 16 bits, and the raster plus every frame made may take at most kMaxMemory bytes.
    static constexpr std::int32_t kMaxScreenWidth = 65532;
    static constexpr std::uint64_t kMaxMemory = std::uint64_t(1) << 30;
    std::uint64_t FMemoryLimit = kMaxMemory; // lower only to test the refusal cheaply
    // What a frame of width x height really takes, as counted against the limit: the picture's
    // rows, its 256-entry colour table, the mask's rows when transparent, and a floor per picture
    // for what comes with it (the frame object, its place in the caller's list, each picture's
    // image record and the allocator's headers; about 350 bytes measured for a picture, 600 with
    // a mask). A frame made with a local colour table also has a palette of its own.
    static std::uint64_t FrameCost(std::int32_t width, std::int32_t height, bool transparent);
    static constexpr std::uint64_t kFrameFloor = 512;
    static constexpr std::uint64_t kMaskFloor = 512;
    static constexpr std::uint64_t kLocalPaletteCost = sizeof(TGifPalette) + 64;
    // Decode every image straight into the raster, the way taken anyway for images far larger
    // than the screen; only for tests that check both ways agree.
    bool FDirectDecode = false;

    // The fields, in their documented order; the caller reads the public ones after the last
    // ReadFrame.
private:
    char FSignature[3] = {};
    std::vector<std::uint8_t> FRaster; // FScreenHeight rows of FRowSize bytes, bottom row first

public:
    std::int32_t FScreenWidth = 0;
    std::int32_t FScreenHeight = 0;

private:
    std::uint16_t FColorCount = 0;
    std::array<TPaletteEntry, 256> FEntries{};

public:
    HPALETTE FPaletteHandle = nullptr; // the global palette; ownership passes to the caller

private:
    // What the raster rendering needs of the bitmap header: its size and the 256 indices,
    // which map a raster byte to the palette entry drawn for it.
    struct TBitmapInfo {
        std::int32_t biWidth = 0;
        std::int32_t biHeight = 0;
        std::array<std::uint16_t, 256> bmiColors{};
    } FBitmapInfo;
    std::uint8_t FBackgroundIndex = 0;
    bool FHasTransparency = false;

public:
    bool FForceTransparency = false; // may be set between Open and the first ReadFrame

private:
    std::uint8_t FTransparentIndex = 0;
    std::uint16_t FDelay = 0;
    std::vector<std::uint8_t> FRowBuffer; // one background row, for ClearRaster
    std::uint16_t FRowSize = 0;

public:
    bool FRestoreBackground = false;

private:
    bool FLocalTable = false;
    std::uint16_t FSavedColorCount = 0;
    std::array<TPaletteEntry, 256> FSavedEntries{};
    HPALETTE FSavedPalette = nullptr;
    const QByteArray* FSource = nullptr;

    // Reading state of FSource and the image being decoded.
    qsizetype FPosition = 0;
    std::uint64_t FMemoryUsed = 0;
    // An image's pixels in the order they are decoded, before they go into the raster. Counted in
    // FMemoryUsed while held, and given up when a frame would not fit beside it.
    std::vector<std::uint8_t> FImageBuffer;
    static constexpr std::uint64_t kStagedAreaFloor = std::uint64_t(1) << 20;
    struct TSubBlock {
        const std::uint8_t* data = nullptr;
        int length = 0;
    };
    struct TImageState;

    std::size_t Read(void* dest, std::size_t count);
    void ReadBuffer(void* dest, std::size_t count);
    void ReadColorTable();
    void InitBitmapInfo();
    void MakeRaster();
    void ClearRaster();
    void ReadExtension();
    TSubBlock ReadSubBlock();
    bool ReadImage();
    void UseLocalColorTable(std::uint8_t packed);
    void RestoreGlobalColorTable();
    void Render(TGifBitmap& frame);
    void ReserveMemory(std::uint64_t bytes);
    void ReserveFrame(std::uint64_t bytes);
    std::uint64_t NextFrameCost() const;
};

} // namespace quillo::gif
