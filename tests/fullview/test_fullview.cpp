#include "fullview/band.h"
#include "fullview/fullview.h"
#include "tests/fullview/fakes.h"
#include "tests/support/logcapture.h"
#include "tests/support/printers.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QPainter>
#include <QTest>
#include <QWheelEvent>

namespace quillo::fullview {
namespace {

using test::FakeHost;
using test::FakeSource;

// The view over a scripted list of five files, as an ordinary 960 x 540 window.
class FullViewTest : public testing::Test {
protected:
    FullViewTest() {
        for (const char* name : {"a.jpg", "b.jpg", "c.jpg", "d.jpg", "e.jpg"})
            host.files << QStringLiteral("/src/") + name;
        host.selection = 2;
        host.kept = QRect(50, 60, 960, 540);
    }
    void open() {
        view.open(nullptr, false);
        view.resize(960, 540);
    }
    void press(int key, Qt::KeyboardModifiers mods = Qt::NoModifier) {
        QTest::keyClick(&view, Qt::Key(key), mods);
    }
    QString file(int index) const {
        return QStringLiteral("/src/") + QChar('a' + index) + QStringLiteral(".jpg");
    }

    FakeHost host;
    FakeSource source;
    FullView view{host, source};
};

TEST_F(FullViewTest, OpensOnTheMainListsSelection) {
    open();
    EXPECT_EQ(view.wantedIndex(), 2);
    EXPECT_EQ(view.shownPath(), file(2));
    // Asked at the window's size in device pixels, with the next and then the previous file ahead.
    ASSERT_FALSE(source.requests.isEmpty());
    EXPECT_EQ(source.requests.last().second, view.requestBox());
    EXPECT_EQ(view.requestBox(), view.size() * view.devicePixelRatioF());
    EXPECT_EQ(source.aheads.last(), (QStringList{file(3), file(1)}));
}

TEST_F(FullViewTest, NothingSelectedOpensOnTheFirstFile) {
    host.selection = -1;
    open();
    EXPECT_EQ(view.shownPath(), file(0));
}

// Each moving key from the middle of the list, and at both ends.
TEST_F(FullViewTest, MovingKeys) {
    struct Case {
        int from;
        int key;
        int expected;
    };
    const Case cases[] = {
        {2, Qt::Key_Right, 3}, {2, Qt::Key_Down, 3}, {2, Qt::Key_PageDown, 3}, {2, Qt::Key_Space, 3},
        {2, Qt::Key_Left, 1},  {2, Qt::Key_Up, 1},   {2, Qt::Key_PageUp, 1},   {2, Qt::Key_Backspace, 1},
        {2, Qt::Key_Home, 0},  {2, Qt::Key_End, 4},  {4, Qt::Key_Right, 4},    {0, Qt::Key_Left, 0},
        {0, Qt::Key_End, 4},   {4, Qt::Key_Home, 0},
    };
    open();
    for (const Case& c : cases) {
        view.showIndex(c.from);
        press(c.key);
        EXPECT_EQ(view.wantedIndex(), c.expected) << "key " << c.key << " from " << c.from;
        EXPECT_EQ(view.shownPath(), file(c.expected)) << "key " << c.key << " from " << c.from;
    }
    // Moving about does not touch the main list; only closing hands the file over.
    EXPECT_EQ(host.selection, 2);
}

TEST_F(FullViewTest, WheelNotchesMoveOneFileEach) {
    open();
    const auto wheel = [&](int delta) {
        QWheelEvent event(QPointF(100, 100), QPointF(100, 100), QPoint(), QPoint(0, delta), Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(&view, &event);
    };
    wheel(-120);
    EXPECT_EQ(view.wantedIndex(), 3);
    wheel(120);
    wheel(120);
    EXPECT_EQ(view.wantedIndex(), 1);
    // A fine wheel adds up to a notch before it moves.
    wheel(-60);
    EXPECT_EQ(view.wantedIndex(), 1);
    wheel(-60);
    EXPECT_EQ(view.wantedIndex(), 2);
}

// Digits send the file on show as the main window would: after a move the next one comes up,
// after a copy the file stays (the user may want to move it too).
TEST_F(FullViewTest, DigitsSendThenAMoveShowsTheNextAndACopyStays) {
    host.destinations[2] = FakeHost::Does::Copy;
    open();
    press(Qt::Key_1); // move c.jpg
    ASSERT_EQ(host.sent.size(), 1);
    EXPECT_EQ(host.sent[0], std::make_pair(file(2), 1));
    EXPECT_EQ(view.shownPath(), file(3)); // d.jpg took its place
    EXPECT_EQ(view.wantedIndex(), 2);
    EXPECT_EQ(view.feedback(), QStringLiteral("→ family/fam001.JPG · Ctrl+Z undoes"));
    EXPECT_FALSE(view.feedbackIsError());

    press(Qt::Key_2); // copy d.jpg: it stays on show
    ASSERT_EQ(host.sent.size(), 2);
    EXPECT_EQ(host.sent[1], std::make_pair(file(3), 2));
    EXPECT_EQ(host.files.size(), 4);
    EXPECT_EQ(view.shownPath(), file(3));
    EXPECT_EQ(view.wantedIndex(), 2);
    EXPECT_EQ(view.feedback(), QStringLiteral("→ family/fam002.JPG · Ctrl+Z undoes"));

    press(Qt::Key_Right);
    press(Qt::Key_0); // "0" is destination 10; moving the last file leaves the one before it
    ASSERT_EQ(host.sent.size(), 3);
    EXPECT_EQ(host.sent[2], std::make_pair(file(4), 10));
    EXPECT_EQ(view.shownPath(), file(3));
}

// The full view says in its log what it did: where it opened, what it sent, what it could not show.
TEST_F(FullViewTest, SaysInTheLogWhatItDid) {
    quillo::test::LogCapture log;
    source.failing << file(3);
    open();
    press(Qt::Key_1);
    const QStringList lines = log.of("quillo.fullview");
    ASSERT_EQ(lines.size(), 3) << log.lines.join('\n').toStdString();
    EXPECT_EQ(lines[0], "opened on " + file(2));
    EXPECT_EQ(lines[1], "c.jpg moved to /photos/family/fam001.JPG");
    EXPECT_TRUE(lines[2].contains(file(3)) && lines[2].contains("damaged")) << lines[2].toStdString();
}

TEST_F(FullViewTest, AHeldDigitSendsOnce) {
    open();
    for (bool repeat : {false, true, true, true}) {
        QKeyEvent event(QEvent::KeyPress, Qt::Key_4, Qt::NoModifier, QStringLiteral("4"), repeat);
        QApplication::sendEvent(&view, &event);
    }
    EXPECT_EQ(host.sent.size(), 1);
}

TEST_F(FullViewTest, TheFileOnShowIsSentWhileTheNextStillDecodes) {
    open();
    source.immediate = false;
    press(Qt::Key_Right);
    EXPECT_EQ(view.wantedIndex(), 3);
    EXPECT_EQ(view.shownPath(), file(2)); // the previous picture stays until the next is ready
    press(Qt::Key_5);
    ASSERT_EQ(host.sent.size(), 1);
    EXPECT_EQ(host.sent[0].first, file(2));
    // d.jpg is now where c.jpg was: it is wanted, and when it arrives it is shown.
    EXPECT_EQ(view.wantedPath(), file(3));
    source.deliver(file(3));
    EXPECT_EQ(view.shownPath(), file(3));
}

TEST_F(FullViewTest, AnAnswerNobodyWaitsForIsDropped) {
    open();
    source.immediate = false;
    press(Qt::Key_Right);
    press(Qt::Key_Right);
    source.deliver(file(3)); // the one passed over
    EXPECT_EQ(view.shownPath(), file(2));
    source.deliver(file(4));
    EXPECT_EQ(view.shownPath(), file(4));
}

TEST_F(FullViewTest, FailuresStayRedUntilTheNextKey) {
    host.destinations[3] = FakeHost::Does::NotSend;
    open();
    press(Qt::Key_3);
    EXPECT_EQ(view.feedback(), QStringLiteral("c.jpg was not sent"));
    EXPECT_TRUE(view.feedbackIsError());
    EXPECT_EQ(view.shownPath(), file(2)); // nothing changed
    press(Qt::Key_I);
    EXPECT_TRUE(view.feedback().isEmpty());
}

TEST_F(FullViewTest, ASendThatRaisesIsShownInRedAndGoesOnToTheErrorBox) {
    host.destinations[4] = FakeHost::Does::Throw;
    open();
    EXPECT_THROW(view.perform({Command::Send, 4}), std::runtime_error);
    EXPECT_TRUE(view.feedbackIsError());
    EXPECT_TRUE(view.feedback().contains(QStringLiteral("permission denied")));
    EXPECT_EQ(view.shownPath(), file(2));
}

// A damaged file is said on the band in red until the next key, never in a box: a folder of
// camera files with many damaged ones must not take a press of Enter for each.
TEST_F(FullViewTest, ADamagedFileIsSaidOnTheBandNotInABox) {
    source.failing << file(3) << file(4);
    open();
    EXPECT_NO_THROW(view.perform({Command::Next}));
    EXPECT_EQ(view.shownPath(), file(3));
    EXPECT_TRUE(view.feedbackIsError());
    EXPECT_TRUE(view.feedback().contains(QStringLiteral("damaged"))) << view.feedback().toStdString();
    // The ones ahead were still asked for.
    EXPECT_EQ(source.aheads.last(), (QStringList{file(4), file(2)}));
    // The next key takes it away; the next damaged file says its own.
    press(Qt::Key_I);
    EXPECT_TRUE(view.feedback().isEmpty());
    press(Qt::Key_I);
    EXPECT_NO_THROW(press(Qt::Key_Right));
    EXPECT_TRUE(view.feedback().contains(file(4))) << view.feedback().toStdString();
    // Digits still act on it: it can be sorted away.
    view.perform({Command::Send, 1});
    EXPECT_EQ(host.sent.last().first, file(4));
}

// A file that could be read only in part shows that part, and the band says so.
TEST_F(FullViewTest, APictureWithAWarningSaysItOnTheBand) {
    open();
    ShownPicture picture = source.pictureFor(file(2), view.requestBox());
    picture.path = file(3);
    picture.warning = QStringLiteral("the file is cut off");
    source.immediate = false;
    press(Qt::Key_Right);
    source.onReady(picture);
    EXPECT_EQ(view.shownPath(), file(3));
    EXPECT_FALSE(view.shown().image.isNull());
    EXPECT_EQ(view.feedback(), QStringLiteral("the file is cut off"));
    EXPECT_TRUE(view.feedbackIsError());
}

// A destination not defined says so as the main window does, and nothing moves on.
TEST_F(FullViewTest, ASendRefusedByTheHostSaysWhy) {
    host.destinations[7] = FakeHost::Does::Undefined;
    open();
    press(Qt::Key_7);
    EXPECT_EQ(view.feedback(), QStringLiteral("Use the right mouse button to define action !"));
    EXPECT_TRUE(view.feedbackIsError());
    EXPECT_EQ(view.shownPath(), file(2));
    EXPECT_EQ(host.files.size(), 5);
}

// Another folder in the main list: the picture of the folder left behind goes at once, before
// the new one is decoded, and the new folder's selected file is asked for.
TEST_F(FullViewTest, AnotherFolderTakesThePictureAwayAtOnce) {
    open();
    ASSERT_EQ(view.shownPath(), file(2));
    source.immediate = false;
    host.files = {QStringLiteral("/other/x.jpg"), QStringLiteral("/other/y.jpg")};
    host.selection = 0;
    view.folderChanged();
    EXPECT_TRUE(view.shownPath().isEmpty());
    EXPECT_TRUE(view.shown().image.isNull());
    EXPECT_EQ(view.wantedPath(), QStringLiteral("/other/x.jpg"));
    source.deliver(QStringLiteral("/other/x.jpg"));
    EXPECT_EQ(view.shownPath(), QStringLiteral("/other/x.jpg"));
    // An empty folder: the view says it is sorted, no picture of the old one.
    host.files.clear();
    host.selection = -1;
    view.folderChanged();
    EXPECT_TRUE(view.showsSorted());
    EXPECT_TRUE(view.shown().image.isNull());
}

TEST_F(FullViewTest, UndoRedoAndTrashGoThroughTheHost) {
    open();
    host.nextFeedback = {Feedback::Outcome::Done, QStringLiteral("c.jpg is back"), 0};
    press(Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(host.calls.last(), QStringLiteral("undo"));
    EXPECT_EQ(view.feedback(), QStringLiteral("c.jpg is back"));
    EXPECT_EQ(view.shownPath(), file(0)); // the host names the file to show
    host.nextFeedback = {Feedback::Outcome::Failed, QStringLiteral("Nothing to redo"), -1};
    press(Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(host.calls.last(), QStringLiteral("redo"));
    EXPECT_TRUE(view.feedbackIsError());
    press(Qt::Key_Y, Qt::ControlModifier);
    EXPECT_EQ(host.calls.last(), QStringLiteral("redo"));
    host.nextFeedback = {};
    press(Qt::Key_Right);
    press(Qt::Key_Delete);
    // The file on show is the one selected for the trash.
    EXPECT_EQ(host.calls.last(), QStringLiteral("trash 1"));
}

TEST_F(FullViewTest, TabSwitchesPages) {
    open();
    EXPECT_EQ(view.page().name, QStringLiteral("Default"));
    press(Qt::Key_Tab);
    EXPECT_EQ(host.pageIndex, 1);
    EXPECT_EQ(view.page().name, QStringLiteral("travel")); // the band follows
    press(Qt::Key_Tab);
    press(Qt::Key_Tab);
    EXPECT_EQ(host.pageIndex, 0);
    press(Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_EQ(host.pageIndex, 2);
    EXPECT_TRUE(view.hasFocus() || !view.isActiveWindow()); // Tab did not move any focus away
}

TEST_F(FullViewTest, EscSelectsTheFileLastOnShow) {
    open();
    press(Qt::Key_Right);
    source.immediate = false;
    press(Qt::Key_Right); // e.jpg is wanted but not yet on show
    press(Qt::Key_Escape);
    EXPECT_FALSE(view.isVisible());
    EXPECT_EQ(host.closed, 1);
    EXPECT_EQ(host.selectionAtClose, 3);
    EXPECT_EQ(source.cleared, 1); // nothing decoded is kept while the view is closed
    EXPECT_EQ(host.files[host.selection], file(3));
}

TEST_F(FullViewTest, EscAfterSendsSelectsTheShownFileInTheShorterList) {
    open();
    press(Qt::Key_1);
    press(Qt::Key_1); // c and d moved; e.jpg is on show at index 2
    press(Qt::Key_Escape);
    ASSERT_EQ(host.files.size(), 3);
    EXPECT_EQ(host.files[host.selection], file(4));
}

TEST_F(FullViewTest, KeepsToItsFileWhenTheListChangesBehindIt) {
    open();
    // Another program added a file before the one on show: the view stays on c.jpg.
    host.files.insert(0, QStringLiteral("/src/0.jpg"));
    view.listChanged();
    EXPECT_EQ(view.wantedIndex(), 3);
    EXPECT_EQ(view.shownPath(), file(2));
    press(Qt::Key_Right);
    EXPECT_EQ(view.shownPath(), file(3));
    // The file on show went away: the one now at its place comes up.
    host.files.removeAll(file(3));
    view.listChanged();
    EXPECT_EQ(view.wantedIndex(), 4);
    EXPECT_EQ(view.shownPath(), file(4));
    host.files.clear();
    view.listChanged();
    EXPECT_TRUE(view.showsSorted());
}

TEST_F(FullViewTest, AnEmptyListSaysTheFolderIsSorted) {
    host.files = {file(0)};
    host.selection = 0;
    open();
    EXPECT_FALSE(view.showsSorted());
    press(Qt::Key_1);
    EXPECT_TRUE(view.showsSorted());
    // Keys then have nothing to act on.
    press(Qt::Key_1);
    press(Qt::Key_Right);
    EXPECT_EQ(host.sent.size(), 1);
    press(Qt::Key_Escape);
    EXPECT_EQ(host.closed, 1);
}

TEST_F(FullViewTest, ZSwitchesBetweenFitAndActualSize) {
    open();
    press(Qt::Key_Z);
    EXPECT_EQ(view.zoom(), Zoom::Actual);
    // At 100 % the picture is asked for at its natural size, and nothing ahead.
    EXPECT_EQ(source.requests.last(), std::make_pair(file(2), QSize()));
    EXPECT_TRUE(source.aheads.last().isEmpty());
    press(Qt::Key_Z);
    EXPECT_EQ(view.zoom(), Zoom::Fit);
    EXPECT_EQ(source.requests.last().second, view.requestBox());
    // Another file starts fitted.
    press(Qt::Key_Z);
    press(Qt::Key_Right);
    EXPECT_EQ(view.zoom(), Zoom::Fit);
}

TEST_F(FullViewTest, DragPansAtActualSize) {
    open();
    press(Qt::Key_Z);
    const QPoint before = view.pan();
    QTest::mousePress(&view, Qt::LeftButton, Qt::NoModifier, QPoint(400, 300));
    QMouseEvent move(QEvent::MouseMove, QPointF(440, 280), QPointF(440, 280), Qt::NoButton, Qt::LeftButton,
                     Qt::NoModifier);
    QApplication::sendEvent(&view, &move);
    QTest::mouseRelease(&view, Qt::LeftButton, Qt::NoModifier, QPoint(440, 280));
    const qreal dpr = view.devicePixelRatioF();
    EXPECT_EQ(view.pan() - before, QPoint(int(40 * dpr), int(-20 * dpr)));
}

// The picture is painted centred at its exact size on the dark background, the band over it.
TEST_F(FullViewTest, PaintsThePictureFittedAndTheBand) {
    open();
    QApplication::processEvents();
    const QImage shot = view.grab().toImage();
    const qreal dpr = view.devicePixelRatioF();
    const QRect target = targetRect({source.natural, view.requestBox(), Zoom::Fit, {}, false});
    const auto at = [&](QPoint device) { return shot.pixelColor(device); };
    ASSERT_EQ(shot.size(), view.requestBox());
    EXPECT_EQ(at(target.center()), QColor(Qt::red));
    EXPECT_EQ(at(QPoint(target.left() + 2, target.center().y())), QColor(Qt::red));
    EXPECT_NE(at(QPoint(target.left() - 2, target.center().y())), QColor(Qt::red));
    // The band darkens the top of the picture, and I takes it away.
    const QPoint top(target.center().x(), int(4 * dpr));
    EXPECT_LT(at(top).red(), 200);
    press(Qt::Key_I);
    EXPECT_FALSE(view.bandVisible());
    EXPECT_EQ(view.grab().toImage().pixelColor(top), QColor(Qt::red));
    press(Qt::Key_I);
    EXPECT_TRUE(view.bandVisible());
}

// The band's top line says where a burst's frame stands, as the host tells it for the file on show.
TEST_F(FullViewTest, TheBandSaysWhereABurstsFrameStands) {
    open();
    QApplication::processEvents();
    const int top = int(2 * bandFontPixels(view.height()) * view.devicePixelRatioF());
    const auto band = [&] {
        const QImage shot = view.grab().toImage();
        return shot.copy(0, 0, shot.width(), top);
    };
    const QImage plain = band();
    host.burstTexts[2] = QStringLiteral("burst 3 of 7 · frame 2 of 6 · sharpest");
    EXPECT_NE(band(), plain);
    host.burstTexts.clear();
    EXPECT_EQ(band(), plain);
}

// The copy mark follows its own caption, short or long, and never reaches the next cell, where it
// would seem to mark the destination beside it.
TEST(Band, TheCopyMarkSitsWithItsOwnDestination) {
    const QRectF area(0, 0, 1280, 1024);
    const int px = bandFontPixels(1024);
    const qreal pad = px * 0.6;
    const qreal cellWidth = (area.width() - pad) / 5;
    for (const QString& caption :
         {QStringLiteral("Best"), QStringLiteral("Best of the summer holiday 2026")}) {
        DestinationPage page;
        page.destinations[2] = {caption, true};
        page.destinations[3] = {QStringLiteral("Nature"), false};
        const QImage image = destinationsImage(area, page, 1.0);
        int markLeft = image.width();
        int markRight = -1;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                if (image.pixelColor(x, y) == QColor(70, 130, 200)) {
                    markLeft = std::min(markLeft, x);
                    markRight = std::max(markRight, x);
                }
        const qreal cellLeft = pad / 2 + 2 * cellWidth;
        ASSERT_GE(markRight, 0) << caption.toStdString();
        EXPECT_GT(markLeft, cellLeft) << caption.toStdString();
        EXPECT_LT(markRight, cellLeft + cellWidth - pad / 4) << caption.toStdString();
        if (caption.size() < 10) {
            EXPECT_LT(markLeft, cellLeft + cellWidth / 2) << caption.toStdString();
        }
    }
}

// The marks follow the name in gold, and a long name is shortened for them: they never run into
// the facts.
TEST(Band, TheMarksFollowTheNameAndALongNameGivesWay) {
    const QRectF area(0, 0, 1280, 1024);
    const int top = bandFontPixels(1024) * 2;
    const auto paint = [&](const QString& name, const QString& marks) {
        BandContent band;
        band.fileName = name;
        band.marks = marks;
        band.position = positionText(11, 40);
        band.filter = QStringLiteral("12 of 40 shown, ★3+");
        QImage image(area.size().toSize(), QImage::Format_RGB32);
        image.fill(Qt::darkGray);
        QPainter painter(&image);
        paintBand(painter, area, band);
        return image;
    };
    // Where the facts begin: the first pixel of the top panel that is not the panel's own.
    const QImage facts = paint(QString(), QString());
    const QColor panel = facts.pixelColor(2, top / 2);
    int factsLeft = facts.width();
    for (int y = 0; y < top; ++y)
        for (int x = 0; x < facts.width(); ++x)
            if (facts.pixelColor(x, y) != panel)
                factsLeft = std::min(factsLeft, x);
    for (const QString& name :
         {QStringLiteral("IMG_0042.JPG"),
          QStringLiteral("A very long file name from a scanner ").repeated(6) + ".TIF"}) {
        const QImage image = paint(name, QStringLiteral("★★★ · Red"));
        int gold = 0;
        int goldRight = -1;
        for (int y = 0; y < top; ++y)
            for (int x = 0; x < image.width(); ++x)
                if (image.pixelColor(x, y) == QColor(255, 200, 60)) {
                    ++gold;
                    goldRight = std::max(goldRight, x);
                }
        EXPECT_GT(gold, 20) << name.toStdString();
        EXPECT_LT(goldRight, factsLeft) << name.toStdString();
    }
}

TEST_F(FullViewTest, F11SwitchesToTheKeptWindowAndRemembersItsPlace) {
    view.open(nullptr, true);
    EXPECT_TRUE(view.isFullScreen());
    press(Qt::Key_F11);
    EXPECT_FALSE(view.isFullScreen());
    EXPECT_EQ(view.geometry().size(), host.kept.size());
    view.setGeometry(QRect(70, 80, 800, 500));
    press(Qt::Key_F11);
    EXPECT_TRUE(view.isFullScreen());
    EXPECT_EQ(host.kept, QRect(70, 80, 800, 500));
}

TEST_F(FullViewTest, AnimationsPlayAsOftenAsTheySay) {
    std::shared_ptr<test::FakeAnimation> once = std::make_shared<test::FakeAnimation>(3, 1);
    std::shared_ptr<test::FakeAnimation> endless = std::make_shared<test::FakeAnimation>(2, 0);
    source.animationFor = [&](const QString& path) -> std::shared_ptr<Animation> {
        if (path == file(3))
            return once;
        if (path == file(4))
            return endless;
        return nullptr;
    };
    // The test advances the frames by hand; the frames are made on the player's worker.
    once->delayMs = endless->delayMs = 600'000;
    const auto settle = [&] { return QTest::qWaitFor([&] { return view.animationSettled(); }, 5000); };
    const auto advance = [&] {
        view.advanceAnimation();
        return settle();
    };
    open();
    press(Qt::Key_Right);
    EXPECT_EQ(view.animationFrame(), 0);
    ASSERT_TRUE(settle());
    EXPECT_EQ(once->composed, 2); // the first frame came composed, the next is composed ahead
    ASSERT_TRUE(advance());
    ASSERT_TRUE(advance());
    EXPECT_EQ(view.animationFrame(), 2);
    ASSERT_TRUE(advance()); // played once: the last frame stays
    ASSERT_TRUE(advance());
    EXPECT_EQ(view.animationFrame(), 2);
    EXPECT_EQ(once->frameIndex(), 2);

    press(Qt::Key_Right);
    ASSERT_TRUE(settle());
    ASSERT_TRUE(advance());
    EXPECT_EQ(view.animationFrame(), 1);
    ASSERT_TRUE(advance()); // for ever: back to the first
    EXPECT_EQ(view.animationFrame(), 0);
    EXPECT_EQ(endless->frameIndex(), 1); // the next composed ahead

    // Shown again, an animation starts from its first frame.
    press(Qt::Key_Left);
    ASSERT_TRUE(settle());
    EXPECT_EQ(once->frameIndex(), 1); // rewound, and its second frame composed ahead
    EXPECT_EQ(view.animationFrame(), 0);
    // Animations are fitted like pictures, never enlarged: a 40 x 30 screen stays 40 x 30.
    const QImage shot = view.grab().toImage();
    const QPoint centre(shot.width() / 2, shot.height() / 2);
    EXPECT_EQ(shot.pixelColor(centre).alpha(), 255);
    EXPECT_NE(shot.pixelColor(centre + QPoint(int(30 * view.devicePixelRatioF()), 0)),
              shot.pixelColor(centre));
}

TEST(BandTexts, Formats) {
    EXPECT_EQ(positionText(11, 200), QStringLiteral("12 of 200"));
    EXPECT_EQ(pixelSizeText({6000, 4000}), QStringLiteral("6000 × 4000"));
    EXPECT_EQ(pixelSizeText({}), QString());
    struct Size {
        qint64 bytes;
        const char* text;
    };
    for (const Size& s : {Size{930, "930 bytes"}, Size{812'400, "812 KB"}, Size{6'512'000, "6.5 MB"},
                          Size{2'400'000'000, "2.40 GB"}, Size{-1, ""}})
        EXPECT_EQ(fileSizeText(s.bytes), QString::fromUtf8(s.text)) << s.bytes;
    EXPECT_EQ(sentText(QStringLiteral("/photos/family/fam004.JPG")),
              QStringLiteral("→ family/fam004.JPG · Ctrl+Z undoes"));
    EXPECT_EQ(
        sentText(QStringLiteral("/photos/family/fam004.JPG"), {QStringLiteral("CR2"), QStringLiteral("XMP")}),
        QStringLiteral("→ family/fam004.JPG + CR2, XMP · Ctrl+Z undoes"));
    EXPECT_EQ(destinationKey(1), QStringLiteral("1"));
    EXPECT_EQ(destinationKey(10), QStringLiteral("0"));
    EXPECT_EQ(takenText(QDateTime(QDate(2024, 5, 1), QTime(14, 3, 9))),
              QStringLiteral("2024-05-01 14:03:09"));
    // Readable at 1280 x 1024, in proportion at 3840 x 2160, whatever the device pixel ratio.
    EXPECT_GE(bandFontPixels(1024), 18);
    EXPECT_GE(bandFontPixels(2160), 2 * bandFontPixels(1024) - 2);
}

} // namespace
} // namespace quillo::fullview
