/*
 * Checks the arithmetic that places a picture in the window, without any window or image. A stored
 * size and its orientation go through uprightSize, and the result, with window, zoom and pan, goes
 * through targetRect to give the rectangle to draw. The zoom tests close the loop: panForActualAt
 * works out a pan from a mouse position, and targetRect must turn that pan into the expected
 * place.
 */
#include "fullview/geometry.h"
#include "tests/support/printers.h"

#include <gtest/gtest.h>

namespace quillo::fullview {
namespace {

struct PlacementCase {
    const char* name;
    QSize stored; // as the file stores it
    // Values 5 to 8 turn the picture by a quarter, so width and height change places. Values 1 to
    // 4 keep the size.
    int orientation;
    QSize window;
    Zoom zoom;
    // Counts from the centred position: 6000 wide in 1920 starts at (1920 - 6000) / 2 = -2040, and
    // a pan of 100 gives -1940. The left edge is held between 1920 - 6000 = -4080 and 0, so no
    // margin opens. A side that fits in the window ignores the pan.
    QPoint pan;
    // Matters when Fit would need a scale above 1: 320 by 240 then grows to 1440 by 1080 instead
    // of keeping its size.
    bool enlarge;
    QRect expected;
};

// Fit takes the smaller of the two scales: 6000 by 4000 in 1920 by 1080 gives min(0.32, 0.27), so
// 1620 by 1080 with (1920 - 1620) / 2 = 150 on the left. Upright in 1280 by 1024 the width is
// 682.67, rounded to 683, and the left edge 298.5 becomes 298. The strip would be 0.1 pixel wide
// and is held at 1. With 1001 pixels in a window of 1000, the left edge can only be -1 or 0.
const PlacementCase kPlacements[] = {
    {"landscape fits by height", {6000, 4000}, 1, {1920, 1080}, Zoom::Fit, {}, false, {150, 0, 1620, 1080}},
    {"turned 180 keeps its size", {6000, 4000}, 3, {1920, 1080}, Zoom::Fit, {}, false, {150, 0, 1620, 1080}},
    {"mirrored keeps its size", {6000, 4000}, 2, {1920, 1080}, Zoom::Fit, {}, false, {150, 0, 1620, 1080}},
    {"orientation 6 stands upright",
     {6000, 4000},
     6,
     {1920, 1080},
     Zoom::Fit,
     {},
     false,
     {600, 0, 720, 1080}},
    {"orientation 8 stands upright",
     {6000, 4000},
     8,
     {1920, 1080},
     Zoom::Fit,
     {},
     false,
     {600, 0, 720, 1080}},
    {"orientation 5 stands upright",
     {6000, 4000},
     5,
     {1280, 1024},
     Zoom::Fit,
     {},
     false,
     {298, 0, 683, 1024}},
    {"orientation 7 stands upright",
     {6000, 4000},
     7,
     {1280, 1024},
     Zoom::Fit,
     {},
     false,
     {298, 0, 683, 1024}},
    {"landscape on 5:4 fits by width",
     {6000, 4000},
     1,
     {1280, 1024},
     Zoom::Fit,
     {},
     false,
     {0, 85, 1280, 853}},
    {"small is never enlarged", {320, 240}, 1, {1920, 1080}, Zoom::Fit, {}, false, {800, 420, 320, 240}},
    {"small enlarged when asked", {320, 240}, 1, {1920, 1080}, Zoom::Fit, {}, true, {240, 0, 1440, 1080}},
    {"exactly the window", {1920, 1080}, 1, {1920, 1080}, Zoom::Fit, {}, false, {0, 0, 1920, 1080}},
    {"panorama", {10000, 1000}, 1, {1280, 1024}, Zoom::Fit, {}, false, {0, 448, 1280, 128}},
    {"hair-thin strip keeps a pixel", {1, 10000}, 1, {1280, 1024}, Zoom::Fit, {}, false, {639, 0, 1, 1024}},
    {"100 % centred", {6000, 4000}, 1, {1920, 1080}, Zoom::Actual, {}, false, {-2040, -1460, 6000, 4000}},
    {"100 % panned",
     {6000, 4000},
     1,
     {1920, 1080},
     Zoom::Actual,
     {100, -50},
     false,
     {-1940, -1510, 6000, 4000}},
    {"100 % pan stops at the left edge",
     {6000, 4000},
     1,
     {1920, 1080},
     Zoom::Actual,
     {99999, 0},
     false,
     {0, -1460, 6000, 4000}},
    {"100 % pan stops at the bottom edge",
     {6000, 4000},
     1,
     {1920, 1080},
     Zoom::Actual,
     {0, -99999},
     false,
     {-2040, -2920, 6000, 4000}},
    {"100 % portrait upright",
     {6000, 4000},
     6,
     {1280, 1024},
     Zoom::Actual,
     {},
     false,
     {-1360, -2488, 4000, 6000}},
    {"100 % of a small picture stays centred",
     {320, 240},
     1,
     {1920, 1080},
     Zoom::Actual,
     {500, 500},
     false,
     {800, 420, 320, 240}},
    {"100 % odd overhang covers the window",
     {1001, 500},
     1,
     {1000, 1000},
     Zoom::Actual,
     {-5, 0},
     false,
     {-1, 250, 1001, 500}},
    {"100 % odd overhang other way",
     {1001, 500},
     1,
     {1000, 1000},
     Zoom::Actual,
     {5, 0},
     false,
     {0, 250, 1001, 500}},
    {"empty picture", {0, 0}, 1, {1920, 1080}, Zoom::Fit, {}, false, {}},
    {"empty window", {6000, 4000}, 1, {0, 0}, Zoom::Fit, {}, false, {}},
};

class PlacementTable : public testing::TestWithParam<PlacementCase> {};

TEST_P(PlacementTable, TargetRect) {
    const PlacementCase& c = GetParam();
    // The orientation is used up here; from this point on the sizes are those the viewer sees.
    const Placement placement{uprightSize(c.stored, c.orientation), c.window, c.zoom, c.pan, c.enlarge};
    const QRect rect = targetRect(placement);
    EXPECT_EQ(rect, c.expected);
    // Empty rectangles have no proportions to compare, and at 100 % a picture may reach beyond the
    // window.
    if (!rect.isEmpty() && c.zoom == Zoom::Fit) {
        // Inside the window, and the proportions kept to within the rounding of one pixel.
        EXPECT_TRUE(QRect(QPoint(), c.window).contains(rect));
        const QSize upright = placement.picture;
        // Multiplied crosswise to avoid a division. One pixel of rounding in a side shifts its
        // product by the length of the other upright side: 683 * 6000 and 1024 * 4000 differ by
        // 2000, within the allowed 6000.
        EXPECT_NEAR(double(rect.width()) * upright.height(), double(rect.height()) * upright.width(),
                    double(std::max(upright.width(), upright.height())));
    }
}

INSTANTIATE_TEST_SUITE_P(FullView, PlacementTable, testing::ValuesIn(kPlacements),
                         [](const testing::TestParamInfo<PlacementCase>& info) {
                             std::string name = info.param.name;
                             // GoogleTest accepts only letters, digits and underscores in these
                             // names, so "100 % centred" becomes "100___centred". Names must still
                             // differ after the replacement. The cast is needed because isalnum is
                             // undefined for negative char values.
                             for (char& ch : name)
                                 if (!std::isalnum(static_cast<unsigned char>(ch)))
                                     ch = '_';
                             return name;
                         });

TEST(UprightSize, QuarterTurnsSwapTheSides) {
    for (int orientation = 1; orientation <= 8; ++orientation)
        EXPECT_EQ(uprightSize({60, 40}, orientation), orientation >= 5 ? QSize(40, 60) : QSize(60, 40))
            << "orientation " << orientation;
    // Values a damaged file may hold are taken as upright.
    EXPECT_EQ(uprightSize({60, 40}, 0), QSize(60, 40));
    // Nine shows that the swap needs an upper limit too: a bare test for 5 or more would turn this
    // one.
    EXPECT_EQ(uprightSize({60, 40}, 9), QSize(60, 40));
}

// Z at a mouse position: the picture point under the mouse stays under it at 100 %.
TEST(ZoomAtMouse, KeepsThePointUnderTheMouse) {
    struct Case {
        QSize picture;
        QSize window;
        QPoint at;
    };
    // The points lie inside the fitted picture and far enough from its edges that the pan limits
    // do not interfere, as they would break the equality checked below.
    const Case cases[] = {
        {{6000, 4000}, {1920, 1080}, {960, 540}},  {{6000, 4000}, {1920, 1080}, {700, 300}},
        {{4000, 6000}, {1280, 1024}, {640, 800}},  {{4000, 6000}, {1280, 1024}, {500, 200}},
        {{2560, 1440}, {1920, 1080}, {1000, 700}},
    };
    for (const Case& c : cases) {
        const QRect fitted = targetRect({c.picture, c.window, Zoom::Fit, {}, false});
        // The mouse position as a fraction of the fitted picture, which does not depend on the
        // zoom: x = 700 gives (700 - 150) / 1620, about 0.34.
        const double fx = double(c.at.x() - fitted.left()) / fitted.width();
        const double fy = double(c.at.y() - fitted.top()) / fitted.height();
        // For that point the picture column is about 2037, so the left edge must come to 700 -
        // 2037 = -1337, a pan of 703 from the centred -2040.
        const QPoint pan = panForActualAt(c.picture, c.window, c.at);
        const QRect actual = targetRect({c.picture, c.window, Zoom::Actual, pan, false});
        // One pixel is allowed because rectangles and pans hold whole numbers.
        EXPECT_NEAR(c.at.x() - actual.left(), fx * c.picture.width(), 1.0) << c.at.x() << "," << c.at.y();
        EXPECT_NEAR(c.at.y() - actual.top(), fy * c.picture.height(), 1.0) << c.at.x() << "," << c.at.y();
    }
}

TEST(ZoomAtMouse, NearTheEdgeTheWindowStaysCovered) {
    // The top-left corner of the fitted picture: at 100 % the corner itself sits in the window's corner.
    const QSize picture(6000, 4000);
    const QSize window(1920, 1080);
    const QRect fitted = targetRect({picture, window, Zoom::Fit, {}, false});
    // The fitted corner is at (150, 0). Keeping it under the mouse would put the left edge at 150
    // and bare the margin, so the limit pulls it to 0.
    const QPoint pan = panForActualAt(picture, window, fitted.topLeft());
    EXPECT_EQ(targetRect({picture, window, Zoom::Actual, pan, false}).topLeft(), QPoint(0, 0));
    // Outside the picture (the dark margin) counts as its nearest edge.
    const QPoint panOutside = panForActualAt(picture, window, {5, 540});
    // The fitted picture begins at x = 150, so x = 5 lies in the margin and is treated as column
    // 0.
    EXPECT_EQ(targetRect({picture, window, Zoom::Actual, panOutside, false}).left(), 0);
    // A picture smaller than the window has nothing to pan.
    EXPECT_EQ(panForActualAt({320, 240}, window, {10, 10}), QPoint(0, 0));
}

} // namespace
} // namespace quillo::fullview
