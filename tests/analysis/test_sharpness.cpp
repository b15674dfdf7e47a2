#include "analysis/sharpness.h"

#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QTransform>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <string>
#include <vector>

namespace quillo::analysis {
namespace {

// A photograph-like scene: soft light across the frame, objects of every size with hard and soft
// edges, and patches of fine texture (foliage, fabric) where a slight miss of focus shows first.
QImage scene(int width, int height) {
    QImage image(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < width; ++x)
            line[x] = qRgb(90 + 60 * x / width, 110 + 40 * y / height, 140 - 30 * x / width);
    }
    std::mt19937 random(7);
    auto uniform = [&](int low, int high) { return std::uniform_int_distribution<int>(low, high)(random); };
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    for (int i = 0; i < 260; ++i) {
        const QColor colour(uniform(20, 235), uniform(20, 235), uniform(20, 235));
        const int size = uniform(4, width / 6);
        const QRectF box(uniform(-20, width), uniform(-20, height), size, uniform(4, height / 6));
        painter.setPen(QPen(colour.darker(uniform(100, 160)), uniform(1, 3)));
        painter.setBrush(colour);
        switch (i % 3) {
        case 0:
            painter.drawEllipse(box);
            break;
        case 1:
            painter.drawRect(box);
            break;
        default:
            painter.drawLine(box.topLeft(), box.bottomRight());
        }
    }
    painter.end();
    // Fine texture in a few patches.
    for (int patch = 0; patch < 6; ++patch) {
        const int px = uniform(0, width - width / 5);
        const int py = uniform(0, height - height / 5);
        for (int y = py; y < py + height / 5; ++y) {
            auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
            for (int x = px; x < px + width / 5; ++x) {
                const int v = uniform(-40, 40);
                const QRgb p = line[x];
                line[x] = qRgb(std::clamp(qRed(p) + v, 0, 255), std::clamp(qGreen(p) + v, 0, 255),
                               std::clamp(qBlue(p) + v / 2, 0, 255));
            }
        }
    }
    return image;
}

// A Gaussian blur of the given sigma in pixels (none for 0), as a lens out of focus gives roughly.
QImage blurred(const QImage& source, double sigma) {
    if (sigma <= 0)
        return source;
    const int radius = int(std::ceil(sigma * 3));
    std::vector<double> kernel(std::size_t(2 * radius + 1));
    double sum = 0;
    for (int i = -radius; i <= radius; ++i)
        sum += kernel[std::size_t(i + radius)] = std::exp(-i * i / (2 * sigma * sigma));
    for (double& k : kernel)
        k /= sum;
    const int w = source.width();
    const int h = source.height();
    std::vector<float> plane(std::size_t(w) * std::size_t(h) * 3);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const QRgb p = source.pixel(x, y);
            float* out = &plane[(std::size_t(y) * std::size_t(w) + std::size_t(x)) * 3];
            out[0] = float(qRed(p));
            out[1] = float(qGreen(p));
            out[2] = float(qBlue(p));
        }
    auto pass = [&](bool horizontal) {
        std::vector<float> result(plane.size());
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                for (int c = 0; c < 3; ++c) {
                    double v = 0;
                    for (int i = -radius; i <= radius; ++i) {
                        const int sx = horizontal ? std::clamp(x + i, 0, w - 1) : x;
                        const int sy = horizontal ? y : std::clamp(y + i, 0, h - 1);
                        v += kernel[std::size_t(i + radius)] *
                             plane[(std::size_t(sy) * std::size_t(w) + std::size_t(sx)) * 3 + std::size_t(c)];
                    }
                    result[(std::size_t(y) * std::size_t(w) + std::size_t(x)) * 3 + std::size_t(c)] =
                        float(v);
                }
        plane.swap(result);
    };
    pass(true);
    pass(false);
    QImage out(w, h, QImage::Format_RGB32);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const float* p = &plane[(std::size_t(y) * std::size_t(w) + std::size_t(x)) * 3];
            out.setPixel(x, y, qRgb(int(std::lround(p[0])), int(std::lround(p[1])), int(std::lround(p[2]))));
        }
    return out;
}

