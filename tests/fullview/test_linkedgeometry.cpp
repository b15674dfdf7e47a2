/*
 * Checks the arithmetic that keeps several pictures, one per pane, on the same point of the scene
 * while the user zooms and drags. A table gives the pictures, the operations to carry out in order
 * and what should then be seen: points, rectangles and scales. The loop plays each row on a fresh
 * LinkedGeometry, so rows do not affect each other. Two further tests cover state that outlasts a
 * change of panes and a picture whose size arrives late.
 */
#include "fullview/linkedgeometry.h"

#include <gtest/gtest.h>

#include <vector>

namespace quillo::fullview {
namespace {

// What the user does to the panes: Z, the wheel, a drag, a drag with Shift, in a pane at a point.
struct Op {
    // Z maps to toggle(), Wheel to zoomAt(), Drag to panAll() and ShiftDrag to panOne().
    enum Kind { Z, Wheel, Drag, ShiftDrag } kind;
    int pane;
    QPointF at; // Z and Wheel: where the mouse is; drags: how far it moves
    // Zoom factor, read for Wheel only: 2 doubles the scale, 0.01 shrinks it until the limit at
    // fitted stops it.
    double by = 1;
};

// The picture point (normalised) a pane shows at a pane point.
struct Look {
    int pane;
    QPointF at;
    // From 0 to 1 across the picture, so pictures of different sizes can be compared: 0.5, 0.5 is
    // the centre of each.
    QPointF shows;
};

struct LinkedCase {
    const char* name;
    std::vector<QSize> pictures; // one pane each, all panes 960 x 540
    std::vector<Op> ops;
    // This list and the two below may be empty; a row checks only what it is about.
    std::vector<Look> looks;
    std::vector<std::pair<int, QRectF>> rects; // where a pane's picture lies
    // Pane pixels per picture pixel, so 1.0 is 100 %.
    std::vector<std::pair<int, double>> scales;
};

const QSize kPane(960, 540);
const QPointF kCentre(480, 270);
// Fitted, the height decides: 540 / 4000 = 0.135 is less than 960 / 6000 = 0.16. The picture is
// then 810 wide, and the 150 left over put it at x 75.
const QSize kLandscape(6000, 4000);
// Fits at 540 / 6000 = 0.09, thus 360 wide from x 300.
const QSize kPortrait(4000, 6000);
// Same shape as kLandscape at half the size, so it fills the same fitted rectangle at twice the
// scale, 0.27.
const QSize kSmallLandscape(3000, 2000);

// Z at (200, 100) over a 6000 x 4000 fitted into 960 x 540 (810 x 540 from x 75) is at this point.
const QPointF kPointed((200 - 75) / 810.0, 100 / 540.0);

// A drag is worked out as a part of the picture dragged. At 100 %, -600, -300 in 6000 x 4000 moves
// the centre by 0.1 and 0.075 to 0.6, 0.575. The 3000 x 2000 picture must show the same point at
// 480, 270, so it starts at 480 - 1800 = -1320 and 270 - 1150 = -880. Fitted scales differ, so the
// wheel keeps their ratio: 0.135 and 0.27 grow until the second reaches 8.0, which leaves the
// first at 4.0.
const LinkedCase kCases[] = {
    {"fitted: each picture in its pane, whatever its orientation",
     {kLandscape, kPortrait, {800, 500}},
     {},
     {},
     {{0, {75, 0, 810, 540}}, {1, {300, 0, 360, 540}}, {2, {80, 20, 800, 500}}},
     {{0, 0.135}, {1, 0.09}, {2, 1.0}}},
    {"Z at a pane's centre: every pane at 100 % on its picture's centre",
     {kLandscape, kSmallLandscape, kPortrait},
     {{Op::Z, 0, kCentre}},
     {{0, kCentre, {0.5, 0.5}}, {1, kCentre, {0.5, 0.5}}, {2, kCentre, {0.5, 0.5}}},
     {{0, {-2520, -1730, 6000, 4000}}, {1, {-1020, -730, 3000, 2000}}},
     {{0, 1.0}, {1, 1.0}, {2, 1.0}}},
    {"Z at a point: it stays under the mouse, and every other frame's same point comes there",
     {kLandscape, kLandscape, kSmallLandscape},
     {{Op::Z, 0, {200, 100}}},
     {{0, {200, 100}, kPointed}, {1, {200, 100}, kPointed}, {2, {200, 100}, kPointed}},
     {},
     {{2, 1.0}}},
    {"a portrait frame beside a landscape one shows the same point of the scene",
     {kLandscape, kPortrait},
     {{Op::Z, 0, {200, 100}}},
     {{0, {200, 100}, kPointed}, {1, {200, 100}, kPointed}},
     {},
     {}},
    {"Z in the second pane links the first alike",
     {kLandscape, kPortrait},
     {{Op::Z, 1, kCentre}},
     {{0, kCentre, {0.5, 0.5}}, {1, kCentre, {0.5, 0.5}}},
     {},
     {}},
    {"near a corner every picture stops at its own edge and still covers its pane",
     {kLandscape, kSmallLandscape},
     {{Op::Z, 0, {80, 5}}},
     {},
     {{0, {0, -32, 6000, 4000}}, {1, {0, -14, 3000, 2000}}},
     {}},
    {"a picture smaller than its pane stays centred at 100 %",
     {kLandscape, {800, 500}},
     {{Op::Z, 0, {200, 100}}},
     {{0, {200, 100}, kPointed}},
     {{1, {80, 20, 800, 500}}},
     {}},
    {"Z twice fits again",
     {kLandscape, kPortrait},
     {{Op::Z, 0, {200, 100}}, {Op::Z, 0, {200, 100}}},
     {},
     {{0, {75, 0, 810, 540}}, {1, {300, 0, 360, 540}}},
     {}},
    {"a drag moves every picture by the same part of the scene, across sizes",
     {kLandscape, kSmallLandscape},
     {{Op::Z, 0, kCentre}, {Op::Drag, 0, {-600, -300}}},
     {{0, kCentre, {0.6, 0.575}}, {1, kCentre, {0.6, 0.575}}},
     {{1, {-1320, -880, 3000, 2000}}},
     {}},
    {"a drag in the smaller picture moves the larger by the same part of the scene",
     {kLandscape, kSmallLandscape},
     {{Op::Z, 0, kCentre}, {Op::Drag, 1, {-300, -150}}},
     {{0, kCentre, {0.6, 0.575}}, {1, kCentre, {0.6, 0.575}}},
     {},
     {}},
    {"a drag when fitted moves nothing",
     {kLandscape, kPortrait},
     {{Op::Drag, 0, {-300, -100}}},
     {},
     {{0, {75, 0, 810, 540}}, {1, {300, 0, 360, 540}}},
     {}},
    {"a drag past the edge holds every picture at its edge",
     {kLandscape, kSmallLandscape},
     {{Op::Z, 0, kCentre}, {Op::Drag, 0, {20000, 20000}}},
     {},
     {{0, {0, 0, 6000, 4000}}, {1, {0, 0, 3000, 2000}}},
     {}},
    {"after a drag past the edge, the way back moves at once",
     {kLandscape, kSmallLandscape},
     {{Op::Z, 0, kCentre}, {Op::Drag, 0, {20000, 20000}}, {Op::Drag, 0, {-100, 0}}},
     {},
     {{0, {-100, 0, 6000, 4000}}, {1, {0, 0, 3000, 2000}}},
     {}},
    {"Shift+drag moves its pane alone",
     {kLandscape, kLandscape},
     {{Op::Z, 0, kCentre}, {Op::ShiftDrag, 1, {-60, 0}}},
     {{0, kCentre, {0.5, 0.5}}, {1, kCentre, {0.51, 0.5}}},
     {},
     {}},
    {"the Shift+drag's offset is kept as the others pan on",
     {kLandscape, kLandscape},
     {{Op::Z, 0, kCentre}, {Op::ShiftDrag, 1, {-60, 0}}, {Op::Drag, 0, {-600, 0}}},
     {{0, kCentre, {0.6, 0.5}}, {1, kCentre, {0.61, 0.5}}},
     {},
     {}},
    {"the offset stays with the frame through fit and the next Z",
     {kLandscape, kLandscape},
     {{Op::Z, 0, kCentre}, {Op::ShiftDrag, 1, {-60, 0}}, {Op::Z, 0, kCentre}, {Op::Z, 0, kCentre}},
     {{0, kCentre, {0.5, 0.5}}, {1, kCentre, {0.51, 0.5}}},
     {},
     {}},
    {"the wheel zooms every pane about the point under the mouse",
     {kLandscape, kSmallLandscape},
     {{Op::Wheel, 0, {200, 100}, 2}},
     {{0, {200, 100}, kPointed}, {1, {200, 100}, kPointed}},
     {},
     {{0, 0.27}, {1, 0.54}}},
    {"the wheel at 100 % keeps every pane at one scale",
     {kLandscape, kSmallLandscape},
     {{Op::Z, 0, kCentre}, {Op::Wheel, 0, kCentre, 2}},
     {{0, kCentre, {0.5, 0.5}}, {1, kCentre, {0.5, 0.5}}},
     {},
     {{0, 2.0}, {1, 2.0}}},
    {"the wheel stops where the closest pane is at 800 %",
     {kLandscape, kSmallLandscape},
     {{Op::Wheel, 0, kCentre, 1000}},
     {},
     {},
     {{0, 4.0}, {1, 8.0}}},
    {"the wheel out of 100 % stops at fitted",
     {kLandscape, kPortrait},
     {{Op::Z, 0, kCentre}, {Op::Wheel, 0, kCentre, 0.01}},
     {},
     {{0, {75, 0, 810, 540}}, {1, {300, 0, 360, 540}}},
     {}},
    {"a pane whose picture is not known yet shows nothing and links nothing",
     {kLandscape, {}},
     {{Op::Z, 0, {200, 100}}},
     {{0, {200, 100}, kPointed}},
     {{1, {}}},
     {{1, 0.0}}},
};

TEST(LinkedGeometry, PanesFollowOneRule) {
    for (const LinkedCase& c : kCases) {
        SCOPED_TRACE(c.name);
        LinkedGeometry geometry;
        QList<LinkedPane> panes;
        // The last member identifies the frame. Here it equals the pane's index, as no frame
        // changes pane in the table.
        for (std::size_t i = 0; i < c.pictures.size(); ++i)
            panes.append({kPane, c.pictures[i], int(i)});
        geometry.setPanes(panes);
        // Operations accumulate: a second Z undoes the first, and a drag starts from where the
        // last one was stopped.
        for (const Op& op : c.ops) {
            switch (op.kind) {
            case Op::Z:
                geometry.toggle(op.pane, op.at);
                break;
            case Op::Wheel:
                geometry.zoomAt(op.pane, op.at, op.by);
                break;
            case Op::Drag:
                geometry.panAll(op.pane, op.at);
                break;
            case Op::ShiftDrag:
                geometry.panOne(op.pane, op.at);
                break;
            }
        }
        for (const Look& look : c.looks) {
            const QPointF shows = geometry.pictureAt(look.pane, look.at);
            // Within the whole pixel the picture is placed on.
            const QSize picture = c.pictures[std::size_t(look.pane)];
            // The tolerance is one pixel of the picture in normalised units, 1/6000 for
            // kLandscape. A look therefore needs a pane whose picture size is known; a default
            // QSize is -1 wide.
            EXPECT_NEAR(shows.x(), look.shows.x(), 1.0 / picture.width()) << "pane " << look.pane;
            EXPECT_NEAR(shows.y(), look.shows.y(), 1.0 / picture.height()) << "pane " << look.pane;
        }
        for (const auto& [pane, rect] : c.rects) {
            // Expected values are whole pixels after clamping. Z at 80, 5 puts the pointed row at
            // 4000 * 5 / 540, about 37, so the top is 5 - 37 = -32. The left edge would come to
            // 43, inside the pane, and is held at 0.
            const QRectF got = geometry.pictureRect(pane);
            EXPECT_EQ(got, rect) << "pane " << pane << ": " << got.x() << ", " << got.y() << ", "
                                 << got.width() << " x " << got.height();
        }
        for (const auto& [pane, scale] : c.scales)
            EXPECT_NEAR(geometry.scale(pane), scale, 1e-9) << "pane " << pane;
    }
}

// Frames keep their offsets by frame, not by pane: the panes move on over a longer burst.
TEST(LinkedGeometry, OffsetsFollowTheFrameToAnotherPane) {
    LinkedGeometry geometry;
    // Frames 10 and 11; the numbers differ from the pane indexes, so a mix-up of the two would
    // show.
    geometry.setPanes({{kPane, kLandscape, 10}, {kPane, kLandscape, 11}});
    geometry.toggle(0, kCentre);
    // Moves frame 11 alone by 60 of its 6000 pixels, an offset of 0.01.
    geometry.panOne(1, {-60, 0});
    // Frame 11 now in the first pane, a new frame beside it.
    geometry.setPanes({{kPane, kLandscape, 11}, {kPane, kLandscape, 12}});
    // Frame 11 brings its offset along to pane 0: 0.5 + 0.01 = 0.51. Frame 12 is new and shows the
    // common point, even though it sits in the pane where the Shift+drag was made. Zoom and common
    // point survive setPanes().
    EXPECT_NEAR(geometry.pictureAt(0, kCentre).x(), 0.51, 1.0 / 6000);
    EXPECT_NEAR(geometry.pictureAt(1, kCentre).x(), 0.5, 1.0 / 6000);
}

// A picture's size, once known, joins the rule where the others are.
TEST(LinkedGeometry, APictureKnownLaterJoinsTheOthers) {
    LinkedGeometry geometry;
    // An empty size stands for a picture that is not decoded yet.
    geometry.setPanes({{kPane, kLandscape, 0}, {kPane, {}, 1}});
    geometry.toggle(0, {200, 100});
    // Comes after the zoom and without another one, so the common point must have been kept for
    // the late picture to take up.
    geometry.setPicture(1, kPortrait);
    // The tolerances swap against kLandscape because the portrait picture is 4000 wide and 6000
    // high.
    EXPECT_NEAR(geometry.pictureAt(1, {200, 100}).x(), kPointed.x(), 1.0 / 4000);
    EXPECT_NEAR(geometry.pictureAt(1, {200, 100}).y(), kPointed.y(), 1.0 / 6000);
    // The late size must not throw the panes back to fitted.
    EXPECT_TRUE(geometry.isActual());
}

} // namespace
} // namespace quillo::fullview
