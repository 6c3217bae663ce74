// An anonymous temporary file, open for reading and writing in binary mode
// and gone once closed, that no other process can open by chance.
#pragma once

#include <cstdio>

namespace vn::test {

// The new empty file, or null when none can be made.
FILE* anonymousFile();

}  // namespace vn::test
