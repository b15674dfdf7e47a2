/*
 * Turns GIF data into a list of owned frames that a test can inspect, and supplies the comparisons
 * for them. decodeInto is the way in: it runs decodeOnce twice with different reader settings and
 * hands both results to expectSameFrames. A decoding error still reaches the caller as an
 * exception, with the frames read before it left in the result. framePixels then checks one frame
 * against colours computed by the test.
 */
#pragma once

#include "anigif/gifreader.h"
#include "tests/support/gifbuilder.h"

#include <gtest/gtest.h>

#include <QByteArray>

#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace quillo::test {

// Every frame of a GIF, decoded the way the animated view does it; frees the palettes.
struct Decoded {
    // The size and restoreBackground are filled in only after the last frame, so they keep these
    // defaults when decoding throws.
    int width = 0;
    int height = 0;
    bool restoreBackground = false;
    gif::HPALETTE global = nullptr;
    std::vector<std::unique_ptr<gif::TGifBitmap>> frames;

    Decoded() = default;
    // A copy would free the same palettes a second time. Declaring these also rules out moving,
    // which is why results are filled through a reference and not returned.
    Decoded(const Decoded&) = delete;
    Decoded& operator=(const Decoded&) = delete;
    // The body runs before the members are destroyed, so the frames still exist while their
    // palettes are freed.
    ~Decoded() { gif::DeleteFramePalettes(frames, global); }
};

// Frames are appended, so out must be a fresh object. Exceptions from the reader pass straight
// through.
inline void decodeOnce(Decoded& out, const QByteArray& data, bool force, std::uint64_t memoryLimit,
                       bool direct) {
    gif::TGifReader reader;
    reader.FMemoryLimit = memoryLimit;
    reader.FDirectDecode = direct;
    reader.Open(data);
    // Stored before any frame is read, so that out can free the palette even if a later frame
    // throws.
    out.global = reader.FPaletteHandle;
    reader.FForceTransparency = force;
    gif::TGifBitmap* frame = nullptr;
    while (reader.ReadFrame(frame)) {
        out.frames.emplace_back(frame);
        // Ownership has gone to out. Clearing the pointer also lets the check after the loop see
        // whether the last, failing call wrote to it.
        frame = nullptr;
    }
    EXPECT_EQ(frame, nullptr) << "ReadFrame returned false but touched its frame";
    out.width = reader.FScreenWidth;
    out.height = reader.FScreenHeight;
    out.restoreBackground = reader.FRestoreBackground;
}

inline void expectSameFrames(const Decoded& staged, const Decoded& direct) {
    // The assertion leaves only this function, and it keeps the loop from indexing past the
    // shorter list.
    ASSERT_EQ(staged.frames.size(), direct.frames.size()) << "the two ways of decoding differ";
    for (std::size_t i = 0; i < staged.frames.size(); ++i) {
        const gif::TGifBitmap& a = *staged.frames[i];
        const gif::TGifBitmap& b = *direct.frames[i];
        EXPECT_TRUE(a.FImageBitmap == b.FImageBitmap)
            << "frame " << i << ": pictures differ between the two ways";
        EXPECT_TRUE(a.FMaskBitmap == b.FMaskBitmap) << "frame " << i << ": masks differ between the two ways";
        EXPECT_EQ(a.FFrameDelay, b.FFrameDelay);
    }
    EXPECT_EQ(staged.restoreBackground, direct.restoreBackground);
}

// Decodes the data both ways the reader has, through a buffer per image and straight into the
// raster, requires the same frames (or the same error) from both, and keeps the first's.
inline void decodeInto(Decoded& out, const QByteArray& data, bool force = false,
                       std::uint64_t memoryLimit = gif::TGifReader::kMaxMemory) {
    Decoded direct;
    // Stands for "no exception": if just one of the two ways fails, its message is compared with
    // this text and the test fails.
    std::string directError = "(none)";
    try {
        // An error here is held back so that the other way still runs and the two messages can be
        // compared.
        decodeOnce(direct, data, force, memoryLimit, true);
    } catch (const std::exception& e) {
        directError = e.what();
    }
    try {
        decodeOnce(out, data, force, memoryLimit, false);
    } catch (const std::exception& e) {
        EXPECT_EQ(e.what(), directError);
        // Even when both fail alike, the frames decoded before the error have to agree.
        expectSameFrames(out, direct);
        throw;
    }
    EXPECT_EQ(directError, "(none)");
    expectSameFrames(out, direct);
}

// Compares a frame with the expected colour (and transparency) of every pixel; reports the
// first few pixels that differ as "at (x, y) have ... want ...".
inline ::testing::AssertionResult framePixels(const gif::TGifBitmap& frame, int width, int height,
                                              const std::function<QRgb(int, int)>& colour,
                                              const std::function<bool(int, int)>& transparent = {}) {
    // Checked first, so that the loops below never ask for a pixel outside the frame.
    if (frame.FImageBitmap.width() != width || frame.FImageBitmap.height() != height) {
        return ::testing::AssertionFailure()
               << "frame is " << frame.FImageBitmap.width() << " x " << frame.FImageBitmap.height()
               << ", want " << width << " x " << height;
    }
    std::string errors;
    int count = 0;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            // Without a transparent callback the whole frame is expected to be opaque.
            const bool wantClear = transparent ? transparent(x, y) : false;
            // Transparent pixels must hold black as well as being marked in the mask, so the
            // colour callback is not asked about them.
            const QRgb want = wantClear ? qRgb(0, 0, 0) : colour(x, y);
            const QRgb have = frame.colorAt(x, y);
            const bool haveClear = frame.transparentAt(x, y);
            if (have != want || haveClear != wantClear) {
                // Every difference is counted, but only the first five are written out.
                if (++count <= 5) {
                    char line[160];
                    std::snprintf(line, sizeof line, "\n  at (%d, %d) have #%06x%s want #%06x%s", x, y,
                                  have & 0xffffff, haveClear ? " clear" : "", want & 0xffffff,
                                  wantClear ? " clear" : "");
                    errors += line;
                }
            }
        }
    }
    if (count == 0) {
        return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure() << count << " pixels differ:" << errors;
}

} // namespace quillo::test
