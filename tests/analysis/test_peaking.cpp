#include "analysis/peaking.h"

#include <gtest/gtest.h>

#include <QImage>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

namespace quillo::analysis {
namespace {

// Leaf-like texture: a random pattern of greens in cells of grain x grain pixels, the same for the
// same seed. Cells larger than a pixel get soft edges, as leaves in focus have at 100 %.
QImage texture(int width, int height, int grain = 1, std::uint32_t seed = 7);

// Three box blurs of the radius: close to a Gaussian of about radius pixels, as a lens out of focus.
QImage blurred(QImage image, int radius = 2) {
    for (int pass = 0; pass < 3; ++pass) {
        for (int horizontal = 0; horizontal < 2; ++horizontal) {
            const QImage in = image;
            for (int y = 0; y < image.height(); ++y)
                for (int x = 0; x < image.width(); ++x) {
                    int r = 0, g = 0, b = 0, n = 0;
                    for (int k = -radius; k <= radius; ++k) {
                        const int sx = horizontal ? std::clamp(x + k, 0, image.width() - 1) : x;
                        const int sy = horizontal ? y : std::clamp(y + k, 0, image.height() - 1);
                        const QRgb p = in.pixel(sx, sy);
                        r += qRed(p), g += qGreen(p), b += qBlue(p), ++n;
                    }
                    image.setPixel(x, y, qRgb(r / n, g / n, b / n));
                }
        }
    }
    return image;
}

QImage texture(int width, int height, int grain, std::uint32_t seed) {
    const int cellsAcross = (width + grain - 1) / grain;
    const int cellsDown = (height + grain - 1) / grain;
    std::vector<int> cells(std::size_t(cellsAcross) * cellsDown);
    std::uint32_t state = seed;
    for (int& v : cells) {
        state = state * 1664525u + 1013904223u;
        v = 70 + int((state >> 24) % 110);
    }
    QImage image(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const int v = cells[std::size_t(y / grain) * cellsAcross + x / grain];
            image.setPixel(x, y, qRgb(v * 6 / 10, v, v * 4 / 10));
        }
    if (grain == 1)
        return image;
    // One light blur pass of radius 1.
    QImage soft = image;
    for (int y = 1; y + 1 < height; ++y)
        for (int x = 1; x + 1 < width; ++x) {
            int r = 0, g = 0, b = 0;
            for (int dy = -1; dy <= 1; ++dy)
                for (int dx = -1; dx <= 1; ++dx) {
                    const QRgb p = image.pixel(x + dx, y + dy);
                    r += qRed(p), g += qGreen(p), b += qBlue(p);
                }
            soft.setPixel(x, y, qRgb(r / 9, g / 9, b / 9));
        }
    return soft;
}

// Left half sharp texture, right half the same texture blurred in proportion to its grain.
QImage halfSharp(int grain = 1, int width = 400, int height = 240) {
    const QImage sharp = texture(width, height, grain);
    const QImage soft = blurred(sharp, 2 * grain);
    QImage image = sharp;
    for (int y = 0; y < height; ++y)
        for (int x = width / 2; x < width; ++x)
            image.setPixel(x, y, soft.pixel(x, y));
    return image;
}

QImage scaledTones(const QImage& image, double factor) {
    QImage out = image;
    for (int y = 0; y < out.height(); ++y)
        for (int x = 0; x < out.width(); ++x) {
            const QRgb p = out.pixel(x, y);
            out.setPixel(x, y,
                         qRgb(int(std::lround(qRed(p) * factor)), int(std::lround(qGreen(p) * factor)),
                              int(std::lround(qBlue(p) * factor))));
        }
    return out;
}

qint64 marksIn(const QImage& mask, const QRect& area) {
    qint64 marks = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            marks += mask.pixelIndex(x, y) != 0;
    return marks;
}

TEST(Peaking, MarksTheSharpHalfOnly) {
    // Detail a pixel fine (a fitted frame), and leaves three pixels across (a frame at 100 %).
    for (const int grain : {1, 3}) {
        SCOPED_TRACE(grain);
        const QImage picture = halfSharp(grain);
        const QImage mask = peakingMask(picture);
        ASSERT_EQ(mask.size(), picture.size());
        // Away from the seam, where each side's neighbourhood sees only its own half.
        const QRect left(0, 0, 190, 240);
        const QRect right(210, 0, 190, 240);
        EXPECT_GT(marksIn(mask, left), qint64(left.width()) * left.height() / 20);
        EXPECT_EQ(marksIn(mask, right), 0);
    }
}

TEST(Peaking, DimCopyGetsTheSameMarks) {
    const QImage picture = halfSharp();
    const QImage bright = peakingMask(picture);
    for (const double factor : {0.35, 0.6}) {
        SCOPED_TRACE(factor);
        const QImage dim = peakingMask(scaledTones(picture, factor));
        qint64 marks = 0, differ = 0;
        for (int y = 0; y < picture.height(); ++y)
            for (int x = 0; x < picture.width(); ++x) {
                marks += bright.pixelIndex(x, y) != 0;
                differ += bright.pixelIndex(x, y) != dim.pixelIndex(x, y);
            }
        // The tones rounded to fewer levels move a few marks at the threshold, no more.
        EXPECT_LT(differ, marks / 10);
        EXPECT_EQ(marksIn(dim, QRect(210, 0, 190, 240)), 0);
    }
}

struct EdgeCase {
    std::string name;
    QRgb dark;
    QRgb light;
    double angle; // degrees from vertical
};

class HardEdge : public testing::TestWithParam<EdgeCase> {};

TEST_P(HardEdge, StaysUnmarked) {
    const EdgeCase& edge = GetParam();
    // An edge through the centre, anti-aliased as a lens in focus and a sensor draw it: each
    // pixel mixes the two sides by how much of it lies on each.
    QImage picture(320, 200, QImage::Format_RGB32);
    const double a = edge.angle * M_PI / 180.0;
    const double nx = std::cos(a), ny = std::sin(a);
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x) {
            const double distance = (x + 0.5 - 160) * nx + (y + 0.5 - 100) * ny;
            const double t = std::clamp(distance + 0.5, 0.0, 1.0);
            const auto mix = [t](int d, int l) { return int(std::lround(d + (l - d) * t)); };
            picture.setPixel(x, y,
                             qRgb(mix(qRed(edge.dark), qRed(edge.light)),
                                  mix(qGreen(edge.dark), qGreen(edge.light)),
                                  mix(qBlue(edge.dark), qBlue(edge.light))));
        }
    EXPECT_EQ(marksIn(peakingMask(picture), picture.rect()), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Edges, HardEdge,
    testing::Values(EdgeCase{"roof_against_sky", qRgb(60, 40, 35), qRgb(135, 180, 235), 0},
                    EdgeCase{"black_white_horizon", qRgb(0, 0, 0), qRgb(255, 255, 255), 90},
                    EdgeCase{"slanted_ridge", qRgb(50, 45, 40), qRgb(200, 210, 230), 30},
                    EdgeCase{"dim_gable", qRgb(10, 8, 6), qRgb(50, 60, 70), 45}),
    [](const testing::TestParamInfo<EdgeCase>& info) { return info.param.name; });

TEST(Peaking, MarksInFocusTextureBesideAHardEdge) {
    // The edge's contrast does not drown the leaves beside it.
    QImage picture = texture(320, 200);
    for (int y = 0; y < 200; ++y)
        for (int x = 160; x < 320; ++x)
            picture.setPixel(x, y, qRgb(135, 180, 235));
    const QImage mask = peakingMask(picture);
    EXPECT_GT(marksIn(mask, QRect(8, 0, 140, 200)), 140 * 200 / 20);
    EXPECT_EQ(marksIn(mask, QRect(168, 0, 152, 200)), 0);
}

TEST(Peaking, TinyAndNullPictures) {
    EXPECT_TRUE(peakingMask(QImage()).isNull());
    const QImage tiny = peakingMask(texture(5, 5));
    EXPECT_EQ(tiny.size(), QSize(5, 5));
    EXPECT_EQ(marksIn(tiny, tiny.rect()), 0);
}

} // namespace
} // namespace quillo::analysis
