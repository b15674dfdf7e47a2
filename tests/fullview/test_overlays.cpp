/*
 * Takes the full view's three overlays from key press to painted pixel. The table tests call the
 * key mapping and the text functions alone, while the fixture opens a view on a host that stores
 * the toggles and a source that answers each request at once with a painted scene. A key press
 * changes the toggles in the view and the host, but an analysis finishes later, so a test waits
 * for its ready flag before it relies on the result. Pixel checks map picture points through the
 * view's current zoom and pan, so one check serves at fit, at actual size and after a drag. The
 * last test holds the README to the same three keys.
 */
#include "fullview/band.h"
#include "fullview/fullview.h"
#include "fullview/overlays.h"
#include "tests/fullview/fakes.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QFile>
#include <QMouseEvent>
#include <QTest>

#include <cstdint>
#include <string>

namespace quillo::fullview {
namespace {

// One key press and the overlay it must map to; an empty overlay means the press belongs to none
// of them.
struct KeyCase {
    int key;
    Qt::KeyboardModifiers modifiers;
    bool autoRepeat;
    std::optional<Overlay> overlay;
};

TEST(OverlayKeys, PJAndHAlone) {
    // The keypad modifier counts as no modifier, while Shift, Control and Alt each make the same
    // letter mean nothing here.
    const KeyCase cases[] = {
        {Qt::Key_P, Qt::NoModifier, false, Overlay::Peaking},
        {Qt::Key_J, Qt::NoModifier, false, Overlay::Clipping},
        {Qt::Key_H, Qt::NoModifier, false, Overlay::Histogram},
        {Qt::Key_H, Qt::KeypadModifier, false, Overlay::Histogram},
        {Qt::Key_P, Qt::NoModifier, true, std::nullopt}, // held: toggles once
        {Qt::Key_P, Qt::ShiftModifier, false, std::nullopt},
        {Qt::Key_J, Qt::ControlModifier, false, std::nullopt},
        {Qt::Key_H, Qt::AltModifier, false, std::nullopt},
        {Qt::Key_Z, Qt::NoModifier, false, std::nullopt},
    };
    for (const KeyCase& c : cases) {
        KeyPress press;
        press.key = c.key;
        press.modifiers = c.modifiers;
        press.autoRepeat = c.autoRepeat;
        EXPECT_EQ(overlayForKey(press), c.overlay) << "key " << c.key << " modifiers " << int(c.modifiers);
    }
}

TEST(OverlayTexts, PeakingColourAndBandWording) {
    // Only a hash sign with exactly six hex digits is read, in either case and with spaces around
    // it: 88 in hex gives the green 136. Everything else falls back to pure green, even "red" and
    // "#F80", which QColor itself would understand.
    const std::pair<const char*, QColor> colours[] = {
        {"#FF8800", QColor(255, 136, 0)}, {"#ff00ff", QColor(255, 0, 255)}, {" #0000FF ", QColor(0, 0, 255)},
        {"", QColor(0, 255, 0)},          {"red", QColor(0, 255, 0)},       {"#F80", QColor(0, 255, 0)},
        {"FF8800", QColor(0, 255, 0)},    {"#FF88001", QColor(0, 255, 0)},  {"#GG8800", QColor(0, 255, 0)},
    };
    for (const auto& [stored, colour] : colours)
        EXPECT_EQ(peakingColorFrom(QString::fromLatin1(stored)), colour) << '"' << stored << '"';

    // The second argument changes the wording of clipping alone, so peaking by itself reads the
    // same with it on, and no overlay at all gives an empty text.
    EXPECT_EQ(overlaysText({}, false), QString());
    EXPECT_EQ(overlaysText({true, true, true}, false), QStringLiteral("peaking · clipping · histogram"));
    EXPECT_EQ(overlaysText({false, true, true}, true),
              QStringLiteral("clipping of the embedded preview · histogram"));
    EXPECT_EQ(overlaysText({true, false, false}, true), QStringLiteral("peaking"));

    // The share is a fraction of one, shown as a percentage with one decimal: 0.1234 becomes 12.34
    // and then 12.3. Zero and whole values keep their decimal.
    EXPECT_EQ(clippedText(0.008), QStringLiteral("0.8 % clipped"));
    EXPECT_EQ(clippedText(0.0), QStringLiteral("0.0 % clipped"));
    EXPECT_EQ(clippedText(0.1234), QStringLiteral("12.3 % clipped"));
    EXPECT_EQ(clippedText(1.0), QStringLiteral("100.0 % clipped"));
}

// The main window's store as the view sees it through its host.
class StoringHost : public test::FakeHost {
public:
    // Public, so that a test can set the toggles before the view opens and read back what the view
    // stored.
    OverlayToggles stored;
    QString colour;
    OverlayToggles overlayToggles() const override { return stored; }
    void setOverlayToggles(const OverlayToggles& toggles) override { stored = toggles; }
    QString peakingColor() const override { return colour; }
};

// Pictures of 800 x 600: mid grey with a white (clipped highlights) square at (200, 150) and a
// black (clipped shadows) one at (500, 300), both 200 x 100; or, for "leaves", a fine texture on
// the left half and flat grey on the right. Fitted into the box by dropping pixels, so the
// squares stay pure.
class ScenePicture : public PictureSource {
public:
    static constexpr QSize kNatural{800, 600};
    static constexpr QRect kWhite{200, 150, 200, 100};
    static constexpr QRect kBlack{500, 300, 200, 100};

