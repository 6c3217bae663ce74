// Call counters of the kernel services and callbacks, read by tests.
#include "kernel_counters.h"

#include "vnkernel_host.h"

namespace vnk {

namespace counters {

// Constant initial values put the counters in place before any dynamic initialisation runs, so
// code running that early can already count.
std::atomic<int32_t> threadSetupCalls{0};
std::atomic<int32_t> getThreadStateCalls{0};
std::atomic<int32_t> setThreadStateCalls{0};
// Unlike the tallies around it, this is unsigned and reset to 0, so 0 alone does not tell whether
// a state was set.
std::atomic<uint32_t> lastThreadStateSet{0};
std::atomic<int32_t> paletteCalls{0};
std::atomic<int32_t> reorderCalls{0};
std::atomic<int32_t> prepareCalls{0};
std::atomic<int32_t> preparedBitmaps{0};
std::atomic<int32_t> releasedBitmaps{0};
std::atomic<int32_t> livePreparations{0};

}  // namespace counters

// Each counter is loaded on its own, so while other threads are counting, the values may come from
// slightly different moments.
KernelCounters kernelCounters()
{
    KernelCounters snapshot;
    snapshot.threadSetupCalls = counters::threadSetupCalls.load();
    snapshot.getThreadStateCalls = counters::getThreadStateCalls.load();
    snapshot.setThreadStateCalls = counters::setThreadStateCalls.load();
    snapshot.lastThreadStateSet = counters::lastThreadStateSet.load();
    snapshot.paletteCalls = counters::paletteCalls.load();
    snapshot.reorderCalls = counters::reorderCalls.load();
    snapshot.prepareCalls = counters::prepareCalls.load();
    snapshot.preparedBitmaps = counters::preparedBitmaps.load();
    snapshot.releasedBitmaps = counters::releasedBitmaps.load();
    snapshot.livePreparations = counters::livePreparations.load();
    return snapshot;
}

// livePreparations is left alone, so preparations still open stay counted; after a reset it need
// not equal preparedBitmaps minus releasedBitmaps.
void resetKernelCounters()
{
    counters::threadSetupCalls = 0;
    counters::getThreadStateCalls = 0;
    counters::setThreadStateCalls = 0;
    counters::lastThreadStateSet = 0;
    counters::paletteCalls = 0;
    counters::reorderCalls = 0;
    counters::prepareCalls = 0;
    counters::preparedBitmaps = 0;
    counters::releasedBitmaps = 0;
}

}  // namespace vnk
