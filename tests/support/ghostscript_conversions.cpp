/*
 * Builds one gs command line and runs it through runCommand; both paths are quoted, while switches
 * stay unquoted so they can hold several options.
 */
#include "support/ghostscript_conversions.h"

#include "support/filter_library.h"

namespace vn::test {

int convertWithGhostscript(const std::string& device, const std::string& input, const std::string& output,
                           const std::string& switches)
{
    return runCommand("gs -q -dSAFER -dBATCH -dNOPAUSE -sDEVICE=" + device + (switches.empty() ? "" : " " + switches) +
                      " -o " + shellQuoted(output) + " " + shellQuoted(input));
}

}  // namespace vn::test
