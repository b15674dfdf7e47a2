// libFuzzer target over the picture loader: decodePicture on the input's bytes, so every kind is
// recognised by its content, and embeddedPreviewOf, the camera preview inside a JPEG. The last
// input byte picks the file name the loader sees (its bit 0: a name ending in .dng, which sends
// TIFF-structured bytes to the RAW decoder) and the size asked for (bit 1: the 245 x 253 preview
// box, else full size). Built with libFuzzer in the fuzz preset, and with replay_main.cpp elsewhere.

#include "pictures/pictureerror.h"
#include "pictures/pictureloader.h"

#include <QByteArrayView>
#include <QImage>
#include <QString>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>

namespace {

// Limits of the harness, not of the loader. Inputs beyond this are passed over.
constexpr std::size_t kMaxInput = 1 << 20;
// A GIF of a few bytes can name a screen of a hundred megapixels, which the GIF decoder rightly
// paints in full: a second under the sanitizers from 16 megapixels on (a 65519 x 243 screen was
// one). Such screens are the GIF target's to fuzz, which holds them to the same budget.
constexpr std::int64_t kMaxGifScreenPixels = 1 << 22;

bool hugeGifScreen(const std::uint8_t* data, std::size_t size) {
    if (size < 10 || data[0] != 'G' || data[1] != 'I' || data[2] != 'F')
        return false;
    const std::int64_t width = data[6] | (data[7] << 8), height = data[8] | (data[9] << 8);
    return width * height > kMaxGifScreenPixels;
}

// A picture that comes back must be what it says: every row readable.
void touch(const quillo::pictures::LoadedPicture& picture) {
    const QImage& image = picture.image;
    if (image.isNull())
        return;
    if (image.width() <= 0 || image.height() <= 0 || picture.naturalSize.isEmpty())
        std::abort();
    volatile std::uint8_t sink = 0;
    for (int y = 0; y < image.height(); y += std::max(1, image.height() / 16))
        sink = sink + image.constScanLine(y)[image.bytesPerLine() - 1];
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace quillo::pictures;
    if (size == 0 || size > kMaxInput || hugeGifScreen(data, size))
        return 0;
    const std::uint8_t switches = data[size - 1];
    const QString path = (switches & 1) ? QStringLiteral("fuzz-input.dng") : QStringLiteral("fuzz-input");
    LoadOptions options;
    if (switches & 2)
        options.atLeast = QSize(245, 253);
    const QByteArrayView bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    try {
        touch(decodePicture(path, bytes, options));
    } catch (const PictureError&) {
        // Damaged, unknown or refused input: the error box's case.
    }
    try {
        if (const std::optional<LoadedPicture> preview = embeddedPreviewOf(path, bytes, options))
            touch(*preview);
    } catch (const PictureError&) {
    }
    return 0;
}
