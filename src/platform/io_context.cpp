/*
 * Gives each thread its own context record, made on first request and stored under a thread key
 * that all threads share. A lookup tries the thread-local pointer first and falls back to the key
 * under the lock when the generation has moved. The same lock guards the key, the live count, and
 * the making and destroying of contexts. The first context registers the hot key window class, and
 * destroying the last unregisters it.
 */
#include "platform/io_context.h"

#include "platform/heap.h"
#include "platform/hotkey_window.h"
#include "platform/spin_lock.h"
#include "platform/system_services.h"
#include "platform/thread_registry.h"
#include "vnpdf/kernel_services.h"

#include <cstring>

namespace vn {

namespace {

SpinLock ioContextLock;
ThreadKey ioContextKey = kInvalidThreadKey;
int32_t liveIoContexts = 0;

// The thread's context as it last looked it up, so that a redirected read
// takes no lock. It holds while no context has been destroyed since: every
// destruction moves the generation on.
volatile int32_t contextGeneration = 1;
thread_local IoContext* cachedContext = nullptr;
thread_local int32_t cachedGeneration = 0;

// Runs as the thread key's destructor. The hot key is disarmed while the record still exists,
// because disarming reads the window from it.
void destroyIoContext(uintptr_t value)
{
    auto* context = reinterpret_cast<IoContext*>(value);
    SpinGuard guard(ioContextLock);
    if (context && context->hotKeyWindow)
        disarmHotKey(context);
    // A pointer cached at generation 4 no longer matches once this makes it 5, so its thread looks
    // the context up again.
    sys::interlockedIncrement(&contextGeneration);
    kernelFree(context);
    if (--liveIoContexts == 0) {
        ioContextKey = kInvalidThreadKey;
        unregisterHotKeyWindowClass();
    }
}

IoContext* lookupIoContext()
{
    return ioContextKey == kInvalidThreadKey ? nullptr
                                             : reinterpret_cast<IoContext*>(getThreadValue(ioContextKey));
}

void fillDefaults(IoContext* context)
{
    setIoContextDefaults(context);
    sys::tempPath(context->temporaryDirectory, sizeof context->temporaryDirectory);
    context->kernelThreadState = getKernelThreadState();
}

bool makeIoContext()
{
    SpinGuard guard(ioContextLock);
    if (liveIoContexts == 0) {
        kernelThreadSetup();
        registerHotKeyWindowClass();
    }
    auto* context = static_cast<IoContext*>(kernelCalloc(sizeof(IoContext), 1));
    if (!context) {
        sys::noteOutOfMemory();
        return false;
    }
    // The live count has not been raised yet, so on failure the block is all there is to give
    // back.
    if (!setThreadValueRegistering(&ioContextKey, destroyIoContext, reinterpret_cast<uintptr_t>(context))) {
        kernelFree(context);
        return false;
    }
    fillDefaults(context);
    ++liveIoContexts;
    sys::armThreadEnd();
    return true;
}

// The thread's context if it has one; the caller does not hold the lock.
IoContext* existingIoContext()
{
    // Read before the lookup: if a context is destroyed in between, the older number is stored and
    // the next call looks again.
    int32_t generation = sys::interlockedRead(&contextGeneration);
    // A null pointer is no hit, so a thread without a context finds one made since, although
    // making one leaves the generation alone.
    if (cachedContext && cachedGeneration == generation)
        return cachedContext;
    SpinGuard guard(ioContextLock);
    cachedContext = lookupIoContext();
    cachedGeneration = generation;
    return cachedContext;
}

}  // namespace

IoContext* ioContext()
{
    if (IoContext* context = existingIoContext())
        return context;
    if (!makeIoContext())
        return nullptr;
    return existingIoContext();
}

void bindThreadContext(const void* callerRecord)
{
    if (!callerRecord)
        return;
    const auto* caller = static_cast<const IoContext*>(callerRecord);
    acquire(ioContextLock);
    IoContext* context = lookupIoContext();
    if (context == caller) {
        release(ioContextLock);
        return;
    }
    // makeIoContext takes the lock itself, so it must be free during the call. The second lookup
    // is still null if making failed.
    if (!context) {
        release(ioContextLock);
        makeIoContext();
        acquire(ioContextLock);
        context = lookupIoContext();
    }
    if (context) {
        // The five functions, their caller data and settings A to D.
        size_t from = offsetof(IoContext, open);
        // The copy stops short of furtherSettings, which keeps the thread's own value.
        size_t to = offsetof(IoContext, furtherSettings);
        std::memcpy(reinterpret_cast<char*>(context) + from, reinterpret_cast<const char*>(caller) + from,
                    to - from);
        setKernelThreadState(caller->kernelThreadState);
    }
    release(ioContextLock);
}

int32_t ioContextCount()
{
    SpinGuard guard(ioContextLock);
    return liveIoContexts;
}

}  // namespace vn
