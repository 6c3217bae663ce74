// Running a file through the interpreter's display device in this process,
// with a given argument vector, and keeping every page it shows: each as
// the kernel's bitmap takes it, 24 bits, bottom row first.
#pragma once

#include "support/filter_library.h"

#include <string>
#include <vector>

namespace vn::test {

class DisplayPages {
public:
    // Runs "(file) run" after start-up with arguments (element 0 first,
    // which the interpreter takes as its name). The format element must
    // ask for little-endian 24-bit rows, bottom row first.
    DisplayPages(const std::string& file, const std::vector<std::string>& arguments);
    ~DisplayPages();
    DisplayPages(const DisplayPages&) = delete;
    DisplayPages& operator=(const DisplayPages&) = delete;

    // The start-up and the run both answered 0.
    bool ok() const { return ok_; }
    const std::vector<vnk::Bitmap*>& pages() const { return pages_; }

private:
    std::vector<vnk::Bitmap*> pages_;
    bool ok_ = false;
};

// The PostScript job's argument vector at 24 bits, resolution r, for a page
// of width x height pixels, with anti-aliasing 4 and -dFIXEDMEDIA, without
// a resource directory; `extra` is added at the end.
std::vector<std::string> postScriptJobArguments(const std::string& file, int32_t resolution, int32_t width,
                                                int32_t height, const std::vector<std::string>& extra = {});

}  // namespace vn::test
