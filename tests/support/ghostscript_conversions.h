// Files converted by Ghostscript's writing devices (pdfwrite, ps2write,
// eps2write, jpegcmyk, ...), which the tests take as files made elsewhere.
#pragma once

#include <string>

namespace vn::test {

// Converts input into output with the device, switches (such as
// "-dFirstPage=2 -dLastPage=2") before the output. Answers gs's exit status:
// 0 when the output is written.
int convertWithGhostscript(const std::string& device, const std::string& input, const std::string& output,
                           const std::string& switches = "");

}  // namespace vn::test
