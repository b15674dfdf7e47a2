// libFuzzer target over the GIF decoder: Open, every ReadFrame with its rendering, and Draw; then
// the browser-style playback (TGifPlayback) of the same data, frame by frame, with a rewind.
// The last input byte's low bit switches FForceTransparency, so both paths get explored from
// the same seeds. Built with libFuzzer in the fuzz preset, and with replay_main.cpp elsewhere.

#include "anigif/gifbitmap.h"
#include "anigif/gifpalette.h"
#include "anigif/gifplayback.h"
#include "anigif/gifreader.h"

#include <QByteArray>
#include <QColor>
#include <QImage>
#include <QPainter>
#include <QRect>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <stdexcept>
#include <utility>
#include <vector>

namespace {

using namespace quillo::gif;

// Limits of the harness, not of the decoder: they keep huge but valid files from being
// reported as out-of-memory or slow inputs.
constexpr std::size_t kMaxInput = 1 << 20;
constexpr std::int64_t kMaxScreenPixels = 1 << 20;
constexpr std::int64_t kFrameBudget = std::int64_t(1) << 22;
// Screens beyond this cannot fit the decoder's memory limit: only Open and one ReadFrame run on
// them, which must refuse them before allocating (the fuzzer's malloc limit catches it otherwise).
constexpr std::int64_t kRefusedScreenPixels = std::int64_t(1) << 30;
constexpr int kFramesDrawn = 4;

// Everything a decode hands out, freed as the GIF view frees it: the frames, the local palettes
// the frames were made with, and the global palette taken from the reader.
struct Decoded {
    std::vector<TGifBitmap*> frames;
    HPALETTE global = nullptr;

