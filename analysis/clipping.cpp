/*
 * Marks each pixel of a picture as clipped bright, clipped dark or neither, in an indexed mask
 * whose values double as positions in its colour table. A null picture gives a null mask.
 */
#include "analysis/clipping.h"

#include "analysis/pixels.h"

namespace quillo::analysis {

QUILLO_ANALYSIS_CLONES QImage clippingMask(const QImage& picture) {
    if (picture.isNull())
        return {};
    const QImage image = detail::asRgb32(picture);
    QImage mask(image.size(), QImage::Format_Indexed8);
    mask.setColorTable({qRgba(0, 0, 0, 0), qRgba(255, 0, 0, 255), qRgba(0, 0, 255, 255)});
    const int width = image.width();
    for (int y = 0; y < image.height(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        uchar* out = mask.scanLine(y);
        for (int x = 0; x < width; ++x) {
            const QRgb pixel = line[x];
            // One full channel is enough: pure red 0xff0000 is a highlight although its green and
            // blue are 0.
            const bool high =
                (pixel & 0xff0000) == 0xff0000 || (pixel & 0xff00) == 0xff00 || (pixel & 0xff) == 0xff;
            const bool low = (pixel & 0xffffff) == 0;
            out[x] = high ? ClippedHighlight : (low ? ClippedShadow : NotClipped);
        }
    }
    return mask;
}

} // namespace quillo::analysis
