// The bytes the whole process holds in live heap blocks, counted at every
// allocation and release, on every thread and whichever arena a block comes
// from. Under a sanitizer its allocator counts; otherwise this program's own
// malloc family does, forwarding to the C library's.
#pragma once

#include <cstddef>

namespace vn::test {

size_t liveHeapBytes();

}  // namespace vn::test
