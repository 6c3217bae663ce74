// The thread's I/O context: the five I/O functions every file access of an
// export call goes through, with their caller data.
#pragma once

#include "vnpdf/io_context.h"

#include <cstdint>

namespace vn {

using ::HotKeyCallback;
using ::IoContext;

// The calling thread's context, made on first use; null when it cannot be made.
IoContext* ioContext();
// Copies the caller's functions, caller data and settings A to D into the
// thread's context and hands the caller's kernel thread state to the kernel.
// A null record leaves the thread's functions as they are.
void bindThreadContext(const void* callerRecord);

// Live IoContext count, for tests.
int32_t ioContextCount();

}  // namespace vn
