#pragma once

#include <QString>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>

namespace quillo::pictures {

// The memory every decode of the process shares: a decode that knows from its header how much it
// will need reserves that much before it allocates, and waits while the others hold the rest. A
// decode that needs more than the whole budget is refused ("too large to show within the memory
// budget"). Thread-safe; the pipeline holds one for the whole program (views share it), tests make
// their own.
class DecodeMemory {
public:
    static constexpr std::int64_t kDefaultBytes = std::int64_t(1) << 30;

    explicit DecodeMemory(std::int64_t limitBytes = kDefaultBytes);
    DecodeMemory(const DecodeMemory&) = delete;
    DecodeMemory& operator=(const DecodeMemory&) = delete;

    // The one the program's decodes share unless they are given another.
    static DecodeMemory& shared();

    void setLimit(std::int64_t bytes);
    std::int64_t limit() const;
    std::int64_t inUse() const;
    // The most that was reserved at once since it was made.
    std::int64_t peak() const;

    enum class Wait {
        UntilFree, // the picture on show: wait for the others to finish
        NotAtAll,  // a decode ahead: give up at once when the memory is taken
    };
    enum class Outcome { Reserved, TooLarge, Busy, Cancelled };
    // Reserves bytes; with Wait::UntilFree waits until they fit, or cancel turns true.
    Outcome reserve(std::int64_t bytes, Wait wait, const std::atomic<bool>* cancel);
    void release(std::int64_t bytes);

private:
    mutable std::mutex FMutex;
    std::condition_variable FFreed;
    std::int64_t FLimit;
    std::int64_t FInUse = 0;
    std::int64_t FPeak = 0;
};

// What one decode holds of a DecodeMemory; given back when the lease ends. A decode reserves once,
// when its header has told it the sizes; a second reserve gives back the first before it waits, so
// that two decodes never wait for each other.
class MemoryLease {
public:
    MemoryLease(DecodeMemory* memory, DecodeMemory::Wait wait, const std::atomic<bool>* cancel)
        : FMemory(memory), FWait(wait), FCancel(cancel) {}
    ~MemoryLease() { reset(); }
    MemoryLease(const MemoryLease&) = delete;
    MemoryLease& operator=(const MemoryLease&) = delete;

    DecodeMemory::Outcome reserve(std::int64_t bytes);
    void reset();
    std::int64_t held() const { return FHeld; }
    // The whole budget; 0 without one.
    std::int64_t limit() const { return FMemory ? FMemory->limit() : 0; }

private:
    DecodeMemory* FMemory;
    DecodeMemory::Wait FWait;
    const std::atomic<bool>* FCancel;
    std::int64_t FHeld = 0;
};

// Raised by a decode ahead that found the memory taken: not an error of the file, it is decoded
// when it is shown.
struct MemoryBusy {};

// "1.5 GiB", "784.0 MiB"
QString memoryText(std::int64_t bytes);

} // namespace quillo::pictures
