// What the benchmarks share: the filter as the kernel loads it, and where
// their output files go.
#pragma once

#include "support/filter_library.h"

#include <cstdlib>
#include <string>
#include <unistd.h>

namespace vn::bench {

using vn::test::filterLibrary;

// A file of this benchmark run in the temporary folder (TMPDIR, else /tmp),
// its name marked with the process so that runs side by side do not meet.
inline std::string outputPath(const std::string& name)
{
    const char* folder = std::getenv("TMPDIR");
    return std::string(folder && *folder ? folder : "/tmp") + "/vnpdf-bench-" + std::to_string(getpid()) + "-" +
           name;
}

}  // namespace vn::bench
