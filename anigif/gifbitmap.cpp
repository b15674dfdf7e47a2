#include "anigif/gifbitmap.h"

#include <QPainter>

#include <new>

namespace quillo::gif {

TGifBitmap::TGifBitmap(int width, int height, bool transparent) : FIsTransparent(transparent) {
    if (width <= 0 || height <= 0) {
        return; // an empty screen: null pictures, nothing to draw
    }
    FImageBitmap = QImage(width, height, QImage::Format_Indexed8);
    if (FImageBitmap.isNull()) {
        throw std::bad_alloc();
    }
    FImageBitmap.setColorTable(QList<QRgb>(256, qRgb(0, 0, 0)));
    if (transparent) {
        FMaskBitmap = QImage(width, height, QImage::Format_Mono);
        if (FMaskBitmap.isNull()) {
            throw std::bad_alloc();
        }
        FMaskBitmap.setColorTable({qRgb(0, 0, 0), qRgb(255, 255, 255)});
        FMaskBitmap.fill(0);
    }
}

TGifBitmap::~TGifBitmap() = default;

QRgb TGifBitmap::colorAt(int x, int y) const {
    return FImageBitmap.pixel(x, y);
}

bool TGifBitmap::transparentAt(int x, int y) const {
    return FIsTransparent && FMaskBitmap.pixelIndex(x, y) == 1;
}

void TGifBitmap::Draw(QPainter& canvas, const QRect& rect) const {
    if (FImageBitmap.isNull() || rect.isEmpty()) {
        return;
    }
    const bool smooth = canvas.testRenderHint(QPainter::SmoothPixmapTransform);
    // Nearest-neighbour scaling keeps every drawn pixel either fully the frame's or fully the canvas's.
    canvas.setRenderHint(QPainter::SmoothPixmapTransform, false);
    if (!FIsTransparent) {
        canvas.drawImage(rect, FImageBitmap);
    } else {
        // The picture with alpha 0 wherever the mask is white: the same as a mask-AND,
        // picture-OR pair, since transparent pixels are black in the picture.
        const int width = FImageBitmap.width();
        const int height = FImageBitmap.height();
        QImage composed(width, height, QImage::Format_ARGB32_Premultiplied);
        const QList<QRgb> colors = FImageBitmap.colorTable();
        QRgb table[256];
        for (int i = 0; i < 256; ++i) {
            table[i] = i < colors.size() ? (colors[i] | 0xff000000u) : 0xff000000u;
        }
        for (int y = 0; y < height; ++y) {
            const uchar* src = FImageBitmap.constScanLine(y);
            const uchar* mask = FMaskBitmap.constScanLine(y);
            auto* dst = reinterpret_cast<QRgb*>(composed.scanLine(y));
            for (int x = 0; x < width; ++x) {
                const bool clear = (mask[x >> 3] >> (7 - (x & 7))) & 1;
                dst[x] = clear ? 0u : table[src[x]];
            }
        }
        canvas.drawImage(rect, composed);
    }
    canvas.setRenderHint(QPainter::SmoothPixmapTransform, smooth);
}

} // namespace quillo::gif
