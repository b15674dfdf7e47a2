// The animation's timing, driven by hand: which frame shows, which interval runs, when OnLoop comes.
#include "tests/anigif/testframes.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

namespace quillo::test {
namespace {

using anigif::TAniGif;

// The interval and frame after each tick, with the OnLoop calls so far.
struct Seen {
    int step;
    // In hundredths of a second; 0 means that no timer runs.
    int interval;
    // Counted from the start of the run, not per tick.
    int loops;
    // Lets EXPECT_EQ compare all three numbers at once.
    bool operator==(const Seen&) const = default;
};

// GoogleTest finds this through the type's namespace, so it has to stay beside Seen; without it a
// failure would print raw bytes.
void PrintTo(const Seen& s, std::ostream* os) {
    *os << "{step " << s.step << ", interval " << s.interval << ", loops " << s.loops << "}";
}

struct TimerRun {
    const char* name;
    std::vector<std::uint16_t> delays;
    bool loop;
    int defaultDelay;
    // The first entry is the state before any tick, so n entries take n - 1 ticks.
    std::vector<Seen> seen; // after Play true, then after each tick
};

// With delays 50, 0, 20 the middle frame borrows DefaultDelay, 10, and the wrap calls OnLoop even
// though Loop is false. Loop decides what happens when the last frame has no delay: 30, 0 stops on
// frame 1 without it, and with it waits 7 and wraps. By the low 16 bits 65543 counts as 7, 65536
// as 0 and -1 as 65535.
const TimerRun kTimerRuns[] = {
    {"delays 50 0 20 without Loop wrap after the last",
     {50, 0, 20},
     false,
     10,
     {{0, 50, 0}, {1, 10, 0}, {2, 20, 0}, {0, 50, 1}, {1, 10, 1}}},
    {"a last frame without delay stops there without Loop",
     {30, 0},
     false,
     10,
     {{0, 30, 0}, {1, 0, 0}, {1, 0, 0}}},
    {"a last frame without delay lasts DefaultDelay with Loop",
     {30, 0},
     true,
     7,
     {{0, 30, 0}, {1, 7, 0}, {0, 30, 1}}},
    {"DefaultDelay 0 stops on a frame without delay",
     {30, 0, 40},
     true,
     0,
     {{0, 30, 0}, {1, 0, 0}, {1, 0, 0}}},
    {"DefaultDelay counts by its low 16 bits", {0, 0}, true, 65536 + 7, {{0, 7, 0}, {1, 7, 0}, {0, 7, 1}}},
    {"DefaultDelay of 65536 acts as 0", {0, 0}, true, 65536, {{0, 0, 0}}},
    {"DefaultDelay -1 is 65535", {0, 0}, true, -1, {{0, 65535, 0}}},
    {"a single frame runs no timer", {50}, true, 10, {{0, 0, 0}, {0, 0, 0}}},
};

TEST(AniGifTimer, IntervalsFramesAndLoopsFollowTheDelays) {
    for (const TimerRun& run : kTimerRuns) {
        SCOPED_TRACE(run.name);
        Player p;
        int loops = 0;
        p.gif->OnLoop = [&](TAniGif* sender) {
            EXPECT_EQ(sender, p.gif.get());
            ++loops;
        };
        p.gif->AdoptFrames(framesWithDelays(run.delays), nullptr, false);
        p.gif->SetLoop(run.loop);
        // Set before Play, because the first interval is chosen there: with delays 0, 0 it is
        // DefaultDelay at once.
        p.gif->SetDefaultDelay(run.defaultDelay);
        // Loaded with Play false: frame 0 and no timer, whatever the delays.
        EXPECT_EQ(p.gif->Step(), 0);
        EXPECT_EQ(p.gif->timerInterval(), 0);
        EXPECT_EQ(p.timer->starts(), 0);

        p.gif->SetPlay(true);
        for (std::size_t i = 0; i < run.seen.size(); ++i) {
            SCOPED_TRACE("after tick " + std::to_string(i));
            // Some runs go on firing after the timer has stopped; their last two entries are equal
            // because such a tick changes nothing.
            if (i > 0)
                p.timer->Fire();
            // The extra parentheses keep the commas inside the braces from splitting the macro's
            // arguments.
            EXPECT_EQ((Seen{p.gif->Step(), p.gif->timerInterval(), loops}), run.seen[i]);
            EXPECT_EQ(p.timer->IsActive(), p.gif->timerInterval() != 0);
            if (p.timer->IsActive()) {
                // Hundredths of a second to milliseconds: an interval of 50 is a period of 500.
                EXPECT_EQ(p.timer->periodMs(), p.gif->timerInterval() * 10);
            }
        }
    }
}

TEST(AniGifTimer, EqualDelaysKeepTheRunningTimer) {
    Player p;
    // Play starts the timer at 30, and the ticks to frames 1 and 2 find the same interval and
    // leave it running, hence one start and no stop.
    p.gif->AdoptFrames(framesWithDelays({30, 30, 30, 40}), nullptr, false);
    p.gif->SetPlay(true);
    p.timer->Fire();
    p.timer->Fire();
    EXPECT_EQ(p.gif->Step(), 2);
    EXPECT_EQ(p.timer->starts(), 1);
    EXPECT_EQ(p.timer->stops(), 0);
    p.timer->Fire(); // 40: a new interval restarts the timer
    EXPECT_EQ(p.timer->starts(), 2);
    EXPECT_EQ(p.timer->periodMs(), 400);
}

TEST(AniGifTimer, StepOutOfRangeChangesNothing) {
    Player p;
    p.gif->AdoptFrames(framesWithDelays({20, 30, 40}), nullptr, false);
    p.gif->SetPlay(true);
    p.gif->SetStep(1);
    // One below the first frame, one past the last of three, and far beyond.
    for (int n : {-1, 3, 1000}) {
        SCOPED_TRACE(n);
        p.gif->SetStep(n);
        EXPECT_EQ(p.gif->Step(), 1);
        EXPECT_EQ(p.gif->timerInterval(), 30);
        // One start came from Play at 20 and one from the step to frame 1 at 30; the refused steps
        // add none.
        EXPECT_EQ(p.timer->starts(), 2);
    }
    // Without frames even 0 is out of range.
    Player empty;
    empty.gif->SetStep(0);
    EXPECT_EQ(empty.gif->Step(), 0);
    EXPECT_EQ(empty.timer->starts(), 0);
}

TEST(AniGifTimer, PlayStartsFromTheFirstFrameAndStopsOnTheFrameShown) {
    Player p;
    p.gif->AdoptFrames(framesWithDelays({20, 30, 40}), nullptr, false);
    p.gif->SetStep(2);
    EXPECT_EQ(p.gif->timerInterval(), 0); // Step alone never starts a timer
    p.gif->SetPlay(true);
    EXPECT_EQ(p.gif->Step(), 0);
    EXPECT_EQ(p.gif->timerInterval(), 20);
    p.gif->SetPlay(true); // unchanged: nothing happens
    EXPECT_EQ(p.timer->starts(), 1);
    // Moves to frame 1, where the stop has to leave it instead of going back to 0.
    p.timer->Fire();
    p.gif->SetPlay(false);
    EXPECT_EQ(p.gif->Step(), 1);
    EXPECT_EQ(p.gif->timerInterval(), 0);
    EXPECT_FALSE(p.timer->IsActive());
}

TEST(AniGifTimer, OnLoopThatStopsPlayLeavesFrameZero) {
    Player p;
    p.gif->AdoptFrames(framesWithDelays({20, 30}), nullptr, false);
    // The handler stops the control from inside its own tick. The rest of that tick still shows
    // frame 0 but must not start the timer again with frame 0's delay of 20.
    p.gif->OnLoop = [](TAniGif* sender) { sender->SetPlay(false); };
    p.gif->SetPlay(true);
    p.timer->Fire();
    // The first tick went to frame 1; this one wraps and calls the handler.
    p.timer->Fire();
    EXPECT_EQ(p.gif->Step(), 0);
    EXPECT_EQ(p.gif->timerInterval(), 0);
    EXPECT_FALSE(p.timer->IsActive());
}

// A control whose drawing can be made to fail, as a frame that cannot be drawn would.
class FailingPaint : public TAniGif {
public:
    using TAniGif::TAniGif;
    // Switched while the animation runs, so a test can choose which frames fail.
    bool Fail = false;

protected:
    // Throws before the base class draws anything.
    void Paint() override {
        if (Fail)
            throw std::runtime_error("cannot draw");
        TAniGif::Paint();
    }
};

TEST(AniGifTimer, ErrorsOfTheWrapAreDroppedAndTheTimerStaysStopped) {
    Player p;
    p.gif->AdoptFrames(framesWithDelays({20, 30}), nullptr, false);
    int reported = 0;
    p.gif->OnTickError = [&](std::exception_ptr) { ++reported; };
    // Thrown on the second tick, when frame 1, the last, wraps.
    p.gif->OnLoop = [](TAniGif*) { throw std::runtime_error("loop handler failed"); };
    p.gif->SetPlay(true);
    p.timer->Fire();
    EXPECT_NO_THROW(p.timer->Fire());
    // OnTickError is not told about errors of the wrap, unlike errors in showing a next frame,
    // which the next test covers.
    EXPECT_EQ(reported, 0);
    // The failed wrap leaves the last frame current instead of frame 0, and the animation stays
    // there with no interval.
    EXPECT_EQ(p.gif->Step(), 1);
    EXPECT_EQ(p.gif->timerInterval(), 0);
    EXPECT_FALSE(p.timer->IsActive());
}

TEST(AniGifTimer, ErrorsShowingTheNextFrameAreReportedAndTheTimerRuns) {
    auto manual = std::make_unique<anigif::ManualFrameTimer>();
    // Taken before the move, since the control owns the timer afterwards; the pointer is good for
    // as long as gif lives.
    anigif::ManualFrameTimer* timer = manual.get();
    FailingPaint gif(nullptr, std::move(manual));
    gif.AdoptFrames(framesWithDelays({20, 30, 40, 50}), nullptr, false);
    gif.SetPlay(true);
    // Set after Play, so that frame 0 is drawn without error and the timer is already running at
    // 20.
    gif.Fail = true;

    // Without a hook the error leaves the tick, for the application's error box.
    EXPECT_THROW(gif.TimerTick(), std::runtime_error);
    EXPECT_TRUE(timer->IsActive());

    std::vector<std::string> reported;
    // The hook gets an exception_ptr, so it has to rethrow the error to read its message.
    gif.OnTickError = [&](std::exception_ptr error) {
        try {
            std::rethrow_exception(error);
        } catch (const std::exception& e) {
            reported.push_back(e.what());
        }
    };
    timer->Fire();
    // One entry, although two ticks failed: the first error left through TimerTick while no hook
    // was set.
    EXPECT_EQ(reported, std::vector<std::string>{"cannot draw"});
    // Each failed tick still moved on (Step is stored before the frame is drawn), and the
    // timer kept its interval.
    EXPECT_EQ(gif.Step(), 2);
    EXPECT_TRUE(timer->IsActive());
    // Still frame 0's delay, though Step is 2 and that frame's own delay is 40: a tick that fails
    // to draw does not take over the new frame's interval.
    EXPECT_EQ(gif.timerInterval(), 20);
    gif.Fail = false;
    // This tick draws frame 3, so its delay of 50 takes effect.
    timer->Fire();
    EXPECT_EQ(gif.Step(), 3);
    EXPECT_EQ(gif.timerInterval(), 50);
}

} // namespace
} // namespace quillo::test
