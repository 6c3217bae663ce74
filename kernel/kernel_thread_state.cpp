// The kernel's thread services: the set-up call and one 32-bit state word per
// thread, which set stores and get answers (0 on a thread that never set one).
#include "kernel_counters.h"

#include "vnpdf/kernel_services.h"

namespace {

thread_local uint32_t threadState = 0;

}  // namespace

extern "C" {

int32_t VN_STDCALL kernelThreadSetup(void)
{
    ++vnk::counters::threadSetupCalls;
    return 1;
}

uint32_t VN_STDCALL getKernelThreadState(void)
{
    ++vnk::counters::getThreadStateCalls;
    return threadState;
}

int32_t VN_STDCALL setKernelThreadState(uint32_t state)
{
    ++vnk::counters::setThreadStateCalls;
    vnk::counters::lastThreadStateSet = state;
    threadState = state;
    return 1;
}

}  // extern "C"