    // The file name picks the scene: "leaves" gives the texture, "grey" stays plain, and any other
    // name gets the two squares.
    static QImage scene(const QString& path) {
        QImage image(kNatural, QImage::Format_RGB32);
        image.fill(qRgb(128, 128, 128));
        if (path.contains(QLatin1String("leaves"))) {
            // A fixed seed makes the texture the same on each run, so the count of peaking marks
            // does not vary.
            std::uint32_t state = 3;
            for (int y = 0; y < image.height(); ++y)
                for (int x = 0; x < image.width() / 2; ++x) {
                    // The unsigned product wraps at 32 bits by definition. The top byte is used
                    // because the low bits of such a generator repeat quickly. The first step
                    // gives 1018897798, whose top byte is 60, so v is 130 and the pixel (65, 130,
                    // 43).
                    state = state * 1664525u + 1013904223u;
                    const int v = 70 + int((state >> 24) % 110);
                    image.setPixel(x, y, qRgb(v / 2, v, v / 3));
                }
        } else if (!path.contains(QLatin1String("grey"))) {
            // QRect::bottom() and right() are the last row and column inside, 249 and 399 here,
            // hence the inclusive comparisons.
            for (int y = kWhite.top(); y <= kWhite.bottom(); ++y)
                for (int x = kWhite.left(); x <= kWhite.right(); ++x)
                    image.setPixel(x, y, qRgb(255, 255, 255));
            for (int y = kBlack.top(); y <= kBlack.bottom(); ++y)
                for (int x = kBlack.left(); x <= kBlack.right(); ++x)
                    image.setPixel(x, y, qRgb(0, 0, 0));
        }
        return image;
    }
    // Answers before it returns, so the new picture has reached the callback by the time a key
    // press has been handled. An empty box leaves the picture at its natural size.
    void request(const QString& path, QSize box, const QStringList&) override {
        ShownPicture picture;
        picture.path = path;
        picture.box = box;
        picture.naturalSize = kNatural;
        picture.image = scene(path);
        if (!box.isEmpty())
            picture.image = picture.image.scaled(fittedSize(kNatural, box), Qt::IgnoreAspectRatio,
                                                 Qt::FastTransformation);
        if (onReady)
            onReady(picture);
    }
    void clear() override {}
};

class OverlaysTest : public testing::Test {
protected:
    OverlaysTest() {
        // The order matters: the tests step right from the squares at 0 to the plain grey at 1,
        // and select the leaves as 2.
        for (const char* name : {"squares.jpg", "grey.jpg", "leaves.jpg"})
            host.files << QStringLiteral("/src/") + name;
        host.selection = 0;
        host.kept = QRect(50, 60, 960, 540);
    }
    // Called by each test rather than by the constructor, so that a test can first change the
    // host's colour or selection.
    void open() {
        view.open(nullptr, false);
        view.resize(960, 540);
        QApplication::processEvents();
    }
    void press(int key, Qt::KeyboardModifiers mods = Qt::NoModifier) {
        QTest::keyClick(&view, Qt::Key(key), mods);
    }
    // Takes a pointer to one of the ready methods, so one helper serves all three analyses. The
    // wait keeps handling events for up to ten seconds and returns false on a timeout, which
    // callers must assert.
    bool waitFor(bool (PictureOverlays::*ready)() const) {
        return QTest::qWaitFor([&] { return (view.overlays().*ready)(); }, 10000);
    }
    // Where a picture point shows in the window now, in device pixels.
    QPoint onScreen(QPoint picturePoint) const {
        // Asks for the rectangle anew on each call, so the result follows zoom and pan. With a
        // target of 720 x 540 at (120, 0), the point (200, 150) lands at 120 + 180 = 300 and 0 +
        // 135 = 135.
        const QRect target =
            targetRect({ScenePicture::kNatural, view.requestBox(), view.zoom(), view.pan(), false});
        return QPoint(
            target.left() + int(picturePoint.x() * double(target.width()) / ScenePicture::kNatural.width()),
            target.top() + int(picturePoint.y() * double(target.height()) / ScenePicture::kNatural.height()));
    }
    // Inside each square its warning colour, just outside it the grey of the picture.
    void expectWarningsOverTheSquares(const char* where) {
        const QImage shot = view.grab().toImage();
        const auto at = [&](QPoint p) { return shot.pixelColor(onScreen(p)); };
        const struct {
            QRect square;
            QColor colour;
        } squares[] = {{ScenePicture::kWhite, QColor(255, 0, 0)}, {ScenePicture::kBlack, QColor(0, 0, 255)}};
        for (const auto& s : squares) {
            // Three picture pixels of margin keep rounding at the scaled edges out of the check.
            // The white square is probed from (203, 153) to (396, 246), and outside at 197 and 402
            // across.
            const QRect in = s.square.adjusted(3, 3, -3, -3);
            for (const QPoint p :
                 {in.topLeft(), in.topRight(), in.bottomLeft(), in.bottomRight(), in.center()})
                EXPECT_EQ(at(p), s.colour) << where << " inside at " << p.x() << "," << p.y();
            const QRect out = s.square.adjusted(-3, -3, 3, 3);
            for (const QPoint p : {out.topLeft(), out.bottomRight(), QPoint(out.left(), out.center().y()),
                                   QPoint(out.right(), out.center().y())})
                EXPECT_EQ(at(p), QColor(128, 128, 128)) << where << " outside at " << p.x() << "," << p.y();
        }
    }

