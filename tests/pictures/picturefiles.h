#pragma once

// Picture files for the preview tests, written with Qt's own encoders so that the fixtures do not
// go through the code under test.

#include <QByteArray>
#include <QColor>
#include <QFile>
#include <QImage>
#include <QImageWriter>
#include <QPainter>
#include <QString>

#include <cstdint>
#include <stdexcept>

namespace quillo::test {

// Four flat quadrants: red top left, green top right, blue bottom left, white bottom right.
inline QImage quadrants(int width, int height) {
    QImage image(width, height, QImage::Format_RGB32);
    QPainter painter(&image);
    painter.fillRect(0, 0, width / 2, height / 2, Qt::red);
    painter.fillRect(width / 2, 0, width - width / 2, height / 2, Qt::green);
    painter.fillRect(0, height / 2, width / 2, height - height / 2, Qt::blue);
    painter.fillRect(width / 2, height / 2, width - width / 2, height - height / 2, Qt::white);
    return image;
}

// Fine detail and noise: every band of DCT coefficients carries much.
inline QImage noisy(int width, int height) {
    QImage image(width, height, QImage::Format_RGB32);
    std::uint32_t seed = 1;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            seed = seed * 1103515245u + 12345u;
            image.setPixel(x, y,
                           qRgb((x * 7 + int(seed >> 24)) & 255, (y * 3 + x) & 255, int(seed >> 16) & 255));
        }
    return image;
}

inline void writePicture(const QString& fileName, const QImage& image, const char* format,
                         bool progressive = false, int quality = 95) {
    QImageWriter writer(fileName, format);
    writer.setQuality(quality);
    writer.setProgressiveScanWrite(progressive);
    if (!writer.write(image))
        throw std::runtime_error("cannot write " + fileName.toStdString() + ": " +
                                 writer.errorString().toStdString());
}

inline QByteArray readAll(const QString& fileName) {
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        throw std::runtime_error("cannot read " + fileName.toStdString());
    return file.readAll();
}

// A JPEG whose frame header claims another size than its data has.
inline QByteArray withClaimedSize(QByteArray jpeg, int width, int height) {
    for (int i = 0; i + 8 < jpeg.size(); ++i) {
        const auto marker = uchar(jpeg[i + 1]);
        if (uchar(jpeg[i]) == 0xFF && (marker == 0xC0 || marker == 0xC2)) {
            jpeg[i + 5] = char(height >> 8);
            jpeg[i + 6] = char(height & 0xFF);
            jpeg[i + 7] = char(width >> 8);
            jpeg[i + 8] = char(width & 0xFF);
            return jpeg;
        }
    }
    throw std::runtime_error("no frame header");
}

// Largest difference of the colour channels.
inline int colourDistance(QRgb a, QRgb b) {
    return std::max(
        {std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)), std::abs(qBlue(a) - qBlue(b))});
}

} // namespace quillo::test
