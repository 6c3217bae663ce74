/*
 * Finds and loads the filter library, and prints failures in one form: code, meaning, then a cause
 * if known.
 */
#include "tool_checks.h"
#include "tool_commands.h"

#include <cstdio>
#include <cstdlib>

namespace vntool {

bool loadFilter(const ToolOptions& options, vnk::FilterLibrary* library)
{
    std::string path = options.filterPath;
    // The option wins over VNPDF_FILTER, and that over the built-in default; a variable set to
    // nothing counts as unset.
    if (path.empty()) {
        const char* fromEnvironment = std::getenv("VNPDF_FILTER");
        path = fromEnvironment && *fromEnvironment ? fromEnvironment : VN_DEFAULT_FILTER;
    }
    int32_t result = vnk::loadFilterLibrary(path.c_str(), library);
    if (result == 1)
        return true;
    std::fprintf(stderr, "vnpdf: cannot load the filter library %s: %d (%s)%s%s\n", printableName(path.c_str()).c_str(),
                 result, vnkResultMessage(result), library->errorText[0] ? ": " : "",
                 printableName(library->errorText).c_str());
    return false;
}

void reportFailure(const char* what, int32_t code, const std::string& cause)
{
    // An empty cause drops its colon too, so the line ends after the meaning.
    std::fprintf(stderr, "vnpdf: %s failed: %d (%s)%s%s\n", what, code, vnkResultMessage(code), cause.empty() ? "" : ": ",
                 cause.c_str());
}

}  // namespace vntool
