// Focus peaking, clipping warnings and the histogram in the compare view: each pane its own, from
// the picture it draws, toggled in every pane by P, J and H, the toggles the full view's.
#include "fullview/compareview.h"
#include "fullview/fullview.h"
#include "fullview/geometry.h"
#include "fullview/overlays.h"
#include "tests/fullview/fakes.h"
#include "tests/support/sandbox.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QBuffer>
#include <QCursor>
#include <QMouseEvent>
#include <QTest>

namespace quillo::fullview {
namespace {

// A main window whose four files are one burst, its second the sharpest, and which keeps the
// overlays as the store does.
class OverlayHost : public test::FakeHost {
public:
    OverlayToggles stored;
    CompareSet compareSet(int) const override { return {{0, 1, 2, 3}, {2, 1, 3, 4}, 1, true, {}}; }
    OverlayToggles overlayToggles() const override { return stored; }
    void setOverlayToggles(const OverlayToggles& toggles) override { stored = toggles; }
};

// Every frame the same 800 x 600 scene: mid grey with a white (clipped highlights) patch and a
// black (clipped shadows) one, near the middle, so that both stay in the panes at 100 % about
// their centres. Fitted by dropping pixels, so that the patches stay pure.
class SceneFrames : public FrameSource {
public:
    static constexpr QSize kNatural{800, 600};
    static constexpr QRect kWhite{280, 250, 100, 40};
    static constexpr QRect kBlack{420, 310, 100, 40};

    void setFrames(const QStringList&) override {}
    void want(const QList<FrameRequest>& requests) override {
        for (const FrameRequest& request : requests) {
            if (answered.contains(request))
                continue;
            answered << request;
            QImage image(kNatural, QImage::Format_RGB32);
            image.fill(qRgb(128, 128, 128));
            for (const auto& [patch, value] : {std::pair{kWhite, 255}, std::pair{kBlack, 0}})
                for (int y = patch.top(); y <= patch.bottom(); ++y)
                    for (int x = patch.left(); x <= patch.right(); ++x)
                        image.setPixel(x, y, qRgb(value, value, value));
            ShownPicture picture;
            picture.path = request.path;
            picture.box = request.box;
            picture.naturalSize = kNatural;
            picture.image = request.box.isEmpty()
                                ? image
                                : image.scaled(fittedSize(kNatural, request.box), Qt::IgnoreAspectRatio,
                                               Qt::FastTransformation);
            onReady(picture);
        }
    }
    void clearFull() override {
        answered.removeIf([](const FrameRequest& r) { return r.box.isEmpty(); });
    }
    void clear() override { answered.clear(); }
    QList<FrameRequest> answered;
};

class CompareOverlaysTest : public testing::Test {
protected:
    CompareOverlaysTest() {
        for (int i = 0; i < 4; ++i)
            host.files << QStringLiteral("/src/IMG_%1.JPG").arg(i);
        view.resize(960, 540);
    }
    void open() {
        view.open(host.compareSet(0));
        QApplication::processEvents();
    }
    void press(int key, Qt::KeyboardModifiers mods = Qt::NoModifier) {
        QTest::keyClick(&view, Qt::Key(key), mods);
    }
    bool waitForEveryPane(bool (PictureOverlays::*ready)() const) {
        return QTest::qWaitFor(
            [&] {
                for (int pane = 0; pane < view.paneCount(); ++pane)
                    if (!(view.overlays(pane).*ready)())
                        return false;
                return true;
            },
            10000);
    }
    void mouse(QEvent::Type type, QPoint at, Qt::KeyboardModifiers mods = Qt::NoModifier) {
        const Qt::MouseButtons buttons = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
        QMouseEvent event(type, QPointF(at), view.mapToGlobal(QPointF(at)), Qt::LeftButton, buttons, mods);
        QApplication::sendEvent(&view, &event);
    }
    QPoint paneCentre(int pane) const { return view.paneRect(pane).center(); } // at a ratio of 1
    // Where a point of the scene shows in the view now, in device pixels.
    QPointF onScreen(int pane, QPointF scenePoint) const {
        const QRectF picture = view.geometry().pictureRect(pane).translated(view.paneRect(pane).topLeft());
        return picture.topLeft() +
               QPointF(scenePoint.x() * picture.width() / SceneFrames::kNatural.width(),
                       scenePoint.y() * picture.height() / SceneFrames::kNatural.height());
    }
    // In every pane, inside each patch its warning colour, just outside it the scene's grey.
    void expectWarningsOverThePatches(const char* where) {
        const QImage shot = view.grab().toImage();
        const struct {
            QRect patch;
            QColor colour;
        } patches[] = {{SceneFrames::kWhite, QColor(255, 0, 0)}, {SceneFrames::kBlack, QColor(0, 0, 255)}};
        for (int pane = 0; pane < view.paneCount(); ++pane)
            for (const auto& s : patches) {
                const auto at = [&](QPoint p) { return shot.pixelColor(onScreen(pane, p).toPoint()); };
                const QRect in = s.patch.adjusted(8, 8, -8, -8);
                for (const QPoint p :
                     {in.topLeft(), in.topRight(), in.bottomLeft(), in.bottomRight(), in.center()})
                    EXPECT_EQ(at(p), s.colour)
                        << where << ", pane " << pane << ", inside at " << p.x() << "," << p.y();
                const QRect out = s.patch.adjusted(-8, -8, 8, 8);
                for (const QPoint p : {out.topLeft(), out.bottomRight(), QPoint(out.left(), out.center().y()),
                                       QPoint(out.center().x(), out.top())})
                    EXPECT_EQ(at(p), QColor(128, 128, 128))
                        << where << ", pane " << pane << ", outside at " << p.x() << "," << p.y();
            }
    }

