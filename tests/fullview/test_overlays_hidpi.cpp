// The overlays on a screen of device pixel ratio 2 (this program runs with QT_SCALE_FACTOR=2).
#include "fullview/fullview.h"
#include "fullview/overlays.h"
#include "tests/fullview/fakes.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>

namespace quillo::fullview {
namespace {

TEST(OverlaysHiDpi, ClippingWarningsCoverEachDevicePixelOfTheirOwn) {
    test::FakeHost host;
    host.files = {QStringLiteral("/src/a.jpg")};
    host.selection = 0;
    // Columns of white and black, one device pixel each: clipped highlights beside clipped shadows.
    test::FakeSource source;
    source.colour = Qt::white;
    source.stripes = true;
    FullView view(host, source);
    view.open(nullptr, false);
    view.resize(960, 540);
    QApplication::processEvents();
    ASSERT_EQ(view.devicePixelRatioF(), 2.0);
    view.perform({Command::ToggleBand});
    view.overlays().toggle(Overlay::Clipping);
    ASSERT_TRUE(QTest::qWaitFor([&] { return view.overlays().clippingReady(); }, 10000));
    const QImage shot = view.grab().toImage();
    ASSERT_EQ(shot.size(), QSize(1920, 1080));
    const int left = (1920 - 1620) / 2;
    for (const int y : {10, 540, 1070})
        for (int x = left; x < left + 40; ++x)
            EXPECT_EQ(shot.pixelColor(x, y), (x - left) % 2 == 0 ? QColor(Qt::red) : QColor(Qt::blue))
                << x << "," << y;
    EXPECT_EQ(shot.pixelColor(left - 1, 540), shot.pixelColor(0, 540)); // the background, untouched
}

} // namespace
} // namespace quillo::fullview
