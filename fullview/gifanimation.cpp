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

QImage fittedFrame(const QImage& frame, QSize size) {
    if (frame.isNull() || size.isEmpty() || frame.size() == size)
        return frame;
    return frame.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

} // namespace

std::shared_ptr<Animation> openGifAnimation(const QString& path, const QByteArray& data) {
    auto animation = std::make_shared<PlaybackAnimation>(data);
    if (!animation->nextFrame())
        throw gif::EGif(QStringLiteral("The GIF file \"%1\" holds no picture").arg(path).toStdString());
    return animation;
}

AnimationPlayer::AnimationPlayer(std::shared_ptr<Animation> animation, QSize size, QObject* parent)
    : QObject(parent), FAnimation(std::move(animation)), FSize(size) {
    FPool.setMaxThreadCount(1);
    make(true);
}

AnimationPlayer::~AnimationPlayer() {
    FPool.clear();
    FPool.waitForDone();
}

void AnimationPlayer::make(bool first) {
    FMaking = true;
    FPool.start([this, first] {
        // Runs on the player's worker; the player waits for it before it goes.
        Animation& animation = *FAnimation;
        Made next;
        if (first) {
            // A fresh animation comes with its first frame composed; one shown before starts again.
            if (animation.frameIndex() != 0) {
                animation.rewind();
                animation.nextFrame();
            }
            next.index = 0;
        } else if (animation.nextFrame()) {
            next.index = animation.frameIndex();
        } else {
            ++FPlaysDone;
            // A single frame has nothing to play; otherwise loop as often as the file says.
            const bool single = animation.frameIndex() == 0;
            if (single || (animation.plays() != 0 && FPlaysDone >= animation.plays())) {
                next.ended = true;
            } else {
                animation.rewind();
                next.ended = !animation.nextFrame();
                next.index = 0;
            }
        }
        if (!next.ended) {
            next.image = fittedFrame(animation.frame(), FSize);
            next.delayMs = animation.frameDelayMs();
        }
        QMetaObject::invokeMethod(
            this, [this, next] { made(next); }, Qt::QueuedConnection);
    });
}

void AnimationPlayer::made(const Made& made) {
    FMaking = false;
    if (FShown.index < 0 && !made.ended) {
        FShown = made;
        emit frameShown();
        make(false);
        return;
    }
    FNext = made;
    if (FDue) {
        FDue = false;
        showNext();
    }
}

void AnimationPlayer::advance() {
    if (FNext)
        showNext();
    else if (FMaking)
        FDue = true;
}

void AnimationPlayer::showNext() {
    if (!FNext || FNext->ended)
        return; // the last frame stays
    FShown = std::move(*FNext);
    FNext.reset();
    emit frameShown();
    make(false);
}

} // namespace quillo::fullview
