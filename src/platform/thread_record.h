// The per-thread record: two words that the layers above keep their own
// per-thread state in, and what becomes of that state when the thread ends.
#pragma once

#include <cstdint>

namespace vn {

// The record's words, in order. Each belongs to one layer above this one,
// which alone knows what the word points to.
enum ThreadSlot : int32_t {
    kInterpreterSlot = 0,  // the interpreter binding's block
    kCurrentXrefSlot = 1,  // the PDF reader's current cross-reference table
    kThreadSlotCount = 2,
};

struct ThreadRecord {
    void* slots[kThreadSlotCount];
};
static_assert(sizeof(void*) != 4 || sizeof(ThreadRecord) == 8, "ThreadRecord is two words");

// The interpreter slot is made with the record: 128 zero-filled bytes (where
// pointers are 32 bits) of locked movable memory, unlocked and freed with the
// record after its destructor has run. The other slot starts null.
constexpr uint32_t kInterpreterSlotBytes = 32 * sizeof(void*);

// The calling thread's record, made on first use; null when it cannot be made.
ThreadRecord* threadRecord();

// The calling thread's record if it has one already; never makes one.
ThreadRecord* existingThreadRecord();

// Runs as a thread's record is destroyed (at thread end or process detach),
// once for each slot that is not null, with the slot's value, under the
// record lock. A slot with no destructor is dropped as it stands.
typedef void (*ThreadSlotDestructor)(void* value);

// Each slot's owner registers its destructor once, at process attach;
// registering the same destructor again changes nothing. Answers the
// destructor the slot had before (null for a slot out of range, which is
// left alone).
ThreadSlotDestructor registerThreadSlotDestructor(ThreadSlot slot, ThreadSlotDestructor destructor);

// Live ThreadRecord count, for tests and diagnostics.
int32_t threadRecordCount();

}  // namespace vn
