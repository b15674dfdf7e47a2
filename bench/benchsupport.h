#pragma once

// What the window benchmarks share: a camera-like picture to write as a JPEG, and a wait on a
// condition that keeps the event loop turning.

#include <QColor>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QImage>
#include <QPainter>
#include <QThread>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>

namespace quillo::bench {

// Gradients, shapes and sensor-like noise, so that the file is about as large and as slow to
// decode as a real photo; another seed gives another picture of the same kind.
inline QImage cameraLike(int width, int height, std::uint32_t seed = 12345) {
    QImage image(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y) {
        auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
        const int down = int(50 * std::cos(y / 270.0) + 30 * std::sin(y / 53.0));
        for (int x = 0; x < width; ++x) {
            seed ^= seed << 13;
            seed ^= seed >> 17;
            seed ^= seed << 5;
            const int noise = int(seed % 25) - 12;
            const int base = 120 + int(60 * std::sin(x / 310.0)) + down + noise;
            row[x] = qRgb(std::clamp(base + x / 100, 0, 255), std::clamp(base + y / 60, 0, 255),
                          std::clamp(200 - base / 3 + noise, 0, 255));
        }
    }
    QPainter painter(&image);
    for (int i = 0; i < 40; ++i) {
        painter.setBrush(QColor::fromHsv((i * 37) % 360, 140, 90 + (i * 13) % 150, 160));
        painter.setPen(Qt::NoPen);
        painter.drawEllipse(QPoint((i * 997) % width, (i * 613) % height), 100 + (i * 71) % 600,
                            80 + (i * 53) % 400);
    }
    return image;
}

// Turns the event loop until done() or ms have passed; done() at the end.
inline bool waitFor(const std::function<bool()>& done, int ms) {
    const QDeadlineTimer deadline(ms);
    while (!done() && !deadline.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        if (!done())
            QThread::usleep(200);
    }
    return done();
}

} // namespace quillo::bench