    // The view is built on references to the host and the source, so both are declared before it
    // and outlive it.
    StoringHost host;
    ScenePicture source;
    FullView view{host, source};
};

TEST_F(OverlaysTest, KeysToggleThemAndTheyStayFromPictureToPictureAndRunToRun) {
    open();
    EXPECT_EQ(view.overlays().toggles(), OverlayToggles{});
    // The toggles are listed as peaking, clipping, histogram, and each key must change its own one
    // and leave the others.
    press(Qt::Key_P);
    EXPECT_EQ(host.stored, (OverlayToggles{true, false, false}));
    press(Qt::Key_J);
    press(Qt::Key_H);
    EXPECT_EQ(host.stored, (OverlayToggles{true, true, true}));
    press(Qt::Key_Right);
    EXPECT_EQ(view.shownPath(), host.files[1]);
    EXPECT_EQ(view.overlays().toggles(), (OverlayToggles{true, true, true}));
    press(Qt::Key_J);
    EXPECT_EQ(host.stored, (OverlayToggles{true, false, true}));
    view.close();

    // A second host and view play the next run: the toggles and colour are in place before the
    // view is made, and no key is pressed.
    StoringHost later;
    later.files = host.files;
    later.selection = 2;
    later.stored = {false, true, false};
    later.colour = QStringLiteral("#FF00FF");
    FullView again(later, source);
    again.open(nullptr, false);
    EXPECT_EQ(again.overlays().toggles(), later.stored);
    EXPECT_EQ(again.overlays().peakingColor(), QColor(255, 0, 255));
}

TEST_F(OverlaysTest, ClippingWarningsLieOnTheirPixelsAtFitAndAtActualSizeAfterAPan) {
    open();
    press(Qt::Key_I); // nothing of the band over the picture
    press(Qt::Key_J);
    ASSERT_TRUE(waitFor(&PictureOverlays::clippingReady));
    expectWarningsOverTheSquares("fit");

    press(Qt::Key_Z);
    ASSERT_EQ(view.zoom(), Zoom::Actual);
    // The source has answered already, so the full-size picture is in place without waiting; only
    // the analysis is still to come.
    ASSERT_EQ(view.shown().image.size(), ScenePicture::kNatural);
    // Worked out again at 100 %, from the picture at that size.
    ASSERT_TRUE(waitFor(&PictureOverlays::clippingReady));
    // Proves that the analysis used the full-size picture, not the fitted one stretched over it.
    EXPECT_EQ(view.overlays().picture().size(), ScenePicture::kNatural);
    expectWarningsOverTheSquares("100 %");

    QTest::mousePress(&view, Qt::LeftButton, Qt::NoModifier, QPoint(400, 300));
    // Built by hand because the move must report the left button as held: the button that caused
    // the event is none, but the buttons down include the left.
    QMouseEvent move(QEvent::MouseMove, QPointF(420, 250), QPointF(420, 250), Qt::NoButton, Qt::LeftButton,
                     Qt::NoModifier);
    QApplication::sendEvent(&view, &move);
    QTest::mouseRelease(&view, Qt::LeftButton, Qt::NoModifier, QPoint(420, 250));
    // No wait is needed, since a pan moves the picture without changing its pixels. The pan is
    // read back from the view, so the check follows however far the drag really moved it.
    expectWarningsOverTheSquares("100 % panned");
}

TEST_F(OverlaysTest, TheNextPictureNeverShowsTheWarningsOfTheOneBefore) {
    open();
    press(Qt::Key_I);
    press(Qt::Key_J);
    // The first picture's warnings must exist before the step, or there would be nothing that
    // could carry over.
    ASSERT_TRUE(waitFor(&PictureOverlays::clippingReady));
    press(Qt::Key_Right);
    // Painted at once, before its own analysis came back: no red anywhere.
    const QImage shot = view.grab().toImage();
    EXPECT_EQ(shot.pixelColor(onScreen(ScenePicture::kWhite.center())), QColor(128, 128, 128));
    EXPECT_EQ(shot.pixelColor(onScreen(ScenePicture::kBlack.center())), QColor(128, 128, 128));
}

TEST_F(OverlaysTest, PeakingInTheStoresColourOnTheSharpLeavesOnly) {
    host.colour = QStringLiteral("#FF00FF");
    host.selection = 2;
    open();
    press(Qt::Key_I);
    press(Qt::Key_P);
    ASSERT_TRUE(waitFor(&PictureOverlays::peakingReady));
    const QImage shot = view.grab().toImage();
    // Ten picture pixels are left out at the borders and on both sides of x = 400, where texture
    // meets flat grey and forms an edge of its own.
    const QRect left(onScreen({10, 10}), onScreen({390, 590}));
    const QRect right(onScreen({410, 10}), onScreen({790, 590}));
    // Counts exact matches only. The texture cannot add false ones, because its green is at least
    // 70 and the marking colour has none.
    const auto marks = [&](const QRect& area) {
        int found = 0;
        for (int y = area.top(); y <= area.bottom(); ++y)
            for (int x = area.left(); x <= area.right(); ++x)
                found += shot.pixelColor(x, y) == QColor(255, 0, 255);
        return found;
    };
    const int leftMarks = marks(left), rightMarks = marks(right);
    // At least one pixel in fifty must be marked: an area of 343 x 523 needs more than 3587.
    EXPECT_GT(leftMarks, left.width() * left.height() / 50);
    EXPECT_EQ(rightMarks, 0);
}

TEST_F(OverlaysTest, HistogramOfTheWholePictureAsShown) {
    open();
    press(Qt::Key_H);
    ASSERT_TRUE(waitFor(&PictureOverlays::histogramReady));
    // Dereferenced only after the wait, when the result is there.
    const analysis::Histogram& h = *view.overlays().histogram();
    const QSize shown = view.shown().image.size();
    EXPECT_EQ(h.pixels, qint64(shown.width()) * shown.height());
    // The two squares are each a twenty-fourth of the picture.
    EXPECT_NEAR(h.clippedShare(), 2.0 / 24, 0.01);
}

} // namespace
} // namespace quillo::fullview

