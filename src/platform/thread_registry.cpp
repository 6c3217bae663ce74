/*
 * Keeps a process-wide linked list of keys, each heading its own linked list of entries, one per
 * thread id that has stored a value. Lookups walk both lists under one spin lock, which also
 * guards the key counter. Teardown has two stages: detach moves the matching entries and the
 * emptied keys to local lists while locked, then destroyDetached runs destructors and frees memory
 * after unlocking. A pointer to a listed key or entry is therefore good only while the lock is
 * held.
 */
#include "platform/thread_registry.h"

#include "platform/heap.h"
#include "platform/spin_lock.h"
#include "vnpdf/kernel_services.h"

namespace vn {

namespace {

// The destructor is copied in at detach because the key may be dropped and freed by another thread
// once the lock is released.
struct RegistryEntry {
    RegistryEntry* previous;
    RegistryEntry* next;
    uintptr_t value;
    uint32_t threadId;
    ThreadValueDestructor destructor;  // its key's, set when the entry is detached
};

struct RegistryKey {
    RegistryKey* previous;
    RegistryKey* next;
    RegistryEntry* entries;
    ThreadValueDestructor destructor;
    ThreadKey number;
};

SpinLock registryLock;
RegistryKey* keys = nullptr;
// Not reset even when every key is detached, so an old number held by a caller cannot match a
// newer key.
ThreadKey lastKeyNumber = 0;

RegistryKey* findKey(ThreadKey key)
{
    for (RegistryKey* k = keys; k; k = k->next)
        if (k->number == key)
            return k;
    return nullptr;
}

RegistryEntry* findEntry(RegistryKey* key, uint32_t threadId)
{
    for (RegistryEntry* e = key->entries; e; e = e->next)
        if (e->threadId == threadId)
            return e;
    return nullptr;
}

void unlinkEntry(RegistryKey* key, RegistryEntry* entry)
{
    // A null previous marks the head, so the key's own pointer must move instead.
    if (entry->previous)
        entry->previous->next = entry->next;
    else
        key->entries = entry->next;
    if (entry->next)
        entry->next->previous = entry->previous;
    entry->previous = entry->next = nullptr;
}

void unlinkKey(RegistryKey* key)
{
    if (key->previous)
        key->previous->next = key->next;
    else
        keys = key->next;
    if (key->next)
        key->next->previous = key->previous;
    key->previous = key->next = nullptr;
}

void destroyDetached(RegistryEntry* entries, RegistryKey* droppedKeys)
{
    while (entries) {
        // Read first, since the entry is freed below.
        RegistryEntry* next = entries->next;
        if (entries->destructor)
            entries->destructor(entries->value);
        kernelFree(entries);
        entries = next;
    }
    while (droppedKeys) {
        RegistryKey* next = droppedKeys->next;
        kernelFree(droppedKeys);
        droppedKeys = next;
    }
}

void detach(bool allThreads)
{
    uint32_t threadId = sys::currentThreadId();
    RegistryEntry* detached = nullptr;
    RegistryEntry* detachedTail = nullptr;
    RegistryKey* dropped = nullptr;

    auto keep = [&](RegistryEntry* entry, ThreadValueDestructor destructor) {
        // Appending at the tail keeps list order, so values of the newest key are destroyed first.
        entry->destructor = destructor;
        entry->next = nullptr;
        if (detachedTail)
            detachedTail->next = entry;
        else
            detached = entry;
        detachedTail = entry;
    };

    SpinGuard guard(registryLock);
    RegistryKey* key = keys;
    while (key) {
        RegistryKey* nextKey = key->next;
        RegistryEntry* entry = key->entries;
        while (entry) {
            RegistryEntry* nextEntry = entry->next;
            if (allThreads || entry->threadId == threadId) {
                unlinkEntry(key, entry);
                keep(entry, key->destructor);
            }
            entry = nextEntry;
        }
        // If threads 5 and 9 hold values of key 1 but only 5 of key 2, a detach by 5 keeps key 1
        // and drops key 2; storing under 2 then returns 0.
        if (allThreads || !key->entries) {
            unlinkKey(key);
            key->next = dropped;
            dropped = key;
        }
        key = nextKey;
    }
    guard.unlock();
    destroyDetached(detached, dropped);
}

}  // namespace

ThreadKey registerKey(ThreadValueDestructor destructor)
{
    auto* key = static_cast<RegistryKey*>(kernelCalloc(sizeof(RegistryKey), 1));
    if (!key) {
        sys::noteOutOfMemory();
        return kInvalidThreadKey;
    }
    key->destructor = destructor;
    SpinGuard guard(registryLock);
    // At the limit new keys are refused, as wrapping would repeat numbers.
    if (lastKeyNumber == INT32_MAX) {
        kernelFree(key);
        return kInvalidThreadKey;
    }
    key->number = ++lastKeyNumber;
    key->next = keys;
    if (keys)
        keys->previous = key;
    keys = key;
    return key->number;
}

int32_t setThreadValue(ThreadKey key, uintptr_t value)
{
    uint32_t threadId = sys::currentThreadId();
    SpinGuard guard(registryLock);
    RegistryKey* k = keys ? findKey(key) : nullptr;
    if (!k)
        return 0;
    // The replaced value is overwritten without running its destructor.
    if (RegistryEntry* e = findEntry(k, threadId)) {
        e->value = value;
        return 1;
    }
    // Allocated with the lock held, because releasing it would let a detach free k before the
    // entry is linked.
    auto* e = static_cast<RegistryEntry*>(kernelCalloc(sizeof(RegistryEntry), 1));
    if (!e) {
        sys::noteOutOfMemory();
        return 0;
    }
    e->value = value;
    e->threadId = threadId;
    e->next = k->entries;
    if (k->entries)
        k->entries->previous = e;
    k->entries = e;
    return 1;
}

int32_t setThreadValueRegistering(ThreadKey* key, ThreadValueDestructor destructor, uintptr_t value)
{
    if (*key != kInvalidThreadKey && setThreadValue(*key, value))
        return 1;
    ThreadKey fresh = registerKey(destructor);
    // On failure *key keeps its old number, and a fresh key without entries stays listed until the
    // next detach.
    if (fresh == kInvalidThreadKey || !setThreadValue(fresh, value))
        return 0;
    *key = fresh;
    return 1;
}

uintptr_t getThreadValue(ThreadKey key)
{
    uint32_t threadId = sys::currentThreadId();
    SpinGuard guard(registryLock);
    RegistryKey* k = keys ? findKey(key) : nullptr;
    if (!k)
        return 0;
    RegistryEntry* e = findEntry(k, threadId);
    // A stored 0 looks the same as no value.
    return e ? e->value : 0;
}

void detachThreadValues() { detach(false); }
// Other threads' values are destroyed on the calling thread.
void detachAllThreadValues() { detach(true); }

int32_t registeredKeyCount()
{
    SpinGuard guard(registryLock);
    int32_t count = 0;
    for (RegistryKey* k = keys; k; k = k->next)
        ++count;
    return count;
}

}  // namespace vn
