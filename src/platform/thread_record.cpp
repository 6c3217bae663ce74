#include "platform/thread_record.h"

#include "platform/spin_lock.h"
#include "platform/system_services.h"
#include "platform/thread_registry.h"
#include "vnpdf/kernel_services.h"

namespace vn {

namespace {

// 128 bytes where pointers are 32 bits: thirty-two words.
constexpr uint32_t kInterpreterBlockSize = 32 * sizeof(void*);

SpinLock threadRecordLock;
ThreadKey threadRecordKey = kInvalidThreadKey;
int32_t liveThreadRecords = 0;
XrefTableDestroyer xrefTableDestroyer = nullptr;
InterpreterUnloader interpreterUnloader = nullptr;

// The thread's record as it last looked it up, so that an object fetch takes
// no lock. It holds while no record has been destroyed since: every
// destruction moves the generation on.
volatile int32_t recordGeneration = 1;
thread_local ThreadRecord* cachedRecord = nullptr;
thread_local int32_t cachedGeneration = 0;

void destroyThreadRecord(uintptr_t value)
{
    auto* record = reinterpret_cast<ThreadRecord*>(value);
    SpinGuard guard(threadRecordLock);
    if (!record)
        return;
    if (record->interpreter) {
        if (interpreterUnloader)
            interpreterUnloader(record->interpreter);
        sys::globalUnlock(record->interpreter);
        sys::globalFree(record->interpreter);
    }
    if (record->currentXref && xrefTableDestroyer)
        xrefTableDestroyer(record->currentXref);
    sys::interlockedIncrement(&recordGeneration);
    kernelFree(record);
    if (--liveThreadRecords == 0)
        threadRecordKey = kInvalidThreadKey;
}

ThreadRecord* lookupThreadRecord()
{
    return threadRecordKey == kInvalidThreadKey
               ? nullptr
               : reinterpret_cast<ThreadRecord*>(getThreadValue(threadRecordKey));
}

bool makeThreadRecord()
{
    SpinGuard guard(threadRecordLock);
    // The first record of the process registers the key anew.
    if (liveThreadRecords == 0)
        threadRecordKey = kInvalidThreadKey;
    auto* record = static_cast<ThreadRecord*>(kernelCalloc(sizeof(ThreadRecord), 1));
    if (!record)
        return false;
    void* block = sys::globalAlloc(sys::kGlobalMovableZeroed, kInterpreterBlockSize);
    record->interpreter = static_cast<InterpreterBlock*>(sys::globalLock(block));
    if (!record->interpreter) {
        sys::globalFree(block);
        kernelFree(record);
        return false;
    }
    if (!setThreadValueRegistering(&threadRecordKey, destroyThreadRecord, reinterpret_cast<uintptr_t>(record))) {
        sys::globalUnlock(record->interpreter);
        sys::globalFree(record->interpreter);
        kernelFree(record);
        return false;
    }
    ++liveThreadRecords;
    sys::armThreadEnd();
    return true;
}

}  // namespace

ThreadRecord* threadRecord()
{
    if (ThreadRecord* record = existingThreadRecord())
        return record;
    if (!makeThreadRecord())
        return nullptr;
    return existingThreadRecord();
}

ThreadRecord* existingThreadRecord()
{
    int32_t generation = sys::interlockedRead(&recordGeneration);
    if (cachedRecord && cachedGeneration == generation)
        return cachedRecord;
    SpinGuard guard(threadRecordLock);
    cachedRecord = lookupThreadRecord();
    cachedGeneration = generation;
    return cachedRecord;
}

void setXrefTableDestroyer(XrefTableDestroyer destroyer) { xrefTableDestroyer = destroyer; }
void setInterpreterUnloader(InterpreterUnloader unloader) { interpreterUnloader = unloader; }

int32_t threadRecordCount()
{
    SpinGuard guard(threadRecordLock);
    return liveThreadRecords;
}

}  // namespace vn
