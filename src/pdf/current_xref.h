// The thread's current cross-reference table: the one references fetched on
// the calling thread resolve against, kept in the PDF reader's slot of the
// thread record. The slot borrows the table; a table still current when the
// thread's record is destroyed is destroyed with it.
#pragma once

#include "platform/thread_record.h"

namespace vn {

struct XrefTable;

inline XrefTable* currentXref(const ThreadRecord* record)
{
    return static_cast<XrefTable*>(record->slots[kCurrentXrefSlot]);
}

inline void setCurrentXref(ThreadRecord* record, XrefTable* table) { record->slots[kCurrentXrefSlot] = table; }

// The calling thread's current table; null when it has none or no record yet.
inline XrefTable* threadCurrentXref()
{
    ThreadRecord* record = existingThreadRecord();
    return record ? currentXref(record) : nullptr;
}

// Has the destruction of a thread's record destroy the table still current
// there. The library's process attach calls it; calling it again changes
// nothing.
void registerXrefThreadSlot();

}  // namespace vn