// Sensor noise of the given strength (standard deviation in levels of 255) and an exposure
// change in stops, applied as a camera would: on linear light, then encoded again.
QImage exposed(const QImage& source, double stops, double noise, unsigned seed) {
    std::mt19937 random(seed);
    std::normal_distribution<double> gauss(0, noise > 0 ? noise : 1);
    const double gain = std::pow(2.0, stops);
    QImage out(source.size(), QImage::Format_RGB32);
    for (int y = 0; y < source.height(); ++y)
        for (int x = 0; x < source.width(); ++x) {
            const QRgb p = source.pixel(x, y);
            int channel[3] = {qRed(p), qGreen(p), qBlue(p)};
            for (int& c : channel) {
                double v = 255 * std::pow(std::pow(c / 255.0, 2.2) * gain, 1 / 2.2);
                if (noise > 0)
                    v += gauss(random);
                c = std::clamp(int(std::lround(v)), 0, 255);
            }
            out.setPixel(x, y, qRgb(channel[0], channel[1], channel[2]));
        }
    return out;
}

const QImage& base() {
    static const QImage image = scene(960, 640);
    return image;
}

struct FramesCase {
    const char* name;
    double noise;      // on every frame, each with its own noise
    double sharpStops; // the sharp frame's exposure against the others'
};

class BurstFrames : public testing::TestWithParam<FramesCase> {};

// Frames of one moment, one sharp and the others blurred by known amounts: the sharp one scores
// highest, and more blur scores lower.
TEST_P(BurstFrames, TheSharpFrameWinsAndMoreBlurScoresLower) {
    const FramesCase& c = GetParam();
    const double sigmas[] = {0, 0.4, 0.8, 1.6};
    std::vector<double> scores;
    for (std::size_t i = 0; i < std::size(sigmas); ++i)
        scores.push_back(sharpnessScore(
            exposed(blurred(base(), sigmas[i]), i == 0 ? c.sharpStops : 0, c.noise, unsigned(i + 1))));
    for (std::size_t i = 1; i < scores.size(); ++i)
        EXPECT_GT(scores[i - 1], scores[i] * (1 + kSharpnessMargin))
            << "sigma " << sigmas[i - 1] << " against " << sigmas[i] << ": " << scores[i - 1] << " vs "
            << scores[i];
}

INSTANTIATE_TEST_SUITE_P(
    Cases, BurstFrames,
    testing::Values(FramesCase{"Clean", 0, 0}, FramesCase{"SensorNoise", 3, 0},
                    FramesCase{"HeavyNoise", 7, 0}, FramesCase{"SharpFrameDarker", 0, -0.33},
                    FramesCase{"SharpFrameBrighter", 0, 0.33}, FramesCase{"NoiseAndDarker", 4, -0.33},
                    FramesCase{"NoiseAndBrighter", 4, 0.33}),
    [](const testing::TestParamInfo<FramesCase>& info) { return std::string(info.param.name); });

// A portrait whose eyes are in focus is sharp, however soft its background: a small sharp part
// beats a frame that is a little soft all over.
TEST(Sharpness, TheSharpestPartCountsNotTheAverage) {
    QImage subjectSharp = blurred(base(), 3.0);
    QPainter(&subjectSharp).drawImage(QPoint(400, 260), base(), QRect(400, 260, 160, 120));
    const QImage softAllOver = blurred(base(), 1.0);
    EXPECT_GT(sharpnessScore(exposed(subjectSharp, 0, 3, 1)),
              sharpnessScore(exposed(softAllOver, 0, 3, 2)) * (1 + kSharpnessMargin));
}

// Two exposures of the same sharp frame with their own noise score within the margin, and a
// quarter turn or a mirror changes the score by less than the margin.
TEST(Sharpness, NoiseTurnsAndMirrorsMoveTheScoreLessThanTheMargin) {
    const QImage frame = exposed(base(), 0, 3, 1);
    const double score = sharpnessScore(frame);
    ASSERT_GT(score, 0);
    const QImage others[] = {exposed(base(), 0, 3, 2), frame.transformed(QTransform().rotate(90)),
                             frame.transformed(QTransform().rotate(270)), frame.mirrored(true, false)};
    for (const QImage& other : others)
        EXPECT_NEAR(sharpnessScore(other), score, score * kSharpnessMargin / 2);
}

TEST(Sharpness, AnyFormatAndNoPicture) {
    EXPECT_EQ(sharpnessScore(QImage()), 0);
    EXPECT_EQ(sharpnessScore(QImage(8, 8, QImage::Format_RGB32)), 0);
    const QImage frame = blurred(base(), 0.6);
    const double score = sharpnessScore(frame);
    for (const QImage::Format format : {QImage::Format_ARGB32, QImage::Format_RGB888, QImage::Format_RGBX64})
        EXPECT_NEAR(sharpnessScore(frame.convertToFormat(format)), score, score * kSharpnessMargin)
            << int(format);
}

} // namespace
} // namespace quillo::analysis