namespace quillo::fullview {
namespace {

// Users learn the keys from the README: its full-view section explains P, J and H and its key
// table lists them.
TEST(OverlayReadme, TheFullViewSectionNamesPJAndH) {
    QFile file(QStringLiteral(QUILLO_TEST_DATA "/../../README.md"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QString readme = QString::fromUtf8(file.readAll());
    // The newline in front ties the match to the start of a line, so a mention of the heading
    // within a sentence does not count.
    const qsizetype start = readme.indexOf(QLatin1String("\n### The full view\n"));
    ASSERT_GE(start, 0);
    // Searching from start + 1 steps past the section's own heading. When no further heading
    // follows, the length -1 takes the rest of the file.
    const qsizetype end = readme.indexOf(QLatin1String("\n### "), start + 1);
    const QString section = readme.mid(start, end < 0 ? -1 : end - start);
    for (const char* key : {"P", "J", "H"}) {
        // The explanation must have the key in bold, and the table a row whose first cell is the
        // key.
        EXPECT_TRUE(section.contains(QStringLiteral("**%1**").arg(QLatin1String(key)))) << key;
        EXPECT_TRUE(section.contains(QStringLiteral("\n| %1 | ").arg(QLatin1String(key)))) << key;
    }
}

} // namespace
} // namespace quillo::fullview
