#pragma once

#include "anigif/gifreader.h"

#include <QByteArray>
#include <QImage>
#include <QRect>
#include <QSize>

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace quillo::gif {

class TLzwDecoder;

// The frames of a GIF as GIF89a describes them and web browsers show them, composed one at a
// time on demand (the decoder's own composition, TGifReader, is another thing and stays as it is):
// - the canvas is the logical screen and starts fully transparent; the background colour is never
//   painted;
// - each image is drawn at its place, clipped to the screen; a transparent pixel (the graphic
//   control extension's index) leaves what is below; pixels the code data never reaches are left
//   as they were;
// - a graphic control extension applies to the next image only;
// - disposal, applied after the image has been shown and before the next is drawn: 0 and 1 keep
//   the image, 2 clears the image's own rectangle to transparent, 3 (and 4, as browsers read it)
//   restores what the rectangle held before the image (transparent for the first image);
// - a local colour table colours only its own image; colour indices beyond the active table, and
//   every index when there is no table, are opaque black;
// - the trailer ends the animation, and so do the end of the data, a byte that starts no block and
//   damaged data (a truncated colour table, a code size above 11): the frames before stand. An image
//   whose code data stops early (a code with no string, data cut short) is shown as far as it got.
//
// Only what one frame needs is kept: the canvas, the image's rectangle for disposal 3, and an
// index buffer of the image's size, so that a long animation costs no more than a short one and the
// first frame is ready as soon as the first image is decoded. Looping re-reads the data from the
// start (Rewind). Memory: all of it is counted against memoryLimit and refused with EGif before it
// is taken (the canvas at construction).
//
// Not thread-safe: one thread at a time (it may be a worker; the frames are plain QImages).
class TGifPlayback {
public:
    // Reads the header, the logical screen descriptor and the global colour table of data (kept
    // by implicit sharing). Throws EGif for data that does not begin like a GIF ("Not a GIF file")
    // and for a screen whose canvas would not fit memoryLimit, EStreamRead for a truncated table.
    explicit TGifPlayback(QByteArray data, std::uint64_t memoryLimit = TGifReader::kMaxMemory);
    ~TGifPlayback();
    TGifPlayback(const TGifPlayback&) = delete;
    TGifPlayback& operator=(const TGifPlayback&) = delete;

    // The logical screen: every frame has this size.
    QSize ScreenSize() const { return {FScreenWidth, FScreenHeight}; }

    // The number of frames once the end of the animation has been reached (by NextFrame or
    // CountFrames); -1 while it is not known.
    int FrameCount() const { return FFrameCount; }
    // Walks the blocks after the current position without decoding any image (cheap: the code
    // data is skipped sub-block by sub-block) and returns the number of frames; the playback
    // position and the frame shown do not change.
    int CountFrames();

    // The NETSCAPE2.0 (or ANIMEXTS1.0) loop count as read so far; the extension normally comes
    // before the first image, so it is known once the first frame is. Nothing: no extension, the
    // animation plays once. 0: it loops for ever. n: it plays n more times after the first, as
    // browsers play it.
    std::optional<int> LoopCount() const { return FLoopCount; }
    // How many times the animation plays in all: 0 for ever, otherwise 1 + the loop count.
    int PlayCount() const;

    // Composes the next frame. True: Frame() and the frame values below describe it. False: the
    // animation has ended (FrameCount() is then known); the last frame stays in Frame(). To loop,
    // Rewind() and go on with NextFrame(). Throws EGif only when the rectangle an image saves for
    // disposal 3 would not fit the memory limit (an index buffer that would not fit is done without).
    bool NextFrame();
    // Back to the start: the next NextFrame shows frame 0, composed on a transparent canvas. Until
    // then Frame() keeps the frame last shown.
    void Rewind();

    // The frame shown: the canvas after image FrameIndex(), screen size, ARGB32_Premultiplied
    // (fully transparent pixels are 0). A copy taken by the caller is cheap; the next NextFrame
    // then composes on a copy of its own, so the caller's picture never changes under it.
    const QImage& Frame() const { return FCanvas; }
    // The index of the frame shown, from 0; -1 before the first NextFrame after a construction or
    // Rewind.
    int FrameIndex() const { return FFrameIndex; }
    // The delay of the frame shown as the file gives it, hundredths of a second (0 without a
    // graphic control extension).
    int FrameDelay() const { return FFrameDelay; }
    // How long the frame shown stays on screen, as browsers time it: delays of 0 and 1 hundredths
    // become 100 ms, others are taken as they are.
    int FrameDelayMs() const { return ShownDelayMs(FFrameDelay); }
    static int ShownDelayMs(int hundredths) { return hundredths <= 1 ? 100 : hundredths * 10; }
    // Whether the frame shown has any pixel that is not fully opaque (checked when asked).
    bool FrameHasTransparency() const;
    // The screen-clipped rectangle of the image drawn for the frame shown (empty when none).
    QRect FrameRect() const { return FFrameRect; }

    // Whether a graphic control extension read so far asks for disposal 2 or 3, the rule of the
    // decoder's FRestoreBackground (for the dump, which prints it as the plain dump does).
    bool RestoreBackground() const { return FRestoreBackground; }

    // Decode every image straight onto the canvas, the way taken anyway for images far larger than
    // the screen; only for tests that check both ways agree.
    bool FDirectDecode = false;

private:
    struct TControl {
        bool present = false;
        int disposal = 0;
        bool transparent = false;
        std::uint8_t transparentIndex = 0;
        int delay = 0;
    };
    struct TImageHeader;
    struct TImageDraw;

    std::size_t Read(void* dest, std::size_t count);
    bool ReadExact(void* dest, std::size_t count);
    int ReadSubBlockLength();
    bool SkipSubBlocks();
    bool ReadExtension(bool counting);
    bool ReachImage(bool counting);
    void ReadColorTable(std::array<QRgb, 256>& table, int count);
    void ApplyDisposal();
    // One image: its descriptor and colour table, the disposal of the frame before, then one of
    // the ways to draw it (full-width rows in order or interlaced straight onto the canvas, or
    // clipped: staged through an index buffer or, for huge images, written directly).
    bool ReadAndDrawImage();
    bool ReadImageHeader(TImageHeader& image, std::array<QRgb, 256>& local,
                         const std::array<QRgb, 256>*& colours);
    TControl BeginImage(const QRect& rect);
    void ClearRowsBesideImage(const TImageHeader& image);
    void DrawRowsInOrder(TImageDraw& draw);
    void DrawInterlacedRows(TImageDraw& draw);
    void DrawClipped(TImageDraw& draw);
    void DrawStaged(TImageDraw& draw);
    void DrawDirect(TImageDraw& draw);
    void DrawRun(const TImageDraw& draw, bool writeAll, int row, int column, const std::uint8_t* indices,
                 int n);
    void ReserveMemory(std::uint64_t bytes);

    QByteArray FData;
    qsizetype FPosition = 0;
    qsizetype FFirstBlock = 0; // where the blocks after the global colour table start
    std::int32_t FScreenWidth = 0;
    std::int32_t FScreenHeight = 0;
    std::array<QRgb, 256> FGlobal{}; // premultiplied colours; indices beyond the table opaque black
    bool FHasGlobal = false;
    std::uint64_t FMemoryLimit = 0;
    std::uint64_t FMemoryUsed = 0;

    QImage FCanvas;
    // What the canvas holds before the first image is drawn: it is cleared only where that image
    // leaves it uncovered, so that the first frame costs no more than its own pixels.
    enum class TCanvasState { Unfilled, Clear, Drawn } FCanvasState = TCanvasState::Unfilled;
    void ClearCanvas();
    TControl FControl;      // the graphic control extension waiting for the next image
    TControl FShownControl; // the one of the frame shown (its disposal is still to come)
    QRect FFrameRect;
    QImage FSaved; // what FFrameRect held before the frame shown, for disposal 3
    std::unique_ptr<std::uint8_t[]> FIndexBuffer; // an image's colour indices in the order decoded
    std::size_t FIndexBufferSize = 0;
    std::unique_ptr<TLzwDecoder> FLzw;
    int FFrameIndex = -1;
    int FFrameDelay = 0;
    int FFrameCount = -1;
    bool FEnded = false;
    bool FRestoreBackground = false;
    std::optional<int> FLoopCount;
};

} // namespace quillo::gif
