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
// lone hard edge stays below 0.2; leaves in focus reach it also at three pixels a leaf (a frame at
// 100 %), the same leaves out of focus do not.
constexpr double kDetailToContrast = 0.25;
// ... and this share of the picture's tonal range, so that noise in a flat sky stays unmarked.
constexpr double kDetailToRange = 0.04;
// The picture's tonal range leaves out this share of the darkest and of the brightest pixels.
constexpr double kRangeTail = 0.01;

} // namespace

QUILLO_ANALYSIS_CLONES QImage peakingMask(const QImage& picture) {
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
    for (int y = 0; y < height; ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        std::uint8_t* out = luma.data() + std::size_t(y) * w;
        for (int x = 0; x < width; ++x) {
            const QRgb p = line[x];
            out[x] = std::uint8_t((77 * ((p >> 16) & 0xff) + 150 * ((p >> 8) & 0xff) + 29 * (p & 0xff)) >> 8);
        }
    }
    // The tonal range from every fourth pixel of every fourth row: plenty for two percentiles.
    std::array<qint64, 256> tones{};
    qint64 sampled = 0;
    for (int y = 0; y < height; y += 4) {
        const std::uint8_t* in = luma.data() + std::size_t(y) * w;
        for (int x = 0; x < width; x += 4, ++sampled)
            ++tones[in[x]];
    }
    const qint64 tail = qint64(double(sampled) * kRangeTail);
    int low = 0;
    for (qint64 seen = tones[0]; seen <= tail && low < 255; seen += tones[++low]) {
    }
    int high = 255;
    for (qint64 seen = tones[255]; seen <= tail && high > 0; seen += tones[--high]) {
    }
    const int range = std::max(high - low, 4);
    // Fine detail is nine times the pixel's distance from its 3 x 3 mean.
    const int minDetail = int(std::lround(9.0 * kDetailToRange * range));

    // The detail of a row (all but the outermost pixels), made when the window first needs it and
    // kept in a ring of the window's rows and one more.
    constexpr int kRing = kSide + 1;
    std::vector<std::uint16_t> ring(w * kRing, 0);
    std::vector<std::uint16_t> down(w, 0);
    const auto detailRow = [&](int y) -> std::uint16_t* { return ring.data() + std::size_t(y % kRing) * w; };
    const auto makeDetail = [&](int y) {
        std::uint16_t* out = detailRow(y);
        const std::uint8_t* above = luma.data() + std::size_t(y - 1) * w;
        const std::uint8_t* row = above + w;
        const std::uint8_t* below = row + w;
        for (std::size_t x = 0; x < w; ++x)
            down[x] = std::uint16_t(above[x] + row[x] + below[x]);
        for (std::size_t x = 1; x + 1 < w; ++x) {
            const int d = 9 * int(row[x]) - int(down[x - 1] + down[x] + down[x + 1]);
            out[x] = std::uint16_t(d < 0 ? -d : d);
        }
        out[0] = out[w - 1] = 0;
    };

    // Column sums over the window's rows, moved down one row at a time.
    std::vector<std::uint32_t> colDetail(w, 0), colLuma(w, 0), colSquare(w, 0);
    std::vector<std::uint32_t> pairs(w, 0), sumDetail(w, 0), sumLuma(w, 0), sumSquare(w, 0);
    for (int y = kBorder - kRadius; y < kBorder + kRadius; ++y) {
        makeDetail(y);
        const std::uint16_t* d = detailRow(y);
        const std::uint8_t* l = luma.data() + std::size_t(y) * w;
        for (std::size_t x = 0; x < w; ++x) {
            colDetail[x] += d[x];
            colLuma[x] += l[x];
            colSquare[x] += std::uint32_t(l[x]) * l[x];
        }
    }
    // mean detail / 9 > ratio * spread, squared.
    const float ratio = float(81.0 * kDetailToContrast * kDetailToContrast);
    for (int y = kBorder; y < height - kBorder; ++y) {
        makeDetail(y + kRadius);
        {
            const std::uint16_t* in = detailRow(y + kRadius);
            const std::uint8_t* lin = luma.data() + std::size_t(y + kRadius) * w;
            if (y > kBorder) {
                const std::uint16_t* out = detailRow(y - kRadius - 1);
                const std::uint8_t* lout = luma.data() + std::size_t(y - kRadius - 1) * w;
                for (std::size_t x = 0; x < w; ++x) {
                    colDetail[x] += std::uint32_t(in[x]) - out[x];
                    colLuma[x] += std::uint32_t(lin[x]) - lout[x];
                    colSquare[x] += std::uint32_t(lin[x]) * lin[x] - std::uint32_t(lout[x]) * lout[x];
                }
            } else {
                for (std::size_t x = 0; x < w; ++x) {
                    colDetail[x] += in[x];
                    colLuma[x] += lin[x];
                    colSquare[x] += std::uint32_t(lin[x]) * lin[x];
                }
            }
        }
        // The window's sums along the row: pairs, then fours, then the seven (loops the compiler
        // vectorises, no running sum).
        const auto across = [&](const std::vector<std::uint32_t>& column, std::vector<std::uint32_t>& sum) {
            const std::uint32_t* c = column.data();
            std::uint32_t* s2 = pairs.data();
            for (std::size_t x = 0; x + 1 < w; ++x)
                s2[x] = c[x] + c[x + 1];
            std::uint32_t* s7 = sum.data();
            for (std::size_t x = kRadius; x + kRadius < w; ++x)
                s7[x] = s2[x - 3] + s2[x - 1] + s2[x + 1] + c[x + 3];
        };
        across(colDetail, sumDetail);
        across(colLuma, sumLuma);
        across(colSquare, sumSquare);
        const std::uint16_t* d = detailRow(y);
        uchar* out = mask.scanLine(y);
        // The pixel's own detail above the floor and above its window's mean detail, and that
        // mean detail strong against the window's spread; without branches, which a texture
        // would mispredict at every other pixel.
        const std::uint32_t* sd = sumDetail.data();
        const std::uint32_t* sl = sumLuma.data();
        const std::uint32_t* ss = sumSquare.data();
        for (int x = kBorder; x < width - kBorder; ++x) {
            const std::uint32_t own = d[x];
            const float mean = float(sd[x]);
            const float spread = float(std::int32_t(kArea * ss[x] - sl[x] * sl[x]));
            out[x] = uchar((own >= std::uint32_t(minDetail)) & (own * kArea >= sd[x]) &
                           (mean * mean > ratio * spread));
        }
    }
    return mask;
}

} // namespace quillo::analysis
