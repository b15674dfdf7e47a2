#include "analysis/histogram.h"

#include "analysis/pixels.h"

namespace quillo::analysis {

Histogram histogramOf(const QImage& picture) {
    Histogram histogram;
    if (picture.isNull())
        return histogram;
    const QImage image = detail::asRgb32(picture);
    const int width = image.width();
    qint64 highlights = 0;
    qint64 shadows = 0;
    for (int y = 0; y < image.height(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = 0; x < width; ++x) {
            const QRgb pixel = line[x];
            const unsigned r = (pixel >> 16) & 0xff;
            const unsigned g = (pixel >> 8) & 0xff;
            const unsigned b = pixel & 0xff;
            ++histogram.red[r];
            ++histogram.green[g];
            ++histogram.blue[b];
            ++histogram.luma[(77 * r + 150 * g + 29 * b) >> 8];
            highlights += (r == 255) | (g == 255) | (b == 255);
            shadows += (pixel & 0xffffff) == 0;
        }
    }
    histogram.pixels = qint64(width) * image.height();
    histogram.highlights = highlights;
    histogram.shadows = shadows;
    return histogram;
}

} // namespace quillo::analysis
