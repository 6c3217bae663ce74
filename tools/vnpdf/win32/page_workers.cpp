// Pages of the Windows build, worked on one after another in the tool's own
// process: it has no fork, and a process of its own per page there would
// have to load the filter and describe the file again. A page that crashes
// the interpreter ends the tool there.
#include "page_workers.h"

#include <windows.h>

namespace vntool {

void runPageWorkers(int32_t first, int32_t last, int32_t, int32_t, const PageWork& work)
{
    for (int32_t page = first; page <= last; ++page) {
        PageOutcome outcome;
        outcome.page = page;
        outcome.end = PageEnd::kReported;
        outcome.result = work.run(page);
        work.ended(outcome);
    }
}

void notePageInInterpreter(bool) {}

// No page ends by a signal here: pages render in the tool's own process.
std::string signalDescription(int signal) { return "signal " + std::to_string(signal); }

int32_t availableProcessors()
{
    SYSTEM_INFO info;
    GetSystemInfo(&info);
    int32_t count = int32_t(info.dwNumberOfProcessors);
    return count < 1 ? 1 : count > kMaxPageJobs ? kMaxPageJobs : count;
}

}  // namespace vntool
