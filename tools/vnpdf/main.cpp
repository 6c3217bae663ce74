// vnpdf: drives the filter library through the kernel's host API, as the
// imaging kernel would, from the command line.
#include "command_table.h"
#include "private_temp_folder.h"
#include "tool_checks.h"

#include <cstdio>
#include <cstring>
#include <new>
#include <string>

namespace {

int runCommandLine(int argc, char** argv)
{
    vntool::ToolOptions options;
    int at = 1;
    while (at < argc && argv[at][0] == '-') {
        if (!std::strcmp(argv[at], "--help") || !std::strcmp(argv[at], "-h")) {
            std::fputs(vntool::toolHelp().c_str(), stdout);
            return vntool::kExitSuccess;
        }
        if (!std::strcmp(argv[at], "--filter") && at + 1 < argc) {
            options.filterPath = argv[at + 1];
            at += 2;
            continue;
        }
        std::fprintf(stderr, "vnpdf: unknown option %s\n%s", vntool::printableName(argv[at]).c_str(), vntool::toolHelp().c_str());
        return vntool::kExitUsage;
    }
    if (at >= argc) {
        std::fputs(vntool::toolHelp().c_str(), stderr);
        return vntool::kExitUsage;
    }
    const vntool::Command* command = vntool::findCommand(argv[at]);
    if (!command) {
        std::fprintf(stderr, "vnpdf: unknown command %s\n%s", vntool::printableName(argv[at]).c_str(), vntool::toolHelp().c_str());
        return vntool::kExitUsage;
    }
    vntool::usePrivateTempFolder();
    return command->run(options, argc - at - 1, argv + at + 1);
}

}  // namespace

int main(int argc, char** argv)
{
    // The tool's own texts come from the heap; the filter's calls never throw.
    try {
        return runCommandLine(argc, argv);
    } catch (const std::bad_alloc&) {
        std::fputs("vnpdf: out of memory\n", stderr);
        return vntool::kExitFailure;
    }
}
