// A 32-bit spin lock: 0 when free. Not re-entrant; never yields.
#pragma once

#include "platform/system_services.h"

namespace vn {

struct SpinLock {
    volatile int32_t counter;
};

inline void acquire(SpinLock& lock)
{
    if (sys::interlockedIncrement(&lock.counter) == 1)
        return;
    do
        sys::interlockedDecrement(&lock.counter);
    while (sys::interlockedIncrement(&lock.counter) != 1);
}

inline void release(SpinLock& lock) { sys::interlockedDecrement(&lock.counter); }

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
