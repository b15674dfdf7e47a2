// The full view on a screen of device pixel ratio 2: this program runs with QT_SCALE_FACTOR=2.
#include "fullview/fullview.h"
#include "tests/fullview/fakes.h"

#include <gtest/gtest.h>

#include <QApplication>

namespace quillo::fullview {
namespace {

TEST(FullViewHiDpi, AsksForDevicePixelsAndDrawsThemOneToOne) {
    test::FakeHost host;
    host.files = {QStringLiteral("/src/a.jpg")};
    host.selection = 0;
    test::FakeSource source;
    source.stripes = true;
    FullView view(host, source);
    view.open(nullptr, false);
    view.resize(960, 540);
    QApplication::processEvents();
    ASSERT_EQ(view.devicePixelRatioF(), 2.0);
    EXPECT_EQ(view.requestBox(), QSize(1920, 1080));
    ASSERT_FALSE(source.requests.isEmpty());
    EXPECT_EQ(source.requests.last().second, QSize(1920, 1080));
    ASSERT_EQ(view.shown().image.size(), QSize(1620, 1080));

    QImage shot = view.grab().toImage();
    ASSERT_EQ(shot.size(), QSize(1920, 1080));
    // Columns alternate exactly, as delivered: copied, not resampled. The band is hidden so that
    // nothing lies over the picture.
    view.perform({Command::ToggleBand});
    shot = view.grab().toImage();
    const int left = (1920 - 1620) / 2;
    for (int x = left; x < left + 40; ++x)
        EXPECT_EQ(shot.pixelColor(x, 540), (x - left) % 2 == 0 ? QColor(Qt::red) : QColor(Qt::black)) << x;
    EXPECT_NE(shot.pixelColor(left - 1, 540), QColor(Qt::red));
}

} // namespace
} // namespace quillo::fullview

int main(int argc, char** argv) {
    qputenv("XDG_CONFIG_HOME", QByteArray("/nonexistent/quillo-tests-must-use-a-sandbox"));
    qputenv("QT_SCALE_FACTOR", "2");
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    ::testing::InitGoogleTest(&argc, argv);
    QApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
