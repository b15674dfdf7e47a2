#include "anigif/frametimer.h"

#include <QTimer>

namespace quillo::anigif {

QtFrameTimer::QtFrameTimer() : FTimer(std::make_unique<QTimer>()) {
    // The frame delays are hundredths of a second; a coarse timer would drift them by 5 %.
    FTimer->setTimerType(Qt::PreciseTimer);
    QObject::connect(FTimer.get(), &QTimer::timeout, [this] {
        if (OnTick)
            OnTick();
    });
}

QtFrameTimer::~QtFrameTimer() = default;

void QtFrameTimer::Start(int periodMs) {
    FTimer->start(periodMs);
}
void QtFrameTimer::Stop() {
    FTimer->stop();
}
bool QtFrameTimer::IsActive() const {
    return FTimer->isActive();
}

void ManualFrameTimer::Start(int periodMs) {
    FActive = true;
    FPeriodMs = periodMs;
    ++FStarts;
}

void ManualFrameTimer::Stop() {
    FActive = false;
    ++FStops;
}

void ManualFrameTimer::Fire() {
    if (FActive && OnTick)
        OnTick();
}

} // namespace quillo::anigif