    Decoded() = default;
    Decoded(const Decoded&) = delete;
    Decoded& operator=(const Decoded&) = delete;
    ~Decoded() {
        DeleteFramePalettes(frames, global);
        for (TGifBitmap* frame : frames)
            delete frame;
    }
};

void require(bool condition) {
    if (!condition)
        std::abort();
}

// The frame contract of gifbitmap.h: a whole-screen 8-bit picture with a 256-entry table, and a
// 1-bit mask of the same size exactly when the frame is transparent.
void checkFrame(const TGifBitmap& frame, int width, int height) {
    if (width <= 0 || height <= 0)
        return;
    require(frame.FImageBitmap.width() == width && frame.FImageBitmap.height() == height);
    require(frame.FImageBitmap.format() == QImage::Format_Indexed8);
    require(frame.FImageBitmap.colorCount() == 256);
    if (frame.FIsTransparent) {
        require(frame.FMaskBitmap.size() == frame.FImageBitmap.size());
        require(frame.FMaskBitmap.depth() == 1);
    }
    for (const auto& [x, y] : {std::pair{0, 0}, std::pair{width - 1, height - 1}, std::pair{width / 2, 0}}) {
        const bool transparent = frame.transparentAt(x, y);
        require(frame.FIsTransparent || !transparent);
        if (transparent)
            require(qRed(frame.colorAt(x, y)) == 0 && qGreen(frame.colorAt(x, y)) == 0 &&
                    qBlue(frame.colorAt(x, y)) == 0);
    }
}

void drawFrame(const TGifBitmap& frame) {
    QImage canvas(24, 20, QImage::Format_ARGB32_Premultiplied);
    canvas.fill(QColor(10, 200, 30));
    QPainter painter(&canvas);
    frame.Draw(painter, QRect(0, 0, 24, 20));
    frame.Draw(painter, QRect(3, 2, 40, 7)); // partly outside the canvas
}

// What a frame costs the harness's budget: what the decoder counts it at against its memory limit,
// plus its rows (narrow, tall screens spend their time per row), and at least 4096.
std::int64_t frameCost(int width, int height, bool transparent) {
    return std::max<std::int64_t>(4096, std::int64_t(TGifReader::FrameCost(width, height, transparent)) +
                                            16 * std::int64_t(height));
}

// Reading stops once the frames made have cost the harness's budget.
void readFrames(TGifReader& reader, Decoded& decoded, bool forceTransparency) {
    reader.FForceTransparency = forceTransparency;
    std::int64_t spent = 0;
    TGifBitmap* frame = nullptr;
    while (spent < kFrameBudget && reader.ReadFrame(frame)) {
        decoded.frames.push_back(frame);
        spent += frameCost(reader.FScreenWidth, reader.FScreenHeight, frame->FIsTransparent);
        checkFrame(*frame, reader.FScreenWidth, reader.FScreenHeight);
        if (decoded.frames.size() <= kFramesDrawn)
            drawFrame(*frame);
    }
    if (decoded.frames.size() > kFramesDrawn)
        drawFrame(*decoded.frames.back());
}

// The playback's frame contract: the screen's size, premultiplied, every pixel opaque or fully
// transparent (0). A played frame costs the budget like a decoded one.
void playFrames(const QByteArray& source, std::int64_t screenPixels) {
    TGifPlayback playback(source);
    const QSize screen = playback.ScreenSize();
    std::int64_t spent = 0;
    QImage first;
    int frames = 0;
    bool ended = false;
    while (spent < kFrameBudget) {
        if (!playback.NextFrame()) {
            ended = true;
            break;
        }
        require(playback.FrameIndex() == frames);
        ++frames;
        spent += frameCost(screen.width(), screen.height(), true);
        const QImage& frame = playback.Frame();
        if (screenPixels > 0) {
            require(frame.size() == screen && frame.format() == QImage::Format_ARGB32_Premultiplied);
            for (const auto& [x, y] : {std::pair{0, 0}, std::pair{screen.width() - 1, screen.height() - 1},
                                       std::pair{screen.width() / 2, screen.height() / 2}}) {
                const QRgb p = reinterpret_cast<const QRgb*>(frame.constScanLine(y))[x];
                require(qAlpha(p) == 255 || p == 0);
            }
        }
        require(playback.FrameDelayMs() >= 20);
        if (frames == 1)
            first = frame;
        if (frames <= kFramesDrawn)
            (void)playback.FrameHasTransparency();
    }
    if (ended) {
        require(playback.FrameCount() == frames);
        TGifPlayback counted(source);
        require(counted.CountFrames() == frames);
    }
    // A rewind plays the same first frame again.
    if (frames > 0) {
        playback.Rewind();
        require(playback.NextFrame() && playback.Frame() == first);
    }
}

int screenDimension(const std::uint8_t* data, std::size_t size, std::size_t at) {
    return at + 1 < size ? data[at] | (data[at + 1] << 8) : 0;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > kMaxInput)
        return 0;
    const std::int64_t screenPixels =
        std::int64_t(screenDimension(data, size, 6)) * screenDimension(data, size, 8);
    if (screenPixels > kMaxScreenPixels && screenPixels <= kRefusedScreenPixels)
        return 0;

    // fromRawData keeps the fuzzer's exact-size buffer, so a read past its end is caught.
    const QByteArray source =
        QByteArray::fromRawData(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    Decoded decoded;
    try {
        TGifReader reader;
        try {
            reader.Open(source);
            if (screenPixels <= kMaxScreenPixels) {
                readFrames(reader, decoded, size > 0 && (data[size - 1] & 1) != 0);
            } else {
                // Beyond the memory limit: the first image must be refused, not allocated.
                TGifBitmap* frame = nullptr;
                if (reader.ReadFrame(frame))
                    decoded.frames.push_back(frame);
            }
        } catch (...) {
            decoded.global = reader.FPaletteHandle;
            throw;
        }
        decoded.global = reader.FPaletteHandle;
    } catch (const std::runtime_error&) {
        // A clear refusal (not a GIF, truncated table, code size too large...) is a valid outcome.
    }
    try {
        if (screenPixels <= kMaxScreenPixels) {
            playFrames(source, screenPixels);
        } else {
            // Beyond the memory limit the canvas must be refused, not allocated.
            TGifPlayback playback(source);
            playback.NextFrame();
        }
    } catch (const std::runtime_error&) {
    }
    return 0;
}
