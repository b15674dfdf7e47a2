/*
 * These tests drive the compare view, which shows the frames of a burst side by side, and check
 * the key table and the decoding behind it. Most of them use a host that logs rejections and
 * marks, and a frame source that makes plain pictures and logs each list of wanted requests, so
 * that the order of decoding can be checked. Requests flow from the view through want(), and
 * answers come back through onReady, which may lead straight to another want(). The last tests run
 * the real pipeline on JPEG files written to a sandbox, so they wait on the event loop for their
 * answers.
 */
#include "fullview/comparekeys.h"
#include "fullview/compareview.h"
#include "fullview/fullview.h"
#include "fullview/geometry.h"
#include "tests/fullview/fakes.h"
#include "tests/support/printers.h"
#include "tests/support/sandbox.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QBuffer>
#include <QCursor>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QTest>
#include <QWheelEvent>

#include <stdexcept>

namespace quillo::fullview {
namespace {

using test::FakeHost;

// A main window that knows its bursts, and records the marks asked of it.
class BurstHost : public FakeHost {
public:
    // Handed out for each index asked about, so the set does not depend on which file is selected.
    CompareSet set;
    QList<std::pair<QList<int>, int>> rejects; // the rejected indices and the kept one, per Enter
    QList<std::pair<int, MarkKey>> marks;

    CompareSet compareSet(int) const override { return set; }
    // Only logs the call: the list and the set stay as they were, and the count goes into the
    // message so that a test can see the host's words reach the view.
    Feedback rejectOthers(const QList<int>& rejectIndices, int keepIndex) override {
        rejects.append({rejectIndices, keepIndex});
        return {Feedback::Outcome::Done, QStringLiteral("kept, %1 rejected").arg(rejectIndices.size()), -1};
    }
    Feedback mark(int index, MarkKey key) override {
        marks.append({index, key});
        return {Feedback::Outcome::Done, QStringLiteral("marked"), -1};
    }
};

// A frame source that answers at once (the default) or when the test says so, each picture in a
// colour of its own file, fitted into its box or at full size.
class FakeFrameSource : public FrameSource {
public:
    bool immediate = true;
    QSize natural{1200, 800};
    QMap<QString, QSize> naturals; // other sizes by path
    QStringList frames;
    // Each call's whole list, in order. The last entry is what the view wants now.
    QList<QList<FrameRequest>> wants;
    // The requests that were answered and have been wanted ever since; want() does not answer
    // these again.
    QList<FrameRequest> answered;
    int clearedFull = 0;

    QSize naturalOf(const QString& path) const { return naturals.value(path, natural); }
    ShownPicture pictureFor(const FrameRequest& request) const {
        ShownPicture picture;
        picture.path = request.path;
        picture.box = request.box;
        picture.naturalSize = naturalOf(request.path);
        QImage image(request.box.isEmpty() ? picture.naturalSize
                                           : fittedSize(picture.naturalSize, request.box),
                     QImage::Format_RGB32);
        // The remainder keeps the hue within 0 to 359. Two paths can share a colour, so a colour
        // alone does not identify a file.
        image.fill(QColor::fromHsv(int(qHash(request.path) % 360), 200, 200));
        picture.image = image;
        return picture;
    }
    void setFrames(const QStringList& paths) override { frames = paths; }
    // Each list replaces the one before it. Answers to requests no longer in the list are
    // forgotten first, so a request that is dropped and later wanted again is answered again.
    void want(const QList<FrameRequest>& requests) override {
        wants.append(requests);
        answered.removeIf([&](const FrameRequest& r) { return !requests.contains(r); });
        if (!immediate)
            return;
        // The check is made afresh for each request, because a nested want() from onReady may have
        // answered some of the remaining ones already.
        for (const FrameRequest& request : requests)
            if (!answered.contains(request))
                deliver(request);
    }
    void deliver(const FrameRequest& request) {
        // Marked as answered before onReady runs. If the view calls want() from there, this
        // request is then skipped; marked afterwards, it would be answered over and over.
        answered << request;
        if (onReady)
            onReady(pictureFor(request));
    }
    // Full-size requests are those with an empty box. Fitted answers stay, so after this only
    // full-size pictures are delivered anew.
    void clearFull() override {
        ++clearedFull;
        answered.removeIf([](const FrameRequest& r) { return r.box.isEmpty(); });
    }
    void clear() override { answered.clear(); }
};

// The path is made from the starting list index, so it still names the frame once a move has
// shifted the rows. No such file exists; the fakes never read one.
QString frameFile(int i) {
    return QStringLiteral("/src/f%1.jpg").arg(i);
}

// A burst of six frames, the third the sharpest, in a list of eight.
class CompareTest : public testing::Test {
protected:
    CompareTest() {
        for (int i = 0; i < 8; ++i)
            host.files << frameFile(i);
        // Files 6 and 7 are in the list but outside the burst. The pick is position 2, the one
        // with rank 1, and it is also one of the two candidates.
        host.set = {
            {0, 1, 2, 3, 4, 5}, {4, 2, 1, 3, 6, 5}, 2, true, {false, true, true, false, false, false}};
        // The pane sizes come from the window size, so it is fixed before a test opens the view.
        view.resize(960, 540);
        // Kept as a list, not a single value, so that closing twice would show.
        view.onClosed = [this](int index) { closedAt << index; };
    }
    void open() { view.open(host.set); }
    // QTest's key events carry no native scan code, so these presses are told apart by key code
    // alone. The CompareKeys table covers the physical keys.
    void press(int key, Qt::KeyboardModifiers mods = Qt::NoModifier) {
        QTest::keyClick(&view, Qt::Key(key), mods);
    }
    // At most four paths from the first shown frame on, and fewer when the list ends sooner.
    QStringList shownPaths() const {
        QStringList paths;
        for (int p = view.firstShown(); p < std::min(int(view.frames().size()), view.firstShown() + 4); ++p)
            paths << view.frames()[p].path;
        return paths;
    }
    // Pane rectangles are in device pixels and mouse events in logical ones. At a ratio of 2, a
    // pane centre at (480, 270) is sent as (240, 135).
    QPoint paneCentre(int pane) const {
        const qreal dpr = view.devicePixelRatioF();
        return (QPointF(view.paneRect(pane).center()) / dpr).toPoint();
    }
    // A release reports no button still held, while a press and a move report the left one.
    // sendEvent() returns after the view has handled the event, so the result can be checked at
    // once.
    void mouse(QEvent::Type type, QPoint at, Qt::KeyboardModifiers mods = Qt::NoModifier) {
        const Qt::MouseButtons buttons = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
        QMouseEvent event(type, QPointF(at), view.mapToGlobal(QPointF(at)), Qt::LeftButton, buttons, mods);
        QApplication::sendEvent(&view, &event);
    }

