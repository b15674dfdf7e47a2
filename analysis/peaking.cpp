#include "analysis/peaking.h"

#include "analysis/pixels.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <vector>

namespace quillo::analysis {

namespace {

// The neighbourhood whose contrast the detail is weighed against: (2 * kRadius + 1) squared.
constexpr int kRadius = 3;
constexpr int kSide = 2 * kRadius + 1;
constexpr int kArea = kSide * kSide;
// Fine detail must reach this share of the neighbourhood's tonal spread (standard deviation). A
// lone hard edge gives about 0.2, a texture in focus 0.5 and more, the same texture blurred less
// than 0.15.
constexpr double kDetailToContrast = 0.35;
// ... and this share of the picture's tonal range, so that noise in a flat sky stays unmarked.
constexpr double kDetailToRange = 0.05;
// The picture's tonal range leaves out this share of the darkest and of the brightest pixels.
constexpr double kRangeTail = 0.01;

} // namespace

QImage peakingMask(const QImage& picture) {
    if (picture.isNull())
        return {};
    const QImage image = detail::asRgb32(picture);
    const int width = image.width();
    const int height = image.height();
    QImage mask(image.size(), QImage::Format_Indexed8);
    mask.setColorTable({qRgba(0, 0, 0, 0), qRgba(0, 255, 0, 255)});
    mask.fill(0);
    // Room for the detail (one pixel) and the neighbourhood around it.
    constexpr int kBorder = kRadius + 1;
    if (width < 2 * kBorder + 1 || height < 2 * kBorder + 1)
        return mask;

    const std::size_t w = std::size_t(width);
    std::vector<std::uint8_t> luma(w * std::size_t(height));
    std::array<qint64, 256> tones{};
    for (int y = 0; y < height; ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        std::uint8_t* out = luma.data() + std::size_t(y) * w;
        for (int x = 0; x < width; ++x) {
            const QRgb p = line[x];
            out[x] = std::uint8_t((77 * ((p >> 16) & 0xff) + 150 * ((p >> 8) & 0xff) + 29 * (p & 0xff)) >> 8);
        }
        for (int x = 0; x < width; ++x)
            ++tones[out[x]];
    }
    const qint64 tail = qint64(double(w) * height * kRangeTail);
    int low = 0;
    for (qint64 seen = tones[0]; seen <= tail && low < 255; seen += tones[++low]) {
    }
    int high = 255;
    for (qint64 seen = tones[255]; seen <= tail && high > 0; seen += tones[--high]) {
    }
    const int range = std::max(high - low, 4);
    // Fine detail is nine times the pixel's distance from its 3 x 3 mean.
    const int minDetail = int(std::lround(9.0 * kDetailToRange * range));

    // Sums of three along each row, then the detail of every pixel but the outermost.
    std::vector<std::uint16_t> across(w * std::size_t(height));
    for (int y = 0; y < height; ++y) {
        const std::uint8_t* in = luma.data() + std::size_t(y) * w;
        std::uint16_t* out = across.data() + std::size_t(y) * w;
        for (int x = 1; x + 1 < width; ++x)
            out[x] = std::uint16_t(in[x - 1] + in[x] + in[x + 1]);
    }
    std::vector<std::uint16_t> detail(w * std::size_t(height), 0);
    for (int y = 1; y + 1 < height; ++y) {
        const std::uint16_t* above = across.data() + std::size_t(y - 1) * w;
        const std::uint16_t* row = across.data() + std::size_t(y) * w;
        const std::uint16_t* below = across.data() + std::size_t(y + 1) * w;
        const std::uint8_t* in = luma.data() + std::size_t(y) * w;
        std::uint16_t* out = detail.data() + std::size_t(y) * w;
        for (int x = 1; x + 1 < width; ++x) {
            const int d = 9 * int(in[x]) - int(above[x] + row[x] + below[x]);
            out[x] = std::uint16_t(d < 0 ? -d : d);
        }
    }

    // Column sums over the neighbourhood's rows, moved down one row at a time.
    std::vector<std::uint32_t> colDetail(w, 0), colLuma(w, 0), colSquare(w, 0);
    const auto addRow = [&](int y, int sign) {
        const std::uint16_t* d = detail.data() + std::size_t(y) * w;
        const std::uint8_t* l = luma.data() + std::size_t(y) * w;
        for (std::size_t x = 0; x < w; ++x) {
            colDetail[x] += std::uint32_t(sign * int(d[x]));
            colLuma[x] += std::uint32_t(sign * int(l[x]));
            colSquare[x] += std::uint32_t(sign * int(l[x]) * int(l[x]));
        }
    };
    for (int y = kBorder - kRadius; y < kBorder + kRadius; ++y)
        addRow(y, 1);
    const double ratio2 = 81.0 * kDetailToContrast * kDetailToContrast;
    for (int y = kBorder; y < height - kBorder; ++y) {
        addRow(y + kRadius, 1);
        if (y > kBorder)
            addRow(y - kRadius - 1, -1);
        const std::uint16_t* d = detail.data() + std::size_t(y) * w;
        uchar* out = mask.scanLine(y);
        std::uint32_t sumDetail = 0, sumLuma = 0, sumSquare = 0;
        for (int x = kBorder - kRadius; x < kBorder + kRadius; ++x) {
            sumDetail += colDetail[std::size_t(x)];
            sumLuma += colLuma[std::size_t(x)];
            sumSquare += colSquare[std::size_t(x)];
        }
        for (int x = kBorder; x < width - kBorder; ++x) {
            const std::size_t in = std::size_t(x + kRadius);
            const std::size_t outOf = std::size_t(x - kRadius - 1);
            sumDetail += colDetail[in];
            sumLuma += colLuma[in];
            sumSquare += colSquare[in];
            if (x > kBorder) {
                sumDetail -= colDetail[outOf];
                sumLuma -= colLuma[outOf];
                sumSquare -= colSquare[outOf];
            }
            // The pixel's own detail above the floor and above its neighbourhood's mean detail,
            // and that mean detail strong against the neighbourhood's spread (all squared, times
            // the area, to stay in integers but for the last compare).
            const int own = d[x];
            if (own < minDetail || own * kArea < int(sumDetail))
                continue;
            const double spread = double(kArea) * double(sumSquare) - double(sumLuma) * double(sumLuma);
            const double mean = double(sumDetail);
            if (mean * mean > ratio2 * spread)
                out[x] = 1;
        }
    }
    return mask;
}

} // namespace quillo::analysis
