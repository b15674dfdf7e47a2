#include "analysis/sharpness.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace quillo::analysis {

namespace {

// A half-size decode of a 24 MP frame is 3000 pixels wide: larger pictures are averaged down to
// about that, so a full-size decode and a half-size one of the same frame score alike.
constexpr int kWorkLongSide = 3200;
constexpr int kTile = 64;
// The flattest tiles hold little but noise: their gradient energy is taken off every tile's.
constexpr double kNoiseFloorQuantile = 0.05;
// The share of tiles whose mean is the score: the sharp part of the frame, not the whole.
constexpr double kBestShare = 0.03;
// Keeps the brightness normalisation from blowing up the noise of the deepest shadows.
constexpr double kDarkOffset = 16;

bool readableAsIs(QImage::Format format) {
    return format == QImage::Format_RGB32 || format == QImage::Format_ARGB32 ||
           format == QImage::Format_ARGB32_Premultiplied || format == QImage::Format_Grayscale8;
}

// 256 times a pixel's brightness as a JPEG stores it (Y = 0.299 R + 0.587 G + 0.114 B), so that a
// JPEG decoded to its grey alone scores as its colour decode does (fine blue and yellow detail
// weighed (R + 2G + B) / 4 scored half as sharp again).
inline std::uint32_t luma256(std::uint32_t p) {
    return (p >> 16 & 0xFF) * 77 + (p >> 8 & 0xFF) * 150 + (p & 0xFF) * 29;
}

// The picture's brightness, reduced by an integer factor, one row at a time.
class LumaRows {
public:
    LumaRows(const QImage& image, int factor)
        : FImage(image), FFactor(factor), FWidth(image.width() / factor), FHeight(image.height() / factor),
          FGrey(image.format() == QImage::Format_Grayscale8), FSums(std::size_t(FWidth)) {}

    int width() const { return FWidth; }
    int height() const { return FHeight; }

    void row(int y, std::uint8_t* out) {
        if (FFactor == 1) {
            const uchar* line = FImage.constScanLine(y);
            if (FGrey) {
                std::copy(line, line + FWidth, out);
                return;
            }
            const auto* pixels = reinterpret_cast<const std::uint32_t*>(line);
            for (int x = 0; x < FWidth; ++x)
                out[x] = std::uint8_t((luma256(pixels[x]) + 128) >> 8);
            return;
        }
        std::fill(FSums.begin(), FSums.end(), 0u);
        for (int dy = 0; dy < FFactor; ++dy) {
            const uchar* line = FImage.constScanLine(y * FFactor + dy);
            if (FGrey) {
                for (int x = 0; x < FWidth; ++x)
                    for (int dx = 0; dx < FFactor; ++dx)
                        FSums[std::size_t(x)] += std::uint32_t(line[x * FFactor + dx]) << 8;
                continue;
            }
            const auto* pixels = reinterpret_cast<const std::uint32_t*>(line);
            for (int x = 0; x < FWidth; ++x)
                for (int dx = 0; dx < FFactor; ++dx)
                    FSums[std::size_t(x)] += luma256(pixels[x * FFactor + dx]);
        }
        const std::uint32_t divisor = std::uint32_t(FFactor * FFactor) << 8;
        for (int x = 0; x < FWidth; ++x)
            out[x] = std::uint8_t(FSums[std::size_t(x)] / divisor);
    }

private:
    const QImage& FImage;
    int FFactor;
    int FWidth;
    int FHeight;
    bool FGrey;
    std::vector<std::uint32_t> FSums;
};

} // namespace

double sharpnessScore(const QImage& input) {
    if (input.isNull())
        return 0;
    const QImage image = readableAsIs(input.format()) ? input : input.convertToFormat(QImage::Format_RGB32);
    const int factor =
        std::max(1, (std::max(image.width(), image.height()) + kWorkLongSide - 1) / kWorkLongSide);
    LumaRows luma(image, factor);
    const int width = luma.width();
    const int height = luma.height();
    if (std::min(width, height) < 16)
        return 0;
    // Small pictures get smaller tiles, so that there are still enough of them to choose from.
    const int tile = std::min(kTile, std::max(4, std::min(width, height) / 4));
    // Whole tiles only, centred, with a pixel to spare for the last gradient: a picture turned by
    // a quarter turn is cut into the same tiles.
    const int across = (width - 1) / tile;
    const int down = (height - 1) / tile;
    const int left = (width - 1 - across * tile) / 2;
    const int top = (height - 1 - down * tile) / 2;

    std::vector<std::uint64_t> energy(std::size_t(across) * std::size_t(down));
    std::vector<std::uint64_t> brightness(energy.size());
    std::vector<std::uint8_t> current(static_cast<std::size_t>(width));
    std::vector<std::uint8_t> next(static_cast<std::size_t>(width));
    luma.row(top, current.data());
    for (int ty = 0; ty < down; ++ty) {
        std::uint64_t* tileEnergy = energy.data() + std::size_t(ty) * std::size_t(across);
        std::uint64_t* tileBrightness = brightness.data() + std::size_t(ty) * std::size_t(across);
        for (int r = 0; r < tile; ++r) {
            const int y = top + ty * tile + r;
            luma.row(y + 1, next.data());
            const std::uint8_t* a = current.data() + left;
            const std::uint8_t* b = next.data() + left;
            for (int tx = 0; tx < across; ++tx) {
                std::uint32_t e = 0;
                std::uint32_t s = 0;
                for (int x = tx * tile; x < (tx + 1) * tile; ++x) {
                    const int dx = int(a[x + 1]) - int(a[x]);
                    const int dy = int(b[x]) - int(a[x]);
                    e += std::uint32_t(dx * dx + dy * dy);
                    s += a[x];
                }
                tileEnergy[tx] += e;
                tileBrightness[tx] += s;
            }
            current.swap(next);
        }
    }

    const double pixels = double(tile) * double(tile);
    std::vector<double> perPixel(energy.size());
    for (std::size_t i = 0; i < energy.size(); ++i)
        perPixel[i] = double(energy[i]) / pixels;
    std::vector<double> sorted = perPixel;
    const auto floorAt = sorted.begin() + std::ptrdiff_t(double(sorted.size() - 1) * kNoiseFloorQuantile);
    std::nth_element(sorted.begin(), floorAt, sorted.end());
    const double noiseFloor = *floorAt;

    std::vector<double> scores(energy.size());
    for (std::size_t i = 0; i < energy.size(); ++i)
        scores[i] = std::sqrt(std::max(0.0, perPixel[i] - noiseFloor)) /
                    (double(brightness[i]) / pixels + kDarkOffset);
    const std::size_t best =
        std::max<std::size_t>(1, std::size_t(std::lround(double(scores.size()) * kBestShare)));
    std::nth_element(scores.begin(), scores.begin() + std::ptrdiff_t(best - 1), scores.end(),
                     std::greater<>());
    double sum = 0;
    for (std::size_t i = 0; i < best; ++i)
        sum += scores[i];
    return 100.0 * sum / double(best);
}

} // namespace quillo::analysis
