// A 32-bit lock word: 0 when free, 1 when held. Taken by a compare-and-swap
// from 0 to 1; a waiter pauses for a while, then gives its time slice away,
// so that the holder runs even when the threads outnumber the cores. Not
// re-entrant.
#pragma once

#include "platform/system_services.h"

namespace vn {

struct SpinLock {
    volatile int32_t counter;
};

// Pauses before the first yield: a held lock is usually released within a
// few hundred cycles, so a short spin beats a trip through the scheduler.
constexpr uint32_t kSpinsBeforeYield = 64;

inline void acquire(SpinLock& lock)
{
    for (uint32_t spins = 0;; ++spins) {
        // Reading first keeps waiters from bouncing the cache line with writes.
        if (sys::interlockedRead(&lock.counter) == 0 && sys::interlockedCompareExchange(&lock.counter, 1, 0) == 0)
            return;
        if (spins < kSpinsBeforeYield)
            sys::pauseProcessor();
        else
            sys::yieldProcessor();
    }
}

inline void release(SpinLock& lock) { sys::interlockedWrite(&lock.counter, 0); }

// Holds a lock for the life of a scope.
class SpinGuard {
public:
    explicit SpinGuard(SpinLock& lock) : lock_(&lock) { acquire(lock); }
    ~SpinGuard() { unlock(); }
    void unlock()
    {
        if (lock_)
            release(*lock_);
        lock_ = nullptr;
    }
    SpinGuard(const SpinGuard&) = delete;
    SpinGuard& operator=(const SpinGuard&) = delete;

private:
    SpinLock* lock_;
};

}  // namespace vn
