// The full view's overlays, worked out from a decoded 6000 x 4000 frame fitted to a 1920 x 1080
// screen (1620 x 1080), each on one core:
//   Peaking           analysis::peakingMask (detail against local contrast)
//   PeakingSobel      rival: the classic peaking, a Sobel gradient above a fixed threshold
//   LumaOnly          floor: Qt's own conversion of the frame to grey, one pass over it
//   HistogramClipping analysis::histogramOf and analysis::clippingMask together
//   Histogram, Clipping  each of the two alone
//   HistogramPixel    rival: the same counts through QImage::pixel
//   PeakingActual, HistogramClippingActual  the same on the whole frame, for the view at 100 %
// The frame is half leaf-like texture, half smooth sky with a roof line, a clipped sun and shadow.

#include "analysis/clipping.h"
#include "analysis/histogram.h"
#include "analysis/peaking.h"

#include <benchmark/benchmark.h>

#include <QImage>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <vector>

namespace {

const QImage& fullFrame() {
    static const QImage frame = [] {
        QImage full(6000, 4000, QImage::Format_RGB32);
        std::uint32_t state = 11;
        for (int y = 0; y < full.height(); ++y) {
            auto* line = reinterpret_cast<QRgb*>(full.scanLine(y));
            for (int x = 0; x < full.width(); ++x) {
                state = state * 1664525u + 1013904223u;
                if (x < 3000) {
                    const int v = 50 + int((state >> 24) % 140);
                    line[x] = qRgb(v / 2, v, v / 3);
                } else if (y < 1500) {
                    const double d = std::hypot(x - 4500.0, y - 700.0);
                    line[x] = d < 250 ? qRgb(255, 255, 255) : qRgb(120 + y / 30, 160 + y / 40, 235);
                } else {
                    line[x] = y > 3600 ? qRgb(0, 0, 0) : qRgb(70, 45, 40);
                }
            }
        }
        return full;
    }();
    return frame;
}

const QImage& fittedFrame() {
    static const QImage frame = fullFrame().scaled(1920, 1080, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    return frame;
}

void Peaking(benchmark::State& state) {
    const QImage& frame = fittedFrame();
    for (auto _ : state)
        benchmark::DoNotOptimize(quillo::analysis::peakingMask(frame));
    state.SetLabel(QStringLiteral("%1 x %2").arg(frame.width()).arg(frame.height()).toStdString());
}

// At 100 %: the whole 6000 x 4000 frame, as the view works it out again.
void PeakingActual(benchmark::State& state) {
    for (auto _ : state)
        benchmark::DoNotOptimize(quillo::analysis::peakingMask(fullFrame()));
}

void HistogramClippingActual(benchmark::State& state) {
    for (auto _ : state) {
        benchmark::DoNotOptimize(quillo::analysis::histogramOf(fullFrame()));
        benchmark::DoNotOptimize(quillo::analysis::clippingMask(fullFrame()));
    }
}

void PeakingSobel(benchmark::State& state) {
    const QImage& frame = fittedFrame();
    const int w = frame.width(), h = frame.height();
    for (auto _ : state) {
        std::vector<std::uint8_t> luma(std::size_t(w) * h);
        for (int y = 0; y < h; ++y) {
            const auto* line = reinterpret_cast<const QRgb*>(frame.constScanLine(y));
            for (int x = 0; x < w; ++x)
                luma[std::size_t(y) * w + x] = std::uint8_t(qGray(line[x]));
        }
        QImage mask(frame.size(), QImage::Format_Indexed8);
        mask.fill(0);
        for (int y = 1; y + 1 < h; ++y) {
            const std::uint8_t* a = luma.data() + std::size_t(y - 1) * w;
            const std::uint8_t* m = a + w;
            const std::uint8_t* b = m + w;
            uchar* out = mask.scanLine(y);
            for (int x = 1; x + 1 < w; ++x) {
                const int gx = (a[x + 1] + 2 * m[x + 1] + b[x + 1]) - (a[x - 1] + 2 * m[x - 1] + b[x - 1]);
                const int gy = (b[x - 1] + 2 * b[x] + b[x + 1]) - (a[x - 1] + 2 * a[x] + a[x + 1]);
                out[x] = std::abs(gx) + std::abs(gy) > 240;
            }
        }
        benchmark::DoNotOptimize(mask);
    }
}

void LumaOnly(benchmark::State& state) {
    const QImage& frame = fittedFrame();
    for (auto _ : state)
        benchmark::DoNotOptimize(frame.convertToFormat(QImage::Format_Grayscale8));
}

void HistogramClipping(benchmark::State& state) {
    const QImage& frame = fittedFrame();
    for (auto _ : state) {
        benchmark::DoNotOptimize(quillo::analysis::histogramOf(frame));
        benchmark::DoNotOptimize(quillo::analysis::clippingMask(frame));
    }
}

void Histogram(benchmark::State& state) {
    const QImage& frame = fittedFrame();
    for (auto _ : state)
        benchmark::DoNotOptimize(quillo::analysis::histogramOf(frame));
}

void Clipping(benchmark::State& state) {
    const QImage& frame = fittedFrame();
    for (auto _ : state)
        benchmark::DoNotOptimize(quillo::analysis::clippingMask(frame));
}

void HistogramPixel(benchmark::State& state) {
    const QImage& frame = fittedFrame();
    for (auto _ : state) {
        std::vector<std::uint32_t> bins(4 * 256);
        QImage mask(frame.size(), QImage::Format_Indexed8);
        mask.setColorCount(3);
        for (int y = 0; y < frame.height(); ++y)
            for (int x = 0; x < frame.width(); ++x) {
                const QRgb p = frame.pixel(x, y);
                ++bins[qRed(p)];
                ++bins[256 + qGreen(p)];
                ++bins[512 + qBlue(p)];
                ++bins[768 + qGray(p)];
                mask.setPixel(x, y,
                              qRed(p) == 255 || qGreen(p) == 255 || qBlue(p) == 255 ? 1
                              : (p & 0xffffff) == 0                                 ? 2
                                                                                    : 0);
            }
        benchmark::DoNotOptimize(bins);
        benchmark::DoNotOptimize(mask);
    }
}

} // namespace

BENCHMARK(Peaking)->Unit(benchmark::kMillisecond);
BENCHMARK(PeakingSobel)->Unit(benchmark::kMillisecond);
BENCHMARK(LumaOnly)->Unit(benchmark::kMillisecond);
BENCHMARK(HistogramClipping)->Unit(benchmark::kMillisecond);
BENCHMARK(Histogram)->Unit(benchmark::kMillisecond);
BENCHMARK(Clipping)->Unit(benchmark::kMillisecond);
BENCHMARK(HistogramPixel)->Unit(benchmark::kMillisecond);
BENCHMARK(PeakingActual)->Unit(benchmark::kMillisecond);
BENCHMARK(HistogramClippingActual)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
