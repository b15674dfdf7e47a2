/*
 * Checks how PictureView places, scales and reloads a picture, by painting it on a coloured parent
 * and reading single pixels back. Each test builds its own Scene, gives the view a picture
 * directly or from a file, switches stretch, centre or auto size, and compares geometry and
 * colours. The modes act together: stretch allows a JPEG to be held reduced, and switching it off
 * needs the file again for the full pixels.
 */
#include "platform/pictureview.h"

#include "app/main.h"
#include "pictures/pictureerror.h"

#include "tests/pictures/picturefiles.h"
#include "tests/support/sandbox.h"

#include <gtest/gtest.h>

#include <QFile>

namespace quillo::platform {
namespace {

constexpr QRgb kBackground = qRgb(10, 20, 30);

// The view on a plain parent whose colour shows where the view draws nothing.
struct Scene {
    // The parent is larger than the 100 x 80 view, so a point such as (150, 150) shows whether
    // drawing spills out. Without autoFillBackground the parent would not paint the palette colour
    // itself.
    Scene() {
        parent.resize(200, 200);
        parent.setAutoFillBackground(true);
        QPalette palette;
        palette.setColor(QPalette::Window, QColor(kBackground));
        parent.setPalette(palette);
        view->setGeometry(0, 0, 100, 80);
    }
    // Renders anew on each call, so a probe sees the view's latest settings.
    QRgb at(int x, int y) { return parent.grab().toImage().pixel(x, y); }
    QWidget parent;
    // Must stay declared after parent: members are initialised in that order, and this initialiser
    // passes parent's address. The parent owns the view and deletes it.
    PictureView* view = [this] {
        auto* view = new PictureView(&parent);
        view->setPictureSource(previewPictureSource());
        return view;
    }();
};

// The fill is needed because a new QImage holds uninitialised pixels.
QImage solid(int width, int height, QRgb colour) {
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(colour);
    return image;
}

// Stretched, a picture fills the 100 x 80 view with its proportions kept, centred, the background
// around it: a squeezed photo would be a wrong picture.
TEST(PictureView, StretchedKeepsTheProportions) {
    // The smaller of the two scale factors wins. For 20 x 10 these are 100 / 20 = 5 and 80 / 10 =
    // 8, so it is drawn 100 x 50, with (80 - 50) / 2 = 15 rows above. For 3000 x 2000 the height
    // 66.7 becomes 66, and the top 7.
    const struct {
        QSize picture;
        QRect drawn;
    } cases[] = {
        {{20, 10}, {0, 15, 100, 50}},    // wide, enlarged
        {{10, 20}, {30, 0, 40, 80}},     // tall
        {{3000, 2000}, {0, 7, 100, 66}}, // a 3:2 photo, reduced
        {{5, 4}, {0, 0, 100, 80}},       // the view's own proportions
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.picture.width() << " x " << c.picture.height());
        Scene scene;
        scene.view->setPicture(solid(c.picture.width(), c.picture.height(), qRgb(255, 0, 0)));
        ASSERT_TRUE(scene.view->stretch());
        EXPECT_EQ(scene.view->stretchedRect(), c.drawn);
        // Moves the probes in from the border, where scaling may blend colours.
        const QRect in = c.drawn.adjusted(1, 1, -2, -2);
        for (const QPoint p : {in.topLeft(), in.bottomRight(), in.center()})
            EXPECT_EQ(scene.at(p.x(), p.y()), qRgb(255, 0, 0)) << p.x() << "," << p.y();
        for (const QPoint p : {c.drawn.topLeft() - QPoint(1, 1), c.drawn.bottomRight() + QPoint(1, 1)})
            if (QRect(0, 0, 100, 80).contains(p)) {
                EXPECT_EQ(scene.at(p.x(), p.y()), kBackground) << p.x() << "," << p.y();
            }
        EXPECT_EQ(scene.at(150, 150), kBackground);
    }
}

TEST(PictureView, DrawsStretchedCentredOrAtTheTopLeft) {
    Scene scene;
    scene.view->setPicture(solid(20, 10, qRgb(255, 0, 0)));
    EXPECT_TRUE(scene.view->stretch());
    EXPECT_TRUE(scene.view->center());
    EXPECT_EQ(scene.at(2, 20), qRgb(255, 0, 0));
    EXPECT_EQ(scene.at(97, 62), qRgb(255, 0, 0));
    EXPECT_EQ(scene.at(150, 150), kBackground);

    scene.view->setStretch(false);
    EXPECT_EQ(scene.at(50, 40), qRgb(255, 0, 0)); // 40..59 x 35..44
    EXPECT_EQ(scene.at(41, 36), qRgb(255, 0, 0));
    EXPECT_EQ(scene.at(38, 40), kBackground);
    EXPECT_EQ(scene.at(50, 46), kBackground);

    // Uncentred, the 20 x 10 picture covers 0..19 x 0..9, so x = 21 is already background.
    scene.view->setCenter(false);
    EXPECT_EQ(scene.at(1, 1), qRgb(255, 0, 0));
    EXPECT_EQ(scene.at(19, 9), qRgb(255, 0, 0));
    EXPECT_EQ(scene.at(21, 5), kBackground);
    EXPECT_EQ(scene.view->size(), QSize(100, 80));
}

TEST(PictureView, AutoSizeTakesThePicturesNaturalSize) {
    Scene scene;
    scene.view->setPicture(solid(30, 20, qRgb(0, 0, 255)));
    EXPECT_EQ(scene.view->size(), QSize(100, 80)); // off: nothing happens
    scene.view->setAutoSize(true);
    EXPECT_EQ(scene.view->size(), QSize(30, 20));
    // The second argument is the natural size that the 50 x 40 pixels stand for, and auto size
    // must follow it rather than the pixel count.
    scene.view->setPicture(solid(50, 40, qRgb(0, 0, 255)), QSize(400, 320));
    EXPECT_EQ(scene.view->size(), QSize(400, 320));
    EXPECT_EQ(scene.view->pos(), QPoint(0, 0));
}

TEST(PictureView, StretchOffReloadsAReducedPictureAtFullSize) {
    test::Sandbox files;
    const QString name = files.at("photo.jpg");
    test::writePicture(name, test::quadrants(1600, 1200), "jpg");
    Scene scene;
    scene.view->loadFromFile(name);
    EXPECT_EQ(scene.view->picture().size(), QSize(200, 150)); // an eighth still covers 100 x 80
    EXPECT_TRUE(scene.view->isReduced());

    scene.view->setAutoSize(true);
    scene.view->setStretch(false);
    EXPECT_EQ(scene.view->picture().size(), QSize(1600, 1200));
    EXPECT_FALSE(scene.view->isReduced());

    SCOPED_TRACE("the file gone before the reload: an error, and the reduced picture drawn at natural size");
    // Puts the view back to stretched at 100 x 80. Auto size had let it grow to the photo's
    // natural size, and a load at that size would have no reason to be reduced.
    scene.view->setStretch(true);
    scene.view->setAutoSize(false);
    scene.view->resize(100, 80);
    scene.view->loadFromFile(name);
    // Only a reduced picture needs the file again, so without this the throw expected below would
    // prove nothing.
    ASSERT_TRUE(scene.view->isReduced());
    ASSERT_TRUE(QFile::remove(name));
    scene.view->setAutoSize(true);
    // The error comes out, yet the switch has taken effect: stretch is off, and the 200 x 150
    // pixels are drawn eight times larger to fill 1600 x 1200.
    EXPECT_THROW(scene.view->setStretch(false), pictures::PictureError);
    EXPECT_FALSE(scene.view->stretch());
    EXPECT_EQ(scene.view->size(), QSize(1600, 1200));
    // The tolerance allows for JPEG's lossy colours.
    EXPECT_LE(test::colourDistance(scene.at(100, 100), qRgb(255, 0, 0)), 8);
}

} // namespace
} // namespace quillo::platform
