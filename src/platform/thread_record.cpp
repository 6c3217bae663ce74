/*
 * Keeps one ThreadRecord per thread under a shared thread key. A record is made when threadRecord
 * first finds none, together with the interpreter's memory block, and destroyed by the destructor
 * handed over with the key. The lock covers the key, the count of live records and the slot
 * destructors. Lookups pass through a thread-local cache that any destruction, on whichever
 * thread, makes stale.
 */
#include "platform/thread_record.h"

#include "platform/heap.h"
#include "platform/spin_lock.h"
#include "platform/system_services.h"
#include "platform/thread_registry.h"
#include "vnpdf/kernel_services.h"

namespace vn {

namespace {

// Not re-entrant, and slot destructors run while it is held: one that registers a destructor or
// asks for the record count would wait forever.
SpinLock threadRecordLock;
ThreadKey threadRecordKey = kInvalidThreadKey;
int32_t liveThreadRecords = 0;
// Under the record lock, like the records whose slots they destroy.
ThreadSlotDestructor slotDestructors[kThreadSlotCount] = {};

// The thread's record as it last looked it up, so that an object fetch takes
// no lock. It holds while no record has been destroyed since: every
// destruction moves the generation on.
volatile int32_t recordGeneration = 1;
// Null is not taken as a hit, so a thread without a record goes through the lock on each lookup.
thread_local ThreadRecord* cachedRecord = nullptr;
thread_local int32_t cachedGeneration = 0;

void destroyThreadRecord(uintptr_t value)
{
    auto* record = reinterpret_cast<ThreadRecord*>(value);
    SpinGuard guard(threadRecordLock);
    if (!record)
        return;
    for (int32_t slot = 0; slot < kThreadSlotCount; ++slot) {
        void* held = record->slots[slot];
        if (!held)
            continue;
        // The interpreter's block is still allocated during its slot's destructor and is freed
        // right after it, so that destructor must not free the block.
        if (slotDestructors[slot])
            slotDestructors[slot](held);
        if (slot == kInterpreterSlot) {
            sys::globalUnlock(held);
            sys::globalFree(held);
        }
    }
    // Caches of threads whose records live on go stale too; they find the same record again at
    // their next lookup.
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
    if (!record) {
        sys::noteOutOfMemory();
        return false;
    }
    void* block = sys::globalAlloc(sys::kGlobalMovableZeroed, kInterpreterSlotBytes);
    // globalLock hands a null block back as null, so the one test below covers a failed
    // allocation.
    record->slots[kInterpreterSlot] = sys::globalLock(block);
    if (!record->slots[kInterpreterSlot]) {
        sys::globalFree(block);
        kernelFree(record);
        return false;
    }
    // The record is not counted yet, so a failure has to release the block and the record here,
    // the block first because its address is held in the record.
    if (!setThreadValueRegistering(&threadRecordKey, destroyThreadRecord, reinterpret_cast<uintptr_t>(record))) {
        sys::globalUnlock(record->slots[kInterpreterSlot]);
        sys::globalFree(record->slots[kInterpreterSlot]);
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
    // Looks the new record up instead of taking it from makeThreadRecord, which also fills the
    // cache.
    return existingThreadRecord();
}

ThreadRecord* existingThreadRecord()
{
    // Read before the lookup: if a record is destroyed in between, the cache keeps the older
    // number and the next call looks again.
    int32_t generation = sys::interlockedRead(&recordGeneration);
    if (cachedRecord && cachedGeneration == generation)
        return cachedRecord;
    SpinGuard guard(threadRecordLock);
    cachedRecord = lookupThreadRecord();
    cachedGeneration = generation;
    return cachedRecord;
}

ThreadSlotDestructor registerThreadSlotDestructor(ThreadSlot slot, ThreadSlotDestructor destructor)
{
    // Null answers an invalid slot as well as a slot that had no destructor.
    if (slot < 0 || slot >= kThreadSlotCount)
        return nullptr;
    SpinGuard guard(threadRecordLock);
    ThreadSlotDestructor previous = slotDestructors[slot];
    slotDestructors[slot] = destructor;
    return previous;
}

int32_t threadRecordCount()
{
    SpinGuard guard(threadRecordLock);
    return liveThreadRecords;
}

}  // namespace vn
