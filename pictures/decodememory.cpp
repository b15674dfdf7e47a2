/*
 * Keeps count of the bytes that decodes have reserved against one limit; it allocates no picture
 * memory itself. A decode goes through its MemoryLease, which calls reserve and later release, and
 * each release or new limit wakes the waiting ones to look again. The counters are touched only
 * under FMutex.
 */
#include "pictures/decodememory.h"

#include <algorithm>
#include <chrono>

namespace quillo::pictures {

DecodeMemory::DecodeMemory(std::int64_t limitBytes) : FLimit(limitBytes) {}

DecodeMemory& DecodeMemory::shared() {
    static DecodeMemory memory;
    return memory;
}

void DecodeMemory::setLimit(std::int64_t bytes) {
    {
        std::lock_guard lock(FMutex);
        FLimit = bytes;
    }
    // A higher limit may let a waiting decode in, and a lower one may make its request too large.
    // Reservations already made stay.
    FFreed.notify_all();
}

std::int64_t DecodeMemory::limit() const {
    std::lock_guard lock(FMutex);
    return FLimit;
}

std::int64_t DecodeMemory::inUse() const {
    std::lock_guard lock(FMutex);
    return FInUse;
}

std::int64_t DecodeMemory::peak() const {
    std::lock_guard lock(FMutex);
    return FPeak;
}

DecodeMemory::Outcome DecodeMemory::reserve(std::int64_t bytes, Wait wait, const std::atomic<bool>* cancel) {
    bytes = std::max<std::int64_t>(bytes, 0);
    std::unique_lock lock(FMutex);
    for (;;) {
        // Checked on every round, since the limit can change during the wait. With a limit of 1024
        // MiB and 700 in use, a request for 400 waits and one for 1100 is refused at once.
        if (bytes > FLimit)
            return Outcome::TooLarge;
        if (FInUse + bytes <= FLimit) {
            FInUse += bytes;
            FPeak = std::max(FPeak, FInUse);
            return Outcome::Reserved;
        }
        if (wait == Wait::NotAtAll)
            return Outcome::Busy;
        if (cancel && cancel->load())
            return Outcome::Cancelled;
        // Woken by every release; the cancel flag has no signal of its own, so look at it now
        // and then.
        FFreed.wait_for(lock, std::chrono::milliseconds(20));
    }
}

void DecodeMemory::release(std::int64_t bytes) {
    {
        std::lock_guard lock(FMutex);
        FInUse = std::max<std::int64_t>(0, FInUse - bytes);
    }
    FFreed.notify_all();
}

DecodeMemory::Outcome MemoryLease::reserve(std::int64_t bytes) {
    reset();
    // Without a budget every request succeeds and nothing is held.
    if (!FMemory)
        return DecodeMemory::Outcome::Reserved;
    const DecodeMemory::Outcome outcome = FMemory->reserve(bytes, FWait, FCancel);
    if (outcome == DecodeMemory::Outcome::Reserved)
        FHeld = bytes;
    return outcome;
}

void MemoryLease::reset() {
    if (FMemory && FHeld > 0)
        FMemory->release(FHeld);
    // Makes a second reset, such as the destructor's, give nothing back twice.
    FHeld = 0;
}

QString memoryText(std::int64_t bytes) {
    if (bytes >= std::int64_t(1) << 30)
        return QStringLiteral("%1 GiB").arg(double(bytes) / double(std::int64_t(1) << 30), 0, 'f', 1);
    return QStringLiteral("%1 MiB").arg(double(bytes) / double(1 << 20), 0, 'f', 1);
}

} // namespace quillo::pictures
