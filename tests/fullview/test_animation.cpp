// The full view's animations are composed and fitted on a worker: the GUI thread only paints.
#include "fullview/fullview.h"
#include "tests/fullview/fakes.h"

#include <gtest/gtest.h>

#include <QTest>
#include <QThread>

#include <mutex>
#include <set>

namespace quillo::fullview {
namespace {

// A screen far larger than the window, frames in three colours; records the threads that compose
// and read its frames.
class RecordingAnimation : public Animation {
public:
    QSize screenSize() const override { return {2400, 1800}; }
    bool nextFrame() override {
        note();
        if (FIndex >= 2)
            return false;
        ++FIndex;
        return true;
    }
    void rewind() override {
        note();
        FIndex = -1;
    }
    int frameIndex() const override { return FIndex; }
    QImage frame() const override {
        note();
        QImage image(screenSize(), QImage::Format_ARGB32_Premultiplied);
        image.fill(QColor::fromHsv(FIndex * 120, 255, 255));
        return image;
    }
    int frameDelayMs() const override { return 600'000; } // the test advances by hand
    int plays() const override { return 0; }

    std::set<QThread*> threads() const {
        std::lock_guard lock(FMutex);
        return FThreads;
    }
    void forget() {
        std::lock_guard lock(FMutex);
        FThreads.clear();
    }

private:
    void note() const {
        std::lock_guard lock(FMutex);
        FThreads.insert(QThread::currentThread());
    }
    mutable std::mutex FMutex;
    mutable std::set<QThread*> FThreads;
    int FIndex = 0;
};

TEST(FullViewAnimation, FramesAreComposedAndFittedOffTheGuiThread) {
    test::FakeHost host;
    host.files = {QStringLiteral("/src/ball.gif"), QStringLiteral("/src/still.jpg")};
    host.selection = 0;
    test::FakeSource source;
    auto animation = std::make_shared<RecordingAnimation>();
    source.animationFor = [&](const QString& path) -> std::shared_ptr<Animation> {
        return path.endsWith(".gif") ? animation : nullptr;
    };
    FullView view(host, source);
    view.open(nullptr, false);
    view.resize(960, 540);
    const auto settle = [&] { return QTest::qWaitFor([&] { return view.animationSettled(); }, 5000); };
    ASSERT_TRUE(settle());
    animation->forget(); // the fake source read the first frame on this thread, as a worker would

    const QSize fitted = fittedSize(animation->screenSize(), view.requestBox());
    for (int frame : {1, 2, 0, 1}) {
        view.advanceAnimation();
        ASSERT_TRUE(settle());
        EXPECT_EQ(view.animationFrame(), frame);
        // Handed to the paint already at the size it is drawn at.
        EXPECT_EQ(view.animationImage().size(), fitted) << frame;
        EXPECT_EQ(view.animationImage().pixelColor(10, 10).hue(), frame * 120) << frame;
    }
    view.repaint();
    EXPECT_FALSE(animation->threads().empty());
    EXPECT_FALSE(animation->threads().count(QThread::currentThread()));
}

// Closed on an animation and opened again on it, the view plays it again.
TEST(FullViewAnimation, PlaysAgainWhenTheViewOpensAgainOnIt) {
    test::FakeHost host;
    host.files = {QStringLiteral("/src/ball.gif")};
    host.selection = 0;
    test::FakeSource source;
    auto animation = std::make_shared<RecordingAnimation>();
    source.animationFor = [&](const QString&) -> std::shared_ptr<Animation> { return animation; };
    FullView view(host, source);
    const auto settle = [&] { return QTest::qWaitFor([&] { return view.animationSettled(); }, 5000); };
    for (int opening = 0; opening < 2; ++opening) {
        SCOPED_TRACE(opening);
        view.open(nullptr, false);
        ASSERT_TRUE(settle());
        EXPECT_EQ(view.animationFrame(), 0);
        view.advanceAnimation();
        ASSERT_TRUE(settle());
        EXPECT_EQ(view.animationFrame(), 1);
        view.close();
    }
}

} // namespace
} // namespace quillo::fullview
