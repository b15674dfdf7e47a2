#pragma once

#include <QImage>
#include <QtGlobal>

#include <array>

namespace quillo::analysis {

// The picture's tones over 256 bins per channel, from every pixel. Luminance is Rec. 601
// (0.299 R + 0.587 G + 0.114 B), rounded down as the bins are.
struct Histogram {
    std::array<quint32, 256> red{};
    std::array<quint32, 256> green{};
    std::array<quint32, 256> blue{};
    std::array<quint32, 256> luma{};
    qint64 pixels = 0;
    qint64 highlights = 0; // pixels with any channel at 255
    qint64 shadows = 0;    // pixels with every channel at 0

    // The share of pixels clipped either way, from 0 to 1 (0 for an empty picture).
    double clippedShare() const { return pixels > 0 ? double(highlights + shadows) / double(pixels) : 0.0; }
};

// Any format; alpha is left out (a transparent pixel counts by its colour).
Histogram histogramOf(const QImage& picture);

} // namespace quillo::analysis
