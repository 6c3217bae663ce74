// The kernel's process-wide call counters (see vnk::KernelCounters).
#pragma once

#include <atomic>
#include <cstdint>

namespace vnk::counters {

// Declarations only; the storage is in kernel_counters.cpp. A counter added here also needs its
// definition there, a line in kernelCounters and, if it should restart, one in
// resetKernelCounters.
extern std::atomic<int32_t> threadSetupCalls;
extern std::atomic<int32_t> getThreadStateCalls;
extern std::atomic<int32_t> setThreadStateCalls;
extern std::atomic<uint32_t> lastThreadStateSet;
extern std::atomic<int32_t> paletteCalls;
extern std::atomic<int32_t> reorderCalls;
extern std::atomic<int32_t> prepareCalls;
extern std::atomic<int32_t> preparedBitmaps;
extern std::atomic<int32_t> releasedBitmaps;
extern std::atomic<int32_t> livePreparations;

}  // namespace vnk::counters
