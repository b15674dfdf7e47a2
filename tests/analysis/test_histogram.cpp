/*
 * Checks the histogram counts and the clipping mask against pictures whose pixels are known in
 * advance. Single-colour pictures settle how one pixel is classified and which bins it falls into,
 * and a picture of four known blocks checks totals, pixel formats and positions. Both functions
 * are held to the same Clipped kinds, so counts and mask have to agree.
 */
#include "analysis/clipping.h"
#include "analysis/histogram.h"

#include <gtest/gtest.h>

#include <QImage>

#include <numeric>
#include <string>

namespace quillo::analysis {
namespace {

struct PixelCase {
    std::string name;
    QRgb colour;
    // Also the colour index that the mask must hold for such a pixel.
    Clipped clipped;
    // Brightness weighted 0.299, 0.587 and 0.114 for red, green and blue, rounded down: pure green
    // gives 149.7 and so bin 149, and (10, 20, 255) gives 43.8 and so bin 43.
    int lumaBin;
};

class OnePixelKind : public testing::TestWithParam<PixelCase> {};

TEST_P(OnePixelKind, CountsAndMask) {
    const PixelCase& c = GetParam();
    QImage picture(4, 3, QImage::Format_RGB32);
    picture.fill(c.colour);
    const Histogram h = histogramOf(picture);
    EXPECT_EQ(h.pixels, 12);
    EXPECT_EQ(h.red[qRed(c.colour)], 12u);
    EXPECT_EQ(h.green[qGreen(c.colour)], 12u);
    EXPECT_EQ(h.blue[qBlue(c.colour)], 12u);
    EXPECT_EQ(h.luma[std::size_t(c.lumaBin)], 12u);
    EXPECT_EQ(h.highlights, c.clipped == ClippedHighlight ? 12 : 0);
    EXPECT_EQ(h.shadows, c.clipped == ClippedShadow ? 12 : 0);
    const QImage mask = clippingMask(picture);
    // Stops the test on a wrong size, so that the loops below never ask for a pixel outside the
    // mask.
    ASSERT_EQ(mask.size(), picture.size());
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 4; ++x)
            EXPECT_EQ(mask.pixelIndex(x, y), int(c.clipped));
}

// One channel at 255 is enough for a highlight, but a shadow needs all three at 0: (0, 0, 1) is
// not clipped although its luma bin is 0.
INSTANTIATE_TEST_SUITE_P(Pixels, OnePixelKind,
                         testing::Values(PixelCase{"white", qRgb(255, 255, 255), ClippedHighlight, 255},
                                         PixelCase{"red_only_at_max", qRgb(255, 0, 0), ClippedHighlight, 76},
                                         PixelCase{"green_only_at_max", qRgb(0, 255, 0), ClippedHighlight,
                                                   149},
                                         PixelCase{"blue_at_max", qRgb(10, 20, 255), ClippedHighlight, 43},
                                         PixelCase{"just_below_white", qRgb(254, 254, 254), NotClipped, 254},
                                         PixelCase{"black", qRgb(0, 0, 0), ClippedShadow, 0},
                                         PixelCase{"one_channel_above_black", qRgb(0, 0, 1), NotClipped, 0},
                                         PixelCase{"mid_grey", qRgb(128, 128, 128), NotClipped, 128}),
                         [](const testing::TestParamInfo<PixelCase>& info) { return info.param.name; });

// Ten rows of ten: 20 white, 10 pure red, 30 black, 40 grey, in that order.
QImage mixed(QImage::Format format) {
    // Painted in one format and converted at the end, so each format starts from the same pixels.
    QImage picture(10, 10, QImage::Format_RGB32);
    for (int i = 0; i < 100; ++i) {
        const QRgb c = i < 20   ? qRgb(255, 255, 255)
                       : i < 30 ? qRgb(255, 0, 0)
                       : i < 60 ? qRgb(0, 0, 0)
                                : qRgb(128, 128, 128);
        picture.setPixel(i % 10, i / 10, c);
    }
    return picture.convertToFormat(format);
}

TEST(Histogram, KnownContentInEveryFormat) {
    for (const QImage::Format format : {QImage::Format_RGB32, QImage::Format_ARGB32_Premultiplied,
                                        QImage::Format_RGB888, QImage::Format_RGBX64}) {
        SCOPED_TRACE(int(format));
        const Histogram h = histogramOf(mixed(format));
        EXPECT_EQ(h.pixels, 100);
        // 20 white and 10 red pixels.
        EXPECT_EQ(h.red[255], 30u);
        EXPECT_EQ(h.red[0], 30u);
        EXPECT_EQ(h.red[128], 40u);
        EXPECT_EQ(h.green[255], 20u);
        // Red pixels have no green either: 10 of them and 30 black.
        EXPECT_EQ(h.green[0], 40u);
        EXPECT_EQ(h.luma[255], 20u);
        EXPECT_EQ(h.luma[76], 10u);
        EXPECT_EQ(h.luma[0], 30u);
        EXPECT_EQ(h.luma[128], 40u);
        // Each pixel must fall into exactly one bin of each channel, so every sum equals the pixel
        // count.
        for (const auto* bins : {&h.red, &h.green, &h.blue, &h.luma})
            EXPECT_EQ(std::accumulate(bins->begin(), bins->end(), qint64(0)), 100);
        EXPECT_EQ(h.highlights, 30);
        EXPECT_EQ(h.shadows, 30);
        // Highlights and shadows together: (30 + 30) / 100.
        EXPECT_DOUBLE_EQ(h.clippedShare(), 0.6);
    }
}

TEST(Histogram, GreyPictureAndEmptyOne) {
    QImage grey(8, 2, QImage::Format_Grayscale8);
    grey.fill(0);
    // One byte per pixel in this format, so this turns the second row white and leaves the first
    // black.
    for (int x = 0; x < 8; ++x)
        grey.scanLine(1)[x] = 255;
    const Histogram h = histogramOf(grey);
    EXPECT_EQ(h.shadows, 8);
    EXPECT_EQ(h.highlights, 8);
    EXPECT_EQ(h.luma[255], 8u);
    // A null picture must give a share of 0, not the result of dividing by zero pixels.
    const Histogram none = histogramOf(QImage());
    EXPECT_EQ(none.pixels, 0);
    EXPECT_EQ(none.clippedShare(), 0.0);
}

TEST(ClippingMask, MarksEachPixelWhereItIs) {
    const QImage mask = clippingMask(mixed(QImage::Format_RGB32));
    for (int i = 0; i < 100; ++i) {
        // The block borders of mixed(): white and red up to 29, black up to 59, then grey.
        const int expected = i < 30 ? ClippedHighlight : i < 60 ? ClippedShadow : NotClipped;
        EXPECT_EQ(mask.pixelIndex(i % 10, i / 10), expected) << "pixel " << i;
    }
    // Drawn as is: highlights red, shadows blue, the rest see-through.
    EXPECT_EQ(mask.color(ClippedHighlight), qRgba(255, 0, 0, 255));
    EXPECT_EQ(mask.color(ClippedShadow), qRgba(0, 0, 255, 255));
    // Only the alpha matters here, since a fully transparent colour does not show.
    EXPECT_EQ(qAlpha(mask.color(NotClipped)), 0);
}

} // namespace
} // namespace quillo::analysis
