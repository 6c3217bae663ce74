// An allocator that takes the place of the C library's malloc family (and of
// operator new) for a whole process, counts the calls made while it is
// armed, makes the Nth of them answer null, and keeps the blocks handed out
// meanwhile that were not given back.
//
// Linked into a test program it serves every library of that program; built
// as libvn_failing_allocator.so it is put in front of a program with
// LD_PRELOAD and armed from its environment at load:
//   VN_FAIL_ALLOCATION   N: the Nth counted call fails; 0 or unset: none
//   VN_FAIL_SCOPE        "project" to count only the project's own calls
//   VN_FAIL_REPORT       a file that gets "calls failed caller" at exit
// Under AddressSanitizer it forwards to the sanitizer's allocator, whose
// leak and memory checks then cover the runs as well.
#pragma once

#include <cstdint>

namespace vn::test {

enum class AllocationScope : int32_t {
    everything = 0,  // every caller: the C and C++ runtimes, the interpreter, the codecs
    project = 1,     // callers in the program itself, its libvn*.so libraries and the C++ runtime
};

// What happened while armed. Lives in memory shared with forked children, so
// a parent still reads it after a child died.
struct AllocationTally {
    uint32_t calls;             // counted calls so far
    uint32_t failAt;            // the call that fails, 0: none
    int32_t failed;             // 1 once it failed
    char failedCaller[96];      // the library whose code made the failed call ("" the program)
    uint32_t liveBlocks;        // blocks handed out while armed and not given back (at disarm)
    uint32_t liveBytes;
    char liveCaller[96];        // the library of the first of them
    int32_t overflow;           // more live blocks than the allocator keeps track of
};

// Starts counting on every thread from 0; call failAt (from 1) fails.
void armAllocations(uint32_t failAt, AllocationScope scope);
// Stops counting and fills in the live blocks; answers the tally.
const AllocationTally& disarmAllocations();
// The tally as it stands (shared with children forked since).
const AllocationTally& allocationTally();

// True when the allocator replaces the process's own (false when a program
// got another one first, so that nothing is counted).
bool allocationsInterposed();

}  // namespace vn::test
