// vnpdf repair: cuts off the unfinished update that a killed process left
// after a file of this filter, through the filter's fltRepairFile, once the
// file up to its stored length has proved intact.
#include "command_table.h"
#include "filter_session.h"
#include "tool_checks.h"
#include "tool_commands.h"

#include "vnpdf/repair.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <sys/stat.h>

namespace vntool {

namespace {

int usage() { return commandUsage("repair"); }

}  // namespace

int runRepair(const ToolOptions& options, int argc, char** argv)
{
    // A lone "-" passes as a file name, since its second character is the terminator; any other
    // word that begins with a dash gets the synopsis.
    if (argc != 1 || (argv[0][0] == '-' && argv[0][1]))
        return usage();
    const char* fileName = argv[0];
    if (int status = checkInputFile(fileName))
        return status;
    struct stat st;
    if (stat(fileName, &st) != 0) {
        std::fprintf(stderr, "vnpdf: cannot repair %s: %s\n", printableName(fileName).c_str(), std::strerror(errno));
        return kExitFailure;
    }
    const std::string filterName = filterFileName(fileName);

    // Unlike render and save, repair reads no password into the session: the request below carries
    // just the file name, its other fields zeroed.
    FilterSession session;
    if (!openFilterSession(options, &session))
        return kExitFailure;
    auto repair = reinterpret_cast<RepairFunction>(vnk::findFilterExport(&session.library, "fltRepairFile"));
    RepairRequest request{};
    request.fileName = filterName.c_str();
    // The -13 merely gives result a value when the export is absent; the check that follows
    // returns before it could be reported.
    int32_t result = repair ? repair(&request) : -13;
    if (!repair) {
        std::fputs("vnpdf: the filter library has no fltRepairFile\n", stderr);
        return kExitFailure;
    }
    if (result != 1) {
        // A refusal with -727 is worded here; other codes go to failureCause, which may answer
        // with an empty text. The "; " is then dropped, so the message reads just "it is left as
        // it was".
        std::string cause = result == -727 ? "up to its stored length it is not an intact file of this filter"
                                           : failureCause("fltRepairFile", result, filterName.c_str());
        reportFailure("fltRepairFile", result, (cause.empty() ? "" : cause + "; ") + "it is left as it was");
        return kExitFailure;
    }
    // Zero removed bytes is a success too: both outcomes exit with kExitSuccess.
    if (request.removedBytes == 0)
        std::printf("%s is intact: %d bytes, no unfinished update\n", printableName(fileName).c_str(),
                    request.storedLength);
    else
        std::printf("repaired %s: removed %d bytes of an unfinished update, %d bytes left\n",
                    printableName(fileName).c_str(), request.removedBytes, request.storedLength);
    return kExitSuccess;
}

}  // namespace vntool
