#pragma once

// The small pictures under tests/data/formats (made by each format's own encoder, see
// make-fixtures.sh there) and the byte surgery that turns them into damaged or oversized files.

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QtEndian>

#include <cstdint>
#include <stdexcept>

namespace quillo::test {

inline QString formatFixturePath(const QString& name) {
    return QStringLiteral(QUILLO_TEST_DATA "/formats/") + name;
}

inline QByteArray formatFixture(const QString& name) {
    QFile file(formatFixturePath(name));
    if (!file.open(QIODevice::ReadOnly))
        throw std::runtime_error("missing fixture " + name.toStdString());
    return file.readAll();
}

inline std::uint32_t crc32(const QByteArray& bytes, qsizetype from, qsizetype length) {
    std::uint32_t crc = 0xFFFFFFFFu;
    for (qsizetype i = from; i < from + length; ++i) {
        crc ^= std::uint8_t(bytes[i]);
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

// A PNG whose IHDR claims width x height (with a valid chunk checksum).
inline QByteArray pngClaiming(QByteArray png, std::uint32_t width, std::uint32_t height) {
    qToBigEndian(width, png.data() + 16);
    qToBigEndian(height, png.data() + 20);
    qToBigEndian(crc32(png, 12, 17), png.data() + 29);
    return png;
}

// A little-endian TIFF (or DNG) whose IFD number `which` (0: the first, 1: the one its SubIFDs
// tag points at) claims width x height.
inline QByteArray tiffClaiming(QByteArray tiff, int which, std::uint32_t width, std::uint32_t height) {
    auto u16 = [&](qsizetype at) { return qFromLittleEndian<std::uint16_t>(tiff.constData() + at); };
    auto u32 = [&](qsizetype at) { return qFromLittleEndian<std::uint32_t>(tiff.constData() + at); };
    qsizetype ifd = u32(4);
    for (int hop = 0; hop < which; ++hop) {
        qsizetype next = 0;
        for (int i = 0; i < u16(ifd); ++i)
            if (u16(ifd + 2 + 12 * i) == 330)
                next = u32(ifd + 2 + 12 * i + 8);
        if (next == 0)
            throw std::runtime_error("no SubIFD");
        ifd = next;
    }
    for (int i = 0; i < u16(ifd); ++i) {
        const qsizetype entry = ifd + 2 + 12 * i;
        const std::uint16_t tag = u16(entry);
        if (tag != 256 && tag != 257)
            continue;
        const std::uint32_t value = tag == 256 ? width : height;
        qToLittleEndian<std::uint16_t>(4, tiff.data() + entry + 2); // LONG
        qToLittleEndian<std::uint32_t>(value, tiff.data() + entry + 8);
    }
    return tiff;
}

// A lossless WebP whose VP8L header claims width x height (at most 16384 each).
inline QByteArray webpClaiming(QByteArray webp, std::uint32_t width, std::uint32_t height) {
    if (webp.mid(12, 4) != "VP8L")
        throw std::runtime_error("not a simple lossless WebP");
    std::uint32_t bits = qFromLittleEndian<std::uint32_t>(webp.constData() + 21);
    bits = (bits & 0xF0000000u) | ((height - 1) << 14) | (width - 1);
    qToLittleEndian(bits, webp.data() + 21);
    return webp;
}

// An ISO-BMFF picture (HEIF, AVIF) whose every 'ispe' property claims width x height.
inline QByteArray ispeClaiming(QByteArray file, std::uint32_t width, std::uint32_t height) {
    for (qsizetype at = file.indexOf("ispe"); at >= 0; at = file.indexOf("ispe", at + 4)) {
        qToBigEndian(width, file.data() + at + 8);
        qToBigEndian(height, file.data() + at + 12);
    }
    return file;
}

// The start of a bare JPEG XL codestream whose size header claims width x height, with default
// image metadata, and nothing after it.
inline QByteArray jxlClaiming(std::uint32_t width, std::uint32_t height) {
    QByteArray out("\xFF\x0A", 2);
    std::uint64_t bits = 0;
    int count = 0;
    auto put = [&](std::uint64_t value, int n) {
        bits |= value << count;
        count += n;
        while (count >= 8) {
            out.append(char(bits & 0xFF));
            bits >>= 8;
            count -= 8;
        }
    };
    put(0, 1); // not small
    put(3, 2); // height: 30 bits + 1
    put(height - 1, 30);
    put(0, 3); // no ratio: the width follows
    put(3, 2); // width: 30 bits + 1
    put(width - 1, 30);
    put(1, 1);             // all_default metadata
    put(0, 8 - count % 8); // to the byte
    out.append(QByteArray(16, '\0'));
    return out;
}

} // namespace quillo::test
