#pragma once

#include <functional>
#include <memory>

class QTimer;

namespace quillo::anigif {

// The source of the animation's ticks: a periodic timer on the GUI thread. TAniGif only starts
// and stops it; tests put a FrameTimer in its place and fire the ticks by hand, so no test waits
// on the clock.
class FrameTimer {
public:
    virtual ~FrameTimer() = default;
    // (Re)starts the periodic timer with the given period; each period ends in one OnTick call.
    virtual void Start(int periodMs) = 0;
    virtual void Stop() = 0;
    virtual bool IsActive() const = 0;

    std::function<void()> OnTick;
};

// The real one: a QTimer. A tick that throws leaves through the application's notify, which shows
// the error; the timer keeps running.
class QtFrameTimer : public FrameTimer {
public:
    QtFrameTimer();
    ~QtFrameTimer() override;
    void Start(int periodMs) override;
    void Stop() override;
    bool IsActive() const override;

private:
    std::unique_ptr<QTimer> FTimer;
};

// A timer that never fires by itself: Fire() runs one tick. It counts starts and stops so a test
// can tell a restart from a timer left running.
class ManualFrameTimer : public FrameTimer {
public:
    void Start(int periodMs) override;
    void Stop() override;
    bool IsActive() const override { return FActive; }
    void Fire();

    int periodMs() const { return FPeriodMs; }
    int starts() const { return FStarts; }
    int stops() const { return FStops; }

private:
    bool FActive = false;
    int FPeriodMs = 0;
    int FStarts = 0;
    int FStops = 0;
};

} // namespace quillo::anigif
