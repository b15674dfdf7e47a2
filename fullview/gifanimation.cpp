#include "fullview/gifanimation.h"

#include "anigif/gifplayback.h"

namespace quillo::fullview {

namespace {

// The browser-style composer behind the view's animation seam: one frame at a time, so that a
// long animation starts as soon as its first image is decoded and costs no more than a short one.
class PlaybackAnimation : public Animation {
public:
    explicit PlaybackAnimation(QByteArray data) : FPlayback(std::move(data)) {}
    QSize screenSize() const override { return FPlayback.ScreenSize(); }
    bool nextFrame() override { return FPlayback.NextFrame(); }
    void rewind() override { FPlayback.Rewind(); }
    int frameIndex() const override { return FPlayback.FrameIndex(); }
    QImage frame() const override { return FPlayback.Frame(); }
    int frameDelayMs() const override { return FPlayback.FrameDelayMs(); }
    int plays() const override { return FPlayback.PlayCount(); }

private:
    gif::TGifPlayback FPlayback;
};

} // namespace

std::shared_ptr<Animation> openGifAnimation(const QString& path, const QByteArray& data) {
    auto animation = std::make_shared<PlaybackAnimation>(data);
    if (!animation->nextFrame())
        throw gif::EGif(QStringLiteral("The GIF file \"%1\" holds no picture").arg(path).toStdString());
    return animation;
}

} // namespace quillo::fullview
