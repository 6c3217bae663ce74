// The per-thread record that holds the thread's interpreter binding and the
// PDF reader's current cross-reference table.
#pragma once

#include <cstdint>

struct InterpreterBlock;
struct XrefTable;

namespace vn {

struct ThreadRecord {
    InterpreterBlock* interpreter;  // 128 bytes of locked movable memory
    XrefTable* currentXref;         // the table references on this thread resolve against
};
static_assert(sizeof(void*) != 4 || sizeof(ThreadRecord) == 8, "ThreadRecord is two words");

// The calling thread's record, made on first use; null when it cannot be made.
ThreadRecord* threadRecord();

// The calling thread's record if it has one already; never makes one.
ThreadRecord* existingThreadRecord();

// Called when a thread's record is destroyed while it still holds a table or
// an interpreter binding. The PDF reader and the interpreter binding install
// them the first time they store something in the record.
typedef void (*XrefTableDestroyer)(XrefTable* table);
typedef void (*InterpreterUnloader)(InterpreterBlock* block);
void setXrefTableDestroyer(XrefTableDestroyer destroyer);
void setInterpreterUnloader(InterpreterUnloader unloader);

// Live ThreadRecord count, for tests and diagnostics.
int32_t threadRecordCount();

}  // namespace vn
