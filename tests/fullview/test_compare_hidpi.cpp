// The compare view on a screen of device pixel ratio 2 (this program runs with QT_SCALE_FACTOR=2).
#include "fullview/compareview.h"
#include "fullview/geometry.h"
#include "tests/fullview/fakes.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCursor>
#include <QMouseEvent>
#include <QTest>

namespace quillo::fullview {
namespace {

// Every picture fitted into its box at once, in one-pixel columns of colour and black, so that any
// resampling shows.
class StripedFrames : public FrameSource {
public:
    QSize natural{6000, 4000};
    QList<FrameRequest> asked;
    void setFrames(const QStringList&) override {}
    void want(const QList<FrameRequest>& requests) override {
        for (const FrameRequest& request : requests) {
            if (asked.contains(request))
                continue;
            asked << request;
            ShownPicture picture;
            picture.path = request.path;
            picture.box = request.box;
            picture.naturalSize = natural;
            // Full size is not needed here: a small stand-in of the right proportions.
            QImage image(request.box.isEmpty() ? QSize(600, 400) : fittedSize(natural, request.box),
                         QImage::Format_RGB32);
            image.fill(QColor(200, 60, 60));
            for (int y = 0; y < image.height(); ++y)
                for (int x = 1; x < image.width(); x += 2)
                    image.setPixel(x, y, qRgb(0, 0, 0));
            picture.image = image;
            onReady(picture);
        }
    }
    void clearFull() override {}
    void clear() override {}
};

TEST(CompareHiDpi, PanesInDevicePixelsPicturesCopiedOneToOne) {
    test::FakeHost host;
    host.files = {QStringLiteral("/src/a.jpg"), QStringLiteral("/src/b.jpg")};
    StripedFrames source;
    CompareView view(host, source);
    view.resize(960, 540);
    view.setFullAhead(false);
    view.open({{0, 1}, {}, 0, true, {}});
    QApplication::processEvents();
    ASSERT_EQ(view.devicePixelRatioF(), 2.0);
    // Two panes side by side across the 1920 device pixels, the pictures asked for at their size.
    EXPECT_GT(view.paneBox().width(), 940);
    EXPECT_EQ(view.paneRect(1).right(), 1919);
    ASSERT_FALSE(source.asked.isEmpty());
    EXPECT_EQ(source.asked.first().box, view.paneBox());

    const QImage shot = view.grab().toImage();
    ASSERT_EQ(shot.size(), QSize(1920, 1080));
    // The middle of the first pane alternates exactly, as delivered.
    const QPoint centre = view.paneRect(0).center();
    const QRgb a = shot.pixel(centre);
    const QRgb b = shot.pixel(centre + QPoint(1, 0));
    EXPECT_NE(a, b);
    EXPECT_TRUE(qRgb(0, 0, 0) == a || qRgb(0, 0, 0) == b);
    EXPECT_EQ(shot.pixel(centre + QPoint(2, 0)), a);

    // A drag of 60 logical pixels at 100 % moves the pictures by 120 device pixels.
    QCursor::setPos(view.mapToGlobal((QPointF(view.paneRect(0).center()) / 2).toPoint()));
    view.perform({CompareCommand::ToggleZoom});
    ASSERT_TRUE(view.geometry().isActual());
    const QPointF middle(view.paneRect(0).width() / 2.0, view.paneRect(0).height() / 2.0);
    const double before = view.geometry().pictureAt(0, middle).x();
    const QPointF at(200, 150);
    QMouseEvent press(QEvent::MouseButtonPress, at, view.mapToGlobal(at), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QApplication::sendEvent(&view, &press);
    QMouseEvent move(QEvent::MouseMove, at + QPointF(-60, 0), view.mapToGlobal(at + QPointF(-60, 0)),
                     Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&view, &move);
    EXPECT_NEAR(view.geometry().pictureAt(0, middle).x() - before, 120.0 / 6000, 1.0 / 6000);
}

} // namespace
} // namespace quillo::fullview

namespace quillo::fullview {
namespace {

// Each pane's clipping warnings at the screen's density: one mark on each device pixel of the
// picture as the pane shows it, the black columns blue and the others left as they are.
TEST(CompareHiDpi, ClippingWarningsCoverEachDevicePixelOfTheirOwn) {
    test::FakeHost host;
    host.files = {QStringLiteral("/src/a.jpg"), QStringLiteral("/src/b.jpg")};
    StripedFrames source;
    CompareView view(host, source);
    view.resize(960, 540);
    view.setFullAhead(false);
    view.open({{0, 1}, {}, 0, true, {}});
    QApplication::processEvents();
    ASSERT_EQ(view.devicePixelRatioF(), 2.0);
    view.toggleOverlay(Overlay::Clipping);
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return view.overlays(0).clippingReady() && view.overlays(1).clippingReady(); }, 10000));
    const QImage shot = view.grab().toImage();
    for (int pane = 0; pane < 2; ++pane) {
        const QPoint centre = view.paneRect(pane).center();
        for (int x = centre.x() - 20; x < centre.x() + 20; ++x) {
            const QColor here = shot.pixelColor(x, centre.y());
            const QColor next = shot.pixelColor(x + 1, centre.y());
            EXPECT_TRUE(here == QColor(Qt::blue) ? next == QColor(200, 60, 60)
                                                 : here == QColor(200, 60, 60) && next == QColor(Qt::blue))
                << "pane " << pane << " at " << x;
        }
    }
}

} // namespace
} // namespace quillo::fullview
