// Process-wide registry of per-thread values: a list of keys, each with one
// entry per thread. Works under the registry lock; a record lock may be held
// while it is called, never the other way round.
#pragma once

#include <cstdint>

namespace vn {

typedef void (*ThreadValueDestructor)(uintptr_t value);
// Keys are numbered from 1 in the order they are made; a number is never
// given out twice, so a key dropped at a thread detach never matches a
// later one.
typedef int32_t ThreadKey;
constexpr ThreadKey kInvalidThreadKey = -1;

// A new key at the head of the list, or kInvalidThreadKey when memory runs out.
ThreadKey registerKey(ThreadValueDestructor destructor);
// Stores the calling thread's value: 1, or 0 when the key is not listed or
// no entry can be made.
int32_t setThreadValue(ThreadKey key, uintptr_t value);
// Stores the calling thread's value under *key, first registering *key with
// destructor when it is kInvalidThreadKey or no longer listed (a thread
// detach may have dropped it while its destructors have not run yet).
// 1, or 0 when memory runs out.
int32_t setThreadValueRegistering(ThreadKey* key, ThreadValueDestructor destructor, uintptr_t value);

// The calling thread's value, or 0.
uintptr_t getThreadValue(ThreadKey key);

// Destroys the calling thread's values of every key (keys left without
// values are dropped), or every value and key of every thread. Destructors
// run after the registry lock is released.
void detachThreadValues();
void detachAllThreadValues();

// Number of listed keys, for tests.
int32_t registeredKeyCount();

}  // namespace vn
