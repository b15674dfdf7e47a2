#include "analysis/histogram.h"

#include "analysis/pixels.h"

namespace quillo::analysis {

namespace {

// Counts go to four sets of bins, taking turns pixel by pixel: in a smooth sky neighbours fall into
// the same bin, and one set would make each count wait for the one before.
using Bins = std::array<std::array<quint32, 256>, 4>;

inline void count(Bins& bins, QRgb pixel) {
    const unsigned r = (pixel >> 16) & 0xff;
    const unsigned g = (pixel >> 8) & 0xff;
    const unsigned b = pixel & 0xff;
    ++bins[0][r];
    ++bins[1][g];
    ++bins[2][b];
    ++bins[3][(77 * r + 150 * g + 29 * b) >> 8];
}

} // namespace

QUILLO_ANALYSIS_CLONES Histogram histogramOf(const QImage& picture) {
    Histogram histogram;
    if (picture.isNull())
        return histogram;
    const QImage image = detail::asRgb32(picture);
    const int width = image.width();
    Bins sets[4]{};
    qint64 highlights = 0;
    qint64 shadows = 0;
    for (int y = 0; y < image.height(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        int x = 0;
        for (; x + 3 < width; x += 4) {
            count(sets[0], line[x]);
            count(sets[1], line[x + 1]);
            count(sets[2], line[x + 2]);
            count(sets[3], line[x + 3]);
        }
        for (; x < width; ++x)
            count(sets[0], line[x]);
        // The clipped pixels in a pass of their own, which the compiler vectorises.
        unsigned rowHighlights = 0;
        unsigned rowShadows = 0;
        for (x = 0; x < width; ++x) {
            const QRgb p = line[x];
            rowHighlights += ((p & 0xff0000) == 0xff0000) | ((p & 0xff00) == 0xff00) | ((p & 0xff) == 0xff);
            rowShadows += (p & 0xffffff) == 0;
        }
        highlights += rowHighlights;
        shadows += rowShadows;
    }
    for (std::size_t i = 0; i < 256; ++i) {
        histogram.red[i] = sets[0][0][i] + sets[1][0][i] + sets[2][0][i] + sets[3][0][i];
        histogram.green[i] = sets[0][1][i] + sets[1][1][i] + sets[2][1][i] + sets[3][1][i];
        histogram.blue[i] = sets[0][2][i] + sets[1][2][i] + sets[2][2][i] + sets[3][2][i];
        histogram.luma[i] = sets[0][3][i] + sets[1][3][i] + sets[2][3][i] + sets[3][3][i];
    }
    histogram.pixels = qint64(width) * image.height();
    histogram.highlights = highlights;
    histogram.shadows = shadows;
    return histogram;
}

} // namespace quillo::analysis
