// Binding the interpreter library on the calling thread: loading it by its
// fixed name with all thirteen entry points, and starting and ending one
// interpreter instance at a time.
#pragma once

#include "interp/interpreter_block.h"

#include <cstdint>

namespace vn {

// The entry point names, in the order of InterpreterEntryPoints.
extern const char* const kInterpreterEntryNames[kInterpreterEntryPointCount];

// The opaque value handed to new_instance: the address of one static value
// holding 10.
void* interpreterCallerHandle();

// kInterpreterSuccess (0) when the library is (or already was) loaded with
// every entry point; kInterpreterNotReady (-1) otherwise, and then nothing
// stays loaded.
int32_t loadInterpreter(InterpreterBlock* block);
// Ends an instance still live, clears the entry points and frees the
// library; only the thread record's destructor calls it.
void unloadInterpreter(InterpreterBlock* block);

// Makes an instance with the display callbacks and silent standard streams
// and runs its start-up with the arguments: kInterpreterSuccess, or the
// failing call's result (kInterpreterNotReady when the block is not ready). An instance whose streams or callbacks
// cannot be set is deleted at once; after a failing start-up the instance
// stays live until endInstance.
int32_t startInstance(InterpreterBlock* block, int32_t argumentCount, char** arguments);
// Exits and deletes the live instance: kInterpreterSuccess, or
// kInterpreterNotReady without a library or a live instance (nothing is
// called then).
int32_t endInstance(InterpreterBlock* block);

// The calling thread's block, made with its thread record; null when it
// cannot be made.
InterpreterBlock* threadInterpreterBlock();
// The calling thread's block if its thread record exists already; never
// makes one.
InterpreterBlock* existingThreadInterpreterBlock();

// Has the destruction of a thread's record unload the interpreter its block
// still holds. The library's process attach calls it; calling it again
// changes nothing.
void registerInterpreterThreadSlot();

}  // namespace vn
