#include "fullview/gifanimation.h"

#include "anigif/gifbitmap.h"
#include "anigif/gifreader.h"

namespace quillo::fullview {

namespace {

// The first frame of the decoder's own composition, still. Enough to show what the file is until
// the browser-style playback composes its frames.
class FirstFrameAnimation : public Animation {
public:
    explicit FirstFrameAnimation(QImage frame) : FFrame(std::move(frame)) {}
    QSize screenSize() const override { return FFrame.size(); }
    bool nextFrame() override {
        if (FIndex >= 0)
            return false;
        FIndex = 0;
        return true;
    }
    void rewind() override { FIndex = -1; }
    int frameIndex() const override { return FIndex; }
    QImage frame() const override { return FFrame; }
    int frameDelayMs() const override { return 100; }
    int plays() const override { return 1; }

private:
    QImage FFrame;
    int FIndex = 0;
};

QImage toArgb(const gif::TGifBitmap& frame) {
    const int width = frame.FImageBitmap.width();
    const int height = frame.FImageBitmap.height();
    QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < height; ++y) {
        auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < width; ++x)
            row[x] = frame.transparentAt(x, y) ? 0 : (frame.colorAt(x, y) | 0xff000000u);
    }
    return image;
}

} // namespace

std::shared_ptr<Animation> openGifAnimation(const QString&, const QByteArray& data) {
    gif::TGifReader reader;
    std::vector<std::unique_ptr<gif::TGifBitmap>> frames;
    reader.Open(data);
    gif::HPALETTE global = reader.FPaletteHandle;
    QImage first;
    try {
        gif::TGifBitmap* frame = nullptr;
        if (reader.ReadFrame(frame)) {
            frames.emplace_back(frame);
            first = toArgb(*frame);
        }
    } catch (...) {
        gif::DeleteFramePalettes(frames, global);
        throw;
    }
    gif::DeleteFramePalettes(frames, global);
    if (first.isNull())
        throw gif::EGif("The GIF file holds no picture");
    return std::make_shared<FirstFrameAnimation>(std::move(first));
}

} // namespace quillo::fullview