    // The view is built on the host and the source, so both are declared before it and outlive it.
    BurstHost host;
    FakeFrameSource source;
    CompareView view{host, source};
    QList<int> closedAt;
};

TEST_F(CompareTest, OpensOnThePickWithTheFramesRanked) {
    open();
    // active() is a position among the burst's frames, activeIndex() a row of the main list. They
    // agree here because the burst starts at row 0.
    EXPECT_EQ(view.active(), 2);
    EXPECT_EQ(view.activeIndex(), 2);
    EXPECT_EQ(view.paneCount(), 4);
    // The pick with the frame before it, and the two after.
    EXPECT_EQ(shownPaths(), (QStringList{frameFile(1), frameFile(2), frameFile(3), frameFile(4)}));
    QList<int> ranks;
    QList<bool> candidates;
    for (const CompareView::Frame& frame : view.frames()) {
        ranks << frame.rank;
        candidates << frame.candidate;
    }
    EXPECT_EQ(ranks, host.set.ranks);
    EXPECT_EQ(candidates, host.set.candidates);
    EXPECT_EQ(source.frames, (QStringList{frameFile(0), frameFile(1), frameFile(2), frameFile(3),
                                          frameFile(4), frameFile(5)}));
    // The panes on show first, at the panes' size, then the rest of the burst nearest first.
    ASSERT_FALSE(source.wants.isEmpty());
    const QSize box = view.paneBox();
    // Frame 5 comes before frame 0 although 0 is nearer to the active frame 2. Both are one step
    // outside the four panes, and on such a tie the later frame goes first.
    const QList<FrameRequest> fitted{{frameFile(1), box}, {frameFile(2), box}, {frameFile(3), box},
                                     {frameFile(4), box}, {frameFile(5), box}, {frameFile(0), box}};
    // The first list is checked here because the answers to it already led to further ones.
    EXPECT_EQ(source.wants.first(), fitted);
    EXPECT_TRUE(view.complete());
    for (int pane = 0; pane < 4; ++pane)
        EXPECT_EQ(view.paneImage(pane).size(), fittedSize(source.natural, box)) << "pane " << pane;
    // Once those are in, the panes on show decode at full size ahead of Z, the active one first.
    EXPECT_EQ(source.wants.last().mid(4, 4),
              (QList<FrameRequest>{
                  {frameFile(2), {}}, {frameFile(1), {}}, {frameFile(3), {}}, {frameFile(4), {}}}));
}

// One frame fills one pane and two share the window; three or more get four panes, and a longer
// burst, such as the seven here, is seen four at a time.
TEST_F(CompareTest, PanesByTheNumberOfFrames) {
    struct Case {
        QList<int> indices;
        int panes;
    };
    const Case cases[] = {
        {{4}, 1}, {{4, 5}, 2}, {{3, 4, 5}, 4}, {{2, 3, 4, 5}, 4}, {{0, 1, 2, 3, 4, 5, 6}, 4}};
    for (const Case& c : cases) {
        // Opens over the set before it without closing. Ranks and candidates may be left empty.
        view.open({c.indices, {}, 0, false, {}});
        EXPECT_EQ(view.paneCount(), c.panes) << c.indices.size() << " frames";
        for (int pane = 1; pane < view.paneCount(); ++pane)
            EXPECT_EQ(view.paneRect(pane).size(), view.paneRect(0).size()) << c.indices.size() << " frames";
        if (c.panes == 2) {
            // Side by side, the whole height.
            EXPECT_EQ(view.paneRect(0).top(), view.paneRect(1).top());
            EXPECT_LT(view.paneRect(0).right(), view.paneRect(1).left());
        }
        // A grid of two by two: pane 1 to the right of pane 0, pane 2 below it.
        if (c.panes == 4) {
            EXPECT_EQ(view.paneRect(0).top(), view.paneRect(1).top());
            EXPECT_EQ(view.paneRect(0).left(), view.paneRect(2).left());
            EXPECT_LT(view.paneRect(0).bottom(), view.paneRect(2).top());
        }
        // Three frames: the fourth pane stays empty.
        if (c.indices.size() == 3) {
            EXPECT_TRUE(view.paneImage(3).isNull());
        }
    }
}

// Moving within the four panes leaves them where they are. Moving past an edge shifts them by one
// frame, and at either end of the burst nothing changes.
TEST_F(CompareTest, KeysMoveTheActivePaneAndThePanesMoveOnWithIt) {
    struct Case {
        const char* name;
        QList<std::pair<int, Qt::KeyboardModifiers>> keys;
        int active;
        int first;
    };
    const Qt::KeyboardModifiers none = Qt::NoModifier;
    // Each case starts with frame 2 active and frame 1 in the first pane. Three Rights go to 3, 4
    // and 5; frame 5 is outside panes 1 to 4, so the first shown frame becomes 2. Shift+Tab is
    // tried in both forms because Qt usually reports it as Key_Backtab.
    const Case cases[] = {
        {"Right", {{Qt::Key_Right, none}}, 3, 1},
        {"Tab", {{Qt::Key_Tab, none}}, 3, 1},
        {"Left", {{Qt::Key_Left, none}}, 1, 1},
        {"Shift+Tab", {{Qt::Key_Tab, Qt::ShiftModifier}}, 1, 1},
        {"Backtab", {{Qt::Key_Backtab, Qt::ShiftModifier}}, 1, 1},
        {"Right to the last pane", {{Qt::Key_Right, none}, {Qt::Key_Right, none}}, 4, 1},
        {"Right past the last pane moves on by one",
         {{Qt::Key_Right, none}, {Qt::Key_Right, none}, {Qt::Key_Right, none}},
         5,
         2},
        {"Right at the end stays",
         {{Qt::Key_Right, none}, {Qt::Key_Right, none}, {Qt::Key_Right, none}, {Qt::Key_Right, none}},
         5,
         2},
        {"Left past the first pane moves back", {{Qt::Key_Left, none}, {Qt::Key_Left, none}}, 0, 0},
        {"Left at the start stays", {{Qt::Key_Left, none}, {Qt::Key_Left, none}, {Qt::Key_Left, none}}, 0, 0},
    };
    for (const Case& c : cases) {
        // Opening again puts the view back on the pick, so no case starts from where the last one
        // ended.
        open();
        for (const auto& [key, mods] : c.keys)
            press(key, mods);
        EXPECT_EQ(view.active(), c.active) << c.name;
        EXPECT_EQ(view.firstShown(), c.first) << c.name;
        // The frame that came into a pane was decoded ahead: on show at once.
        EXPECT_TRUE(view.complete()) << c.name;
    }
}

TEST_F(CompareTest, ZSwitchesEveryPaneToFullSizeTheFittedPicturesStayingUntilThen) {
    // With answers held back, the time between asking for the full size and getting it can be
    // looked at.
    source.immediate = false;
    // Set before opening; otherwise full-size pictures would be wanted as soon as the fitted ones
    // were in, before Z is pressed.
    view.setFullAhead(false);
    open();
    const QSize box = view.paneBox();
    for (const FrameRequest& request : source.wants.last())
        source.deliver(request);
    ASSERT_TRUE(view.complete());
    // Nothing at full size while fitted, with decoding ahead of Z off.
    for (const FrameRequest& request : source.wants.last())
        EXPECT_FALSE(request.box.isEmpty());

    // Puts the pointer in a known place, so the result does not hang on where it happened to be.
    QCursor::setPos(view.mapToGlobal(paneCentre(0)));
    press(Qt::Key_Z);
    EXPECT_TRUE(view.geometry().isActual());
    const QList<FrameRequest> full{
        {frameFile(2), {}}, {frameFile(1), {}}, {frameFile(3), {}}, {frameFile(4), {}}};
    // The four fitted requests still lead the list, so they stay wanted while the full-size ones
    // are on their way, the active frame's first.
    EXPECT_EQ(source.wants.last().mid(4, 4), full);
    // Complete now means that the full-size pictures are in, although each pane still has a
    // picture to show.
    EXPECT_FALSE(view.complete());
    for (int pane = 0; pane < 4; ++pane)
        EXPECT_EQ(view.paneImage(pane).size(), fittedSize(source.natural, box)) << "pane " << pane;
    for (const FrameRequest& request : full)
        source.deliver(request);
    EXPECT_TRUE(view.complete());
    for (int pane = 0; pane < 4; ++pane)
        EXPECT_EQ(view.paneImage(pane).size(), source.natural) << "pane " << pane;

    press(Qt::Key_Z);
    EXPECT_TRUE(view.geometry().isFit());
    // Nothing was delivered after the second Z, so the fitted picture shown here is one the view
    // had kept.
    EXPECT_EQ(view.paneImage(0).size(), fittedSize(source.natural, box));
}

// A move closes the frame's pane up; a copy keeps it (it may be moved on next), as the full view
// and the main window stay on a copied file.
TEST_F(CompareTest, DigitsSendTheActiveFrameAndAMoveClosesItsPaneUp) {
    struct Case {
        FakeHost::Does does;
        qsizetype frames;
        QString active;  // the active frame afterwards
        int activeIndex; // and its list index
        bool error;
    };
    const Case cases[] = {
        {FakeHost::Does::Move, 5, frameFile(3), 2, false},
        {FakeHost::Does::Copy, 6, frameFile(2), 2, false},
        {FakeHost::Does::NotSend, 6, frameFile(2), 2, true},
    };
    // The fixture is shared by the cases, and a move takes a file from the list. The list and the
    // log are therefore refilled and cleared each time.
    for (const Case& c : cases) {
        host.files.clear();
        for (int i = 0; i < 8; ++i)
            host.files << frameFile(i);
        host.sent.clear();
        host.destinations[3] = c.does;
        open();
        press(Qt::Key_3);
        ASSERT_EQ(host.sent.size(), 1);
        // The active frame was the main list's selection when it went.
        EXPECT_EQ(host.sent.first(), std::make_pair(frameFile(2), 3));
        // After the move, frame 3 slides from row 3 into row 2: the active path changes and the
        // list index does not. After a copy or a refused send, both stay.
        EXPECT_EQ(view.frames().size(), c.frames);
        EXPECT_EQ(view.frames()[view.active()].path, c.active);
        EXPECT_EQ(view.activeIndex(), c.activeIndex);
        EXPECT_EQ(view.feedbackIsError(), c.error);
        EXPECT_TRUE(view.isVisible());
    }
}

TEST_F(CompareTest, AFailedSendIsRaisedAndChangesNothing) {
    host.destinations[1] = FakeHost::Does::Throw;
    open();
    // The command goes straight to perform() because Qt does not support exceptions passing
    // through its event handling, as one raised by a key press would. The failure is both thrown
    // to the caller and kept as the view's feedback.
    EXPECT_THROW(view.perform({CompareCommand::Send, 1}), std::runtime_error);
    EXPECT_EQ(view.frames().size(), 6);
    EXPECT_TRUE(view.feedbackIsError());
}

// Of eight files, the first send takes row 6 and frame 7 slides into it; the second takes row 6
// again. Six files are left, rows 0 to 5, so the view cannot close on row 6 and reports 5.
TEST_F(CompareTest, SendingTheLastFrameGoesBackToTheFullView) {
    host.set = {{6, 7}, {}, 0, false, {}};
    open();
    press(Qt::Key_1);
    EXPECT_EQ(view.paneCount(), 1);
    press(Qt::Key_1);
    EXPECT_FALSE(view.isVisible());
    // Both moved: the list ends at the first of them, which is the last file now.
    EXPECT_EQ(closedAt, QList<int>{5});
}

TEST_F(CompareTest, EnterKeepsTheActiveFrameAndRejectsEveryOtherOfTheSetInOneStep) {
    open();
    // Also the frames not on show: the whole burst.
    press(Qt::Key_Right);
    // Three Rights make frame 5 active with panes 2 to 5 on show, so frames 0 and 1 are rejected
    // unseen.
    press(Qt::Key_Right);
    press(Qt::Key_Right);
    press(Qt::Key_Return);
    // One call for all five, in rising order with the kept index apart from them.
    ASSERT_EQ(host.rejects.size(), 1);
    EXPECT_EQ(host.rejects.first(), std::make_pair(QList<int>{0, 1, 2, 3, 4}, 5));
    EXPECT_EQ(view.feedback(), QStringLiteral("kept, 5 rejected"));
}

// Marks go to the list index of the active frame and do not move on from it: after the single
// Right, three marks in a row land on 3.
TEST_F(CompareTest, CtrlDigitsAndCtrlXMarkTheActiveFrame) {
    open();
    press(Qt::Key_3, Qt::ControlModifier);
    press(Qt::Key_Right);
    press(Qt::Key_X, Qt::ControlModifier);
    press(Qt::Key_0, Qt::ControlModifier);
    press(Qt::Key_7, Qt::ControlModifier); // no seven stars: the yellow label
    const QList<std::pair<int, MarkKey>> expected{
        {2, MarkKey::Stars3}, {3, MarkKey::Reject}, {3, MarkKey::Stars0}, {3, MarkKey::Yellow}};
    EXPECT_EQ(host.marks, expected);
    // A digit with Ctrl must not also be taken as a destination.
    EXPECT_TRUE(host.sent.isEmpty());
}

TEST_F(CompareTest, EscGoesBackOnTheActiveFrame) {
    open();
    press(Qt::Key_Right);
    press(Qt::Key_Escape);
    EXPECT_FALSE(view.isVisible());
    // Closing reports the list index once, and it is the frame moved to, not the pick the view
    // opened on.
    EXPECT_EQ(closedAt, QList<int>{3});
    // The full-size pictures go with the view.
    EXPECT_EQ(source.clearedFull, 1);
}

// Actual size comes first, so that the picture of 1200 by 800 has room to move in the panes of a
// window of 960 by 540.
TEST_F(CompareTest, DraggingPansEveryPaneAndShiftDragOneAlone) {
    open();
    QCursor::setPos(view.mapToGlobal(paneCentre(0)));
    press(Qt::Key_Z);
    // Relative to the pane's corner and in device pixels, so the same point serves for each of the
    // equal panes.
    const QPointF centre(view.paneRect(0).width() / 2.0, view.paneRect(0).height() / 2.0);
    // A reference, so later calls see the view's current state, while the points taken from it are
    // copies and keep the values from before each drag.
    const LinkedGeometry& geometry = view.geometry();
    const QPointF before = geometry.pictureAt(1, centre);

    mouse(QEvent::MouseButtonPress, paneCentre(0));
    mouse(QEvent::MouseMove, paneCentre(0) + QPoint(-120, -60));
    mouse(QEvent::MouseButtonRelease, paneCentre(0) + QPoint(-120, -60));
    const QPointF moved = geometry.pictureAt(1, centre);
    const qreal dpr = view.devicePixelRatioF();
    // Positions in the picture are fractions of its size. Dragging 120 pixels to the left at a
    // ratio of 1 brings a point 120 / 1200 = 0.1 further right under the centre, and 60 pixels up
    // gives 60 / 800 = 0.075. One picture pixel of rounding is allowed.
    EXPECT_NEAR(moved.x() - before.x(), 120 * dpr / 1200, 1.0 / 1200);
    EXPECT_NEAR(moved.y() - before.y(), 60 * dpr / 800, 1.0 / 800);
    for (int pane = 0; pane < 4; ++pane)
        EXPECT_NEAR(geometry.pictureAt(pane, centre).x(), moved.x(), 1.0 / 1200) << "pane " << pane;
    EXPECT_EQ(view.active(), 2); // a drag picks no pane

    mouse(QEvent::MouseButtonPress, paneCentre(3), Qt::ShiftModifier);
    mouse(QEvent::MouseMove, paneCentre(3) + QPoint(-40, 0), Qt::ShiftModifier);
    mouse(QEvent::MouseButtonRelease, paneCentre(3) + QPoint(-40, 0), Qt::ShiftModifier);
    // Measured from where the first drag ended: pane 3 goes on by 40 / 1200, while the other three
    // must stay at the shared position.
    EXPECT_NEAR(geometry.pictureAt(3, centre).x() - moved.x(), 40 * dpr / 1200, 1.0 / 1200);
    for (int pane = 0; pane < 3; ++pane)
        EXPECT_NEAR(geometry.pictureAt(pane, centre).x(), moved.x(), 1.0 / 1200) << "pane " << pane;

    // A click without a drag makes its pane active.
    mouse(QEvent::MouseButtonPress, paneCentre(3));
    mouse(QEvent::MouseButtonRelease, paneCentre(3));
    // Pane 3 shows frame 4, since the first pane is on frame 1.
    EXPECT_EQ(view.active(), 4);
}

TEST_F(CompareTest, TheWheelZoomsEveryPaneAboutTheMouse) {
    open();
    const QPoint at = paneCentre(1) + QPoint(50, 30);
    // The mouse position is turned into device pixels and then made relative to pane 1, the form
    // pictureAt() takes.
    const QPointF local = QPointF(at * view.devicePixelRatioF()) - QPointF(view.paneRect(1).topLeft());
    const QPointF under = view.geometry().pictureAt(1, local);
    // An angle delta of 240 is two notches of 120.
    QWheelEvent wheel(QPointF(at), view.mapToGlobal(QPointF(at)), {}, QPoint(0, 240), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(&view, &wheel);
    const double fit = double(fittedSize(source.natural, view.paneBox()).width()) / source.natural.width();
    // Each notch multiplies the scale by 1.25, so two give 1.5625 times the fitted scale, in each
    // pane and not just the one under the mouse.
    for (int pane = 0; pane < 4; ++pane)
        EXPECT_NEAR(view.geometry().scale(pane), fit * 1.25 * 1.25, 1e-9) << "pane " << pane;
    // The point under the mouse stays put to within two picture pixels. Pane 0 is linked, so it
    // shows the same part of its picture at the same place.
    EXPECT_NEAR(view.geometry().pictureAt(1, local).x(), under.x(), 2.0 / 1200);
    EXPECT_NEAR(view.geometry().pictureAt(0, local).x(), under.x(), 2.0 / 1200);
    // Zoomed in beyond the fitted pictures: the full-size ones are asked for.
    EXPECT_TRUE(source.wants.last().contains(FrameRequest{frameFile(1), {}}));
}

TEST_F(CompareTest, ABurstDecodesAheadAtThePanesSizeAndOpensOnWhatItGot) {
    // Only the loop below hands out pictures, so whatever the view has when it opens came from
    // prepare().
    source.immediate = false;
    view.prepare(host.set);
    ASSERT_FALSE(source.wants.isEmpty());
    // One request for each of the six frames and none at full size: preparing a burst does not ask
    // for the large pictures.
    EXPECT_EQ(source.wants.last().size(), 6);
    for (const FrameRequest& request : source.wants.last()) {
        EXPECT_EQ(request.box, view.paneBox());
        source.deliver(request);
    }
    EXPECT_FALSE(view.isVisible());
    const qsizetype answered = source.answered.size();
    open();
    // On show at once: nothing new came.
    EXPECT_TRUE(view.complete());
    // With immediate off, only the test adds to this list, and want() takes out what is no longer
    // wanted. An equal count therefore says that open() still wants the six requests just as
    // prepare() made them.
    EXPECT_EQ(source.answered.size(), answered);

    // Pictures in no burst are not decoded ahead.
    view.closeCompare();
    view.prepare({{6, 7}, {}, 0, false, {}});
    // An empty list also drops whatever was wanted for the burst before it.
    EXPECT_TRUE(source.wants.last().isEmpty());
}

TEST_F(CompareTest, AFrameThatCannotBeDecodedIsShownAndRaisedOnce) {
    // Answers at once and never forgets an answer, so the bad frame is not answered a second time
    // for the same request.
    struct FailingSource : FakeFrameSource {
        void want(const QList<FrameRequest>& requests) override {
            wants.append(requests);
            for (const FrameRequest& request : requests)
                if (!answered.contains(request)) {
                    answered << request;
                    ShownPicture picture = pictureFor(request);
                    // The path alone decides, so this frame fails at the fitted and at the full
                    // size, and yet one message is expected.
                    if (request.path == frameFile(3)) {
                        picture.image = {};
                        picture.error = QStringLiteral("Cannot read \"%1\": damaged").arg(request.path);
                    }
                    onReady(picture);
                }
        }
    } failing;
    // A view of its own, since the fixture's is tied to the other source. It is declared after the
    // failing source and so is destroyed before it.
    CompareView broken{host, failing};
    broken.resize(960, 540);
    QStringList raised;
    broken.onError = [&](const QString& message) { raised << message; };
    broken.open(host.set);
    // Next makes the damaged frame active and Previous leaves it; neither may raise the error
    // again.
    broken.perform({CompareCommand::Next});
    broken.perform({CompareCommand::Previous});
    EXPECT_EQ(raised, QStringList{QStringLiteral("Cannot read \"/src/f3.jpg\": damaged")});
    // A pane whose picture failed counts as finished; otherwise the view would wait for it without
    // end.
    EXPECT_TRUE(broken.complete());
}

// A scan code of 0 stands for none, which leaves the key code to decide. The text is always empty.
KeyPress key(int k, Qt::KeyboardModifiers mods = Qt::NoModifier, quint32 scan = 0, bool repeat = false) {
    return {k, mods, scan, QString(), repeat};
}

// The compare view's key table, the physical keys as the full view's digits.
TEST(CompareKeys, Table) {
    const Qt::KeyboardModifiers ctrl = Qt::ControlModifier;
    struct Case {
        const char* name;
        KeyPress press;
        // An empty value is no command. A case expecting it checks that the press is ignored.
        CompareKey expected;
    };
    // In the number row the scan code less 9 is the digit: 10 is 1, 14 is 5, and 19 is 10, which
    // is typed as 0. That is how a digit is found on a layout where the key types another
    // character. Of the held keys here, only Right repeats; a repeated digit, Enter or Z gives
    // nothing, so holding one down acts once.
    const Case cases[] = {
        {"Right", key(Qt::Key_Right), {CompareCommand::Next}},
        {"held Right moves on", key(Qt::Key_Right, {}, 114, true), {CompareCommand::Next}},
        {"Tab", key(Qt::Key_Tab), {CompareCommand::Next}},
        {"Left", key(Qt::Key_Left), {CompareCommand::Previous}},
        {"Shift+Tab", key(Qt::Key_Backtab, Qt::ShiftModifier), {CompareCommand::Previous}},
        {"Z", key(Qt::Key_Z), {CompareCommand::ToggleZoom}},
        {"Z on a Cyrillic layout", key(0x044f, {}, 52), {CompareCommand::ToggleZoom}},
        {"held Z once", key(Qt::Key_Z, {}, 52, true), {}},
        {"digit 1", key(Qt::Key_1, {}, 10), {CompareCommand::Send, 1}},
        {"AZERTY & is 1", key(Qt::Key_Ampersand, {}, 10), {CompareCommand::Send, 1}},
        {"0 is ten", key(Qt::Key_0, {}, 19), {CompareCommand::Send, 10}},
        {"keypad 6 without NumLock sends",
         key(Qt::Key_Right, Qt::KeypadModifier, 85),
         {CompareCommand::Send, 6}},
        {"held digit never sends", key(Qt::Key_1, {}, 10, true), {}},
        {"Enter", key(Qt::Key_Return), {CompareCommand::Keep}},
        {"keypad Enter", key(Qt::Key_Enter, Qt::KeypadModifier, 104), {CompareCommand::Keep}},
        {"held Enter once", key(Qt::Key_Return, {}, 36, true), {}},
        {"Ctrl+3", key(Qt::Key_3, ctrl, 12), {CompareCommand::Mark, 0, MarkKey::Stars3}},
        {"Ctrl+0 clears the stars", key(Qt::Key_0, ctrl, 19), {CompareCommand::Mark, 0, MarkKey::Stars0}},
        {"AZERTY Ctrl+( is 5", key(Qt::Key_ParenLeft, ctrl, 14), {CompareCommand::Mark, 0, MarkKey::Stars5}},
        // The star filter's key elsewhere: never a mark here, on any layout.
        {"Ctrl+Shift+1 marks nothing", key(Qt::Key_1, ctrl | Qt::ShiftModifier, 10), {}},
        {"AZERTY Ctrl+Shift+& marks nothing", key(Qt::Key_Ampersand, ctrl | Qt::ShiftModifier, 10), {}},
        {"keypad Ctrl+4",
         key(Qt::Key_4, ctrl | Qt::KeypadModifier, 83),
         {CompareCommand::Mark, 0, MarkKey::Stars4}},
        {"Ctrl+6 is Red", key(Qt::Key_6, ctrl, 15), {CompareCommand::Mark, 0, MarkKey::Red}},
        {"Ctrl+9 is Blue", key(Qt::Key_9, ctrl, 18), {CompareCommand::Mark, 0, MarkKey::Blue}},
        {"Ctrl+X rejects", key(Qt::Key_X, ctrl, 53), {CompareCommand::Mark, 0, MarkKey::Reject}},
        {"Ctrl+X on a Cyrillic layout", key(0x0447, ctrl, 53), {CompareCommand::Mark, 0, MarkKey::Reject}},
        {"Ctrl+Z", key(Qt::Key_Z, ctrl, 52), {CompareCommand::Undo}},
        {"Ctrl+Shift+Z", key(Qt::Key_Z, ctrl | Qt::ShiftModifier, 52), {CompareCommand::Redo}},
        {"Ctrl+Y", key(Qt::Key_Y, ctrl, 29), {CompareCommand::Redo}},
        {"Esc", key(Qt::Key_Escape), {CompareCommand::Close}},
        {"C again", key(Qt::Key_C, {}, 54), {CompareCommand::Close}},
        {"Alt+Right is nothing", key(Qt::Key_Right, Qt::AltModifier), {}},
        {"Alt+1 is nothing", key(Qt::Key_1, Qt::AltModifier, 10), {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(compareCommandFor(c.press), c.expected) << c.name;
}

// Encodes in memory and lets the sandbox write the file, returning its path.
QString writeJpeg(quillo::test::Sandbox& sandbox, const QString& name, QSize size) {
    QImage image(size, QImage::Format_RGB32);
    image.fill(QColor(90, 140, 200));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPG", 90);
    return sandbox.file(name, bytes);
}

// The pipelines' source answers each request once while it stays wanted, again once wanted anew.
TEST(PipelineFrameSource, AnswersEachRequestOnceWhileWanted) {
    quillo::test::Sandbox sandbox;
    // One wide and one tall picture, so the box limits the width of the first and the height of
    // the second.
    const QString a = writeJpeg(sandbox, QStringLiteral("a.jpg"), {1200, 800});
    const QString b = writeJpeg(sandbox, QStringLiteral("b.jpg"), {800, 1200});
    PipelineFrameSource source;
    QList<ShownPicture> answers;
    source.onReady = [&](const ShownPicture& picture) {
        // A preliminary picture may come ahead of the real answer; counting it would upset the
        // totals below.
        if (!picture.preliminary)
            answers << picture;
    };
    source.setFrames({a, b});
    const QSize box(400, 300);
    // The same file at two sizes makes two separate requests.
    const QList<FrameRequest> both{{a, box}, {b, box}, {a, {}}};
    source.want(both);
    ASSERT_TRUE(QTest::qWaitFor([&] { return answers.size() == 3; }, 10000));
    source.waitForIdle();
    // The answers may come in any order, so each is checked by its own path and box.
    for (const ShownPicture& picture : answers) {
        EXPECT_TRUE(picture.error.isEmpty()) << picture.error.toStdString();
        EXPECT_EQ(picture.naturalSize, picture.path == a ? QSize(1200, 800) : QSize(800, 1200));
        // In the box of 400 by 300, the wide picture becomes 400 by 266 (the fraction is cut off)
        // and the tall one 200 by 300.
        EXPECT_EQ(picture.image.size(), picture.box.isEmpty()
                                            ? picture.naturalSize
                                            : picture.naturalSize.scaled(box, Qt::KeepAspectRatio));
    }
    // Still wanted: nothing again.
    source.want(both);
    // Waiting for the source to go idle gives a wrong extra answer time to arrive before the count
    // is checked.
    source.waitForIdle();
    EXPECT_EQ(answers.size(), 3);
    // Dropped, then wanted again: answered again, at once from what was decoded.
    source.want({{b, box}});
    source.want(both);
    // Two more, not three: b at the box size was wanted all along, and only the two requests for a
    // had been dropped. There is no wait here, so both must come within the call to want().
    ASSERT_EQ(answers.size(), 5);
    // Answers from what is already decoded follow the order of the requests, the fitted one first.
    EXPECT_EQ(answers[3].path, a);
    EXPECT_EQ(answers[3].box, box);
    EXPECT_EQ(answers[4].path, a);
    EXPECT_TRUE(answers[4].box.isEmpty());
}

// The compare view in a full view's window, on real files through the pipeline: C opens it on the
// host's set, Z brings every frame at full size, Esc the full view back on the active frame.
TEST(CompareInFullView, CZAndEscThroughThePipeline) {
    quillo::test::Sandbox sandbox;
    BurstHost host;
    // The sizes and shapes differ, so a picture in the wrong pane would be noticed.
    const QList<QSize> sizes{{1200, 800}, {800, 1200}, {600, 400}, {1200, 800}};
    for (int i = 0; i < sizes.size(); ++i) {
        QImage image(sizes[i], QImage::Format_RGB32);
        image.fill(QColor::fromHsv(i * 80, 200, 200));
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "JPG", 90);
        host.files << sandbox.file(QStringLiteral("IMG_%1.JPG").arg(i), bytes);
    }
    // The pick is 1 while the main list's selection is 0, so the check after C tells which of the
    // two the compare view opens on.
    host.set = {{0, 1, 2, 3}, {3, 1, 4, 2}, 1, true, {}};
    host.selection = 0;
    // Serves the full view's own picture only; the compare view reads the JPEG files.
    test::FakeSource source;
    FullView view(host, source);
    view.open(nullptr, false);
    view.resize(960, 540);
    // A burst on show: its compare view is made, hidden, decoding ahead.
    auto* compare = view.findChild<CompareView*>();
    // Found as a child object of the full view, which therefore also deletes it.
    ASSERT_NE(compare, nullptr);
    EXPECT_FALSE(compare->isVisible());

    QTest::keyClick(&view, Qt::Key_C);
    ASSERT_TRUE(compare->isVisible());
    EXPECT_EQ(compare->activeIndex(), 1);
    // Decoding the files takes time, so the test runs the event loop until the pictures are in,
    // for at most ten seconds.
    ASSERT_TRUE(QTest::qWaitFor([&] { return compare->complete(); }, 10000));
    for (int pane = 0; pane < 4; ++pane) {
        // Fitted by the decoder, to within its rounding.
        const QSize got = compare->paneImage(pane).size();
        const QSize fitted = fittedSize(sizes[pane], compare->paneBox());
        // Width and height together may be off by one pixel.
        EXPECT_LE(std::abs(got.width() - fitted.width()) + std::abs(got.height() - fitted.height()), 1)
            << "pane " << pane;
    }

    QCursor::setPos(compare->mapToGlobal(QPoint(1, 1)));
    // Sent to the compare view itself, as it is the one on show now.
    QTest::keyClick(compare, Qt::Key_Z);
    ASSERT_TRUE(QTest::qWaitFor([&] { return compare->complete(); }, 10000));
    // Full-size pictures are not scaled, so here the sizes must match exactly.
    for (int pane = 0; pane < 4; ++pane)
        EXPECT_EQ(compare->paneImage(pane).size(), sizes[pane]) << "pane " << pane;

    QTest::keyClick(compare, Qt::Key_Right);
    QTest::keyClick(compare, Qt::Key_Escape);
    EXPECT_FALSE(compare->isVisible());
    // Right went from the pick 1 to 2, and on Esc the full view takes that index over in place of
    // the 0 it was opened on.
    EXPECT_EQ(view.wantedIndex(), 2);
}

TEST(CompareInFullView, NothingIsMadeForPicturesInNoBurst) {
    // The plain fake host does not override compareSet(), so the view gets the base class's
    // answer, and no compare view is expected to exist.
    FakeHost host;
    host.files << QStringLiteral("/src/a.jpg") << QStringLiteral("/src/b.jpg");
    host.selection = 0;
    test::FakeSource source;
    FullView view(host, source);
    view.open(nullptr, false);
    EXPECT_EQ(view.findChild<CompareView*>(), nullptr);
}

} // namespace
} // namespace quillo::fullview
