#include "pictures/jpegmarkers.h"

#include <cstring>

namespace quillo::pictures {
namespace {

std::uint32_t get32(const unsigned char* p, bool little) {
    return little ? std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 |
                        std::uint32_t(p[3]) << 24
                  : std::uint32_t(p[0]) << 24 | std::uint32_t(p[1]) << 16 | std::uint32_t(p[2]) << 8 | p[3];
}

std::uint16_t get16(const unsigned char* p, bool little) {
    return little ? std::uint16_t(p[0] | p[1] << 8) : std::uint16_t(p[0] << 8 | p[1]);
}

} // namespace

JpegSegments scanJpegSegments(QByteArrayView data) {
    JpegSegments found;
    const JpegWalk walk = walkJpegSegments(data, false, [&](const JpegSegment& segment) {
        const unsigned char marker = segment.marker;
        if (marker == 0xDA) {
            found.reachedScan = true;
            return false;
        }
        const QByteArrayView payload = segment.payload;
        const bool frame =
            marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
        if (frame && payload.size() >= 5) {
            const auto* p = reinterpret_cast<const unsigned char*>(payload.data());
            found.frameSize = QSize(p[3] << 8 | p[4], p[1] << 8 | p[2]);
        } else if (marker == 0xE1 && found.exif.isEmpty() &&
                   payload.startsWith(QByteArrayView("Exif\0\0", 6))) {
            found.exif = payload;
        } else if (marker == 0xE2 && found.mpf.isEmpty() && payload.startsWith(QByteArrayView("MPF\0", 4))) {
            found.mpf = payload.sliced(4);
            found.mpfOffset = segment.start + 4 + 4;
        }
        return true;
    });
    switch (walk.stop) {
    case JpegWalk::Stop::Visitor:
        return found;
    case JpegWalk::Stop::Short:
        found.wantsBytes = walk.wantsBytes;
        return found;
    case JpegWalk::Stop::EndOfImage: // no picture before the end
    case JpegWalk::Stop::Broken:
        break;
    }
    return {};
}

qint64 jpegScanDataEnd(QByteArrayView data, qint64 from) {
    const auto* in = reinterpret_cast<const unsigned char*>(data.data());
    const qint64 size = data.size();
    qint64 end = from;
    for (;;) {
        if (end >= size)
            return -1;
        const void* ff = std::memchr(in + end, 0xFF, std::size_t(size - end));
        if (!ff)
            return -1;
        end = static_cast<const unsigned char*>(ff) - in;
        if (end + 1 >= size)
            return -1;
        const unsigned char next = in[end + 1];
        if (next == 0x00 || (next >= 0xD0 && next <= 0xD7))
            end += 2;
        else if (next == 0xFF)
            end += 1;
        else
            return end;
    }
}

std::vector<MpfImage> mpfImages(QByteArrayView mpf) {
    const auto* p = reinterpret_cast<const unsigned char*>(mpf.data());
    const qint64 size = mpf.size();
    if (size < 8)
        return {};
    bool little;
    if (std::memcmp(p, "II*\0", 4) == 0)
        little = true;
    else if (std::memcmp(p, "MM\0*", 4) == 0)
        little = false;
    else
        return {};
    const qint64 ifd = get32(p + 4, little);
    if (ifd < 8 || ifd + 2 > size)
        return {};
    const int entries = get16(p + ifd, little);
    // An IFD entry takes 12 bytes: tag, type, count and a value or offset at byte 8.
    if (ifd + 2 + qint64(entries) * 12 > size)
        return {};
    qint64 count = -1;
    qint64 listOffset = -1;
    qint64 listBytes = 0;
    for (int i = 0; i < entries; ++i) {
        const unsigned char* e = p + ifd + 2 + qint64(i) * 12;
        const std::uint16_t tag = get16(e, little);
        const std::uint16_t type = get16(e + 2, little);
        const std::uint32_t n = get32(e + 4, little);
        if (tag == 0xB001 && type == 4 && n == 1) { // NumberOfImages, one LONG
            count = get32(e + 8, little);
        } else if (tag == 0xB002 && type == 7) { // MPEntry, UNDEFINED bytes, 16 for each image
            listBytes = n;
            listOffset = get32(e + 8, little);
        }
    }
    // The list must fit the payload, which also bounds count before reserve allocates for it.
    if (count <= 0 || listOffset < 0 || listBytes != count * 16 || listOffset + listBytes > size)
        return {};
    std::vector<MpfImage> images;
    images.reserve(std::size_t(count));
    for (qint64 i = 0; i < count; ++i) {
        const unsigned char* e = p + listOffset + i * 16;
        images.push_back({get32(e, little), get32(e + 4, little), get32(e + 8, little)});
    }
    return images;
}

} // namespace quillo::pictures
