// The vnpdf tool of this build as its tests run it, and the sample picture
// they save.
#pragma once

#include "support/filter_library.h"

#include <string>

namespace vn::test::toolrun {

inline const std::string tool = std::string(VN_BUILD_DIR) + "/vnpdf";
inline const std::string samplePng = std::string(VN_TEST_DATA_DIR) + "/../../samples/sample.png";

// Runs the tool with the arguments (shell words), output captured; answers
// its exit status.
inline int run(const std::string& arguments, std::string* output)
{
    return runCommand(shellQuoted(tool) + " " + arguments, output);
}

// As run, but stopped after a while: a tool that waits for ever fails the
// test (status 124) instead of hanging it.
inline int runBounded(const std::string& arguments, std::string* output)
{
    return runCommand("timeout 20 " + shellQuoted(tool) + " " + arguments, output);
}

// Runs the tool in a shell that first runs setUp (shell words, such as a
// redirection that holds a FIFO open); answers the tool's exit status.
inline int runAfter(const std::string& setUp, const std::string& arguments, std::string* output)
{
    return runCommand(setUp + "; timeout 20 " + shellQuoted(tool) + " " + arguments, output);
}

// A one-page PostScript file whose page makes a temporary file of the
// interpreter's and then runs loop (PostScript), which outlasts the tests.
inline std::string scratchFilePage(const std::string& loop)
{
    return "%!PS-Adobe-3.0\n"
           "%%BoundingBox: 0 0 100 100\n"
           "%%Pages: 1\n"
           "%%EndComments\n"
           "%%Page: 1 1\n"
           "null (w) .tempfile /scratch exch def pop\n"
           "scratch (left behind?) writestring scratch flushfile\n" +
           loop + "\nshowpage\n%%EOF\n";
}

}  // namespace vn::test::toolrun
