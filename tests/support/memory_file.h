// A file that only a caller's I/O functions reach: its name is a bare word
// and its bytes live in memory. memoryCaller binds it through a caller
// context whose caller data points at the file.
#pragma once

#include "vnkernel_host.h"

#include <string>

namespace vn::test {

struct MemoryFile {
    static constexpr int32_t kHandle = 77;
    std::string name;
    std::string bytes;
    int32_t position = 0;
};

// The kernel's defaults with open, read, seek and close served from file
// (writes go nowhere).
vnk::CallerContext memoryCaller(MemoryFile* file);

}  // namespace vn::test