    OverlayHost host;
    SceneFrames source;
    CompareView view{host, source};
};

TEST_F(CompareOverlaysTest, PJAndHToggleThemInEveryPaneEachFromItsOwnPicture) {
    host.stored = {false, true, false};
    open();
    // As the full view left them.
    EXPECT_EQ(view.overlayToggles(), host.stored);
    press(Qt::Key_P);
    press(Qt::Key_H);
    press(Qt::Key_J);
    const OverlayToggles on{true, false, true};
    EXPECT_EQ(view.overlayToggles(), on);
    EXPECT_EQ(host.stored, on);
    for (int pane = 0; pane < 4; ++pane)
        EXPECT_EQ(view.overlays(pane).toggles(), on) << "pane " << pane;
    ASSERT_TRUE(waitForEveryPane(&PictureOverlays::peakingReady));
    ASSERT_TRUE(waitForEveryPane(&PictureOverlays::histogramReady));
    for (int pane = 0; pane < 4; ++pane) {
        EXPECT_EQ(view.overlays(pane).picture().cacheKey(), view.paneImage(pane).cacheKey())
            << "pane " << pane;
        // The two patches are each a 120th of the scene.
        EXPECT_NEAR(view.overlays(pane).histogram()->clippedShare(), 2.0 / 120, 0.003) << "pane " << pane;
    }
    // Held, a key toggles once; with Shift it is no overlay key.
    QTest::keyPress(&view, Qt::Key_P, Qt::NoModifier);
    QKeyEvent repeat(QEvent::KeyPress, Qt::Key_P, Qt::NoModifier, QString(), true);
    QApplication::sendEvent(&view, &repeat);
    QTest::keyRelease(&view, Qt::Key_P, Qt::NoModifier);
    press(Qt::Key_J, Qt::ShiftModifier);
    EXPECT_EQ(view.overlayToggles(), (OverlayToggles{false, false, true}));
}

TEST_F(CompareOverlaysTest, ClippingWarningsLieOnTheirPixelsInEveryPaneAtFitAt100AndAfterPans) {
    open();
    press(Qt::Key_J);
    ASSERT_TRUE(waitForEveryPane(&PictureOverlays::clippingReady));
    expectWarningsOverThePatches("fit");

    QCursor::setPos(view.mapToGlobal(paneCentre(1)));
    press(Qt::Key_Z);
    ASSERT_TRUE(view.geometry().isActual());
    ASSERT_TRUE(view.complete());
    // Worked out again from the full-size pictures.
    ASSERT_TRUE(waitForEveryPane(&PictureOverlays::clippingReady));
    for (int pane = 0; pane < 4; ++pane)
        EXPECT_EQ(view.overlays(pane).picture().size(), SceneFrames::kNatural) << "pane " << pane;
    expectWarningsOverThePatches("100 %");

    mouse(QEvent::MouseButtonPress, paneCentre(0));
    mouse(QEvent::MouseMove, paneCentre(0) + QPoint(-37, -23));
    mouse(QEvent::MouseButtonRelease, paneCentre(0) + QPoint(-37, -23));
    expectWarningsOverThePatches("100 % panned together");

    mouse(QEvent::MouseButtonPress, paneCentre(2), Qt::ShiftModifier);
    mouse(QEvent::MouseMove, paneCentre(2) + QPoint(29, 17), Qt::ShiftModifier);
    mouse(QEvent::MouseButtonRelease, paneCentre(2) + QPoint(29, 17), Qt::ShiftModifier);
    ASSERT_NE(view.geometry().pictureRect(2).topLeft(), view.geometry().pictureRect(0).topLeft());
    expectWarningsOverThePatches("100 %, one pane panned alone");
}

// P in the full view holds in the compare view it opens, J there holds in the full view again, and
// both are kept by the host.
TEST(CompareOverlaysInFullView, TheTogglesAreTheFullViewsBothWays) {
    quillo::test::Sandbox sandbox;
    OverlayHost host;
    for (int i = 0; i < 4; ++i) {
        QImage image(600, 400, QImage::Format_RGB32);
        image.fill(QColor::fromHsv(i * 80, 200, 200));
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "JPG", 90);
        host.files << sandbox.file(QStringLiteral("IMG_%1.JPG").arg(i), bytes);
    }
    host.selection = 0;
    test::FakeSource source;
    FullView view(host, source);
    view.open(nullptr, false);
    view.resize(960, 540);
    QTest::keyClick(&view, Qt::Key_P);

    QTest::keyClick(&view, Qt::Key_C);
    CompareView& compare = compareViewFor(view, host);
    ASSERT_TRUE(compare.isVisible());
    EXPECT_EQ(compare.overlayToggles(), (OverlayToggles{true, false, false}));
    QTest::keyClick(&compare, Qt::Key_J);
    EXPECT_EQ(host.stored, (OverlayToggles{true, true, false}));
    // The full view underneath gets no key of the compare view.
    EXPECT_EQ(view.overlays().toggles(), (OverlayToggles{true, false, false}));

    QTest::keyClick(&compare, Qt::Key_Escape);
    ASSERT_FALSE(compare.isVisible());
    EXPECT_EQ(view.overlays().toggles(), (OverlayToggles{true, true, false}));
    // Opened again, as left.
    QTest::keyClick(&view, Qt::Key_H);
    QTest::keyClick(&view, Qt::Key_C);
    EXPECT_EQ(compare.overlayToggles(), (OverlayToggles{true, true, true}));
}

} // namespace
} // namespace quillo::fullview
