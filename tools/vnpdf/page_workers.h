// Pages worked on in child processes of their own, several at once, so that
// a page that crashes its process or runs without end costs that page and
// not the tool.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace vntool {

// The most page processes alive at once.
constexpr int32_t kMaxPageJobs = 256;

// What a page's process reports: code 1 when the page is done, else the
// code of the step that failed, the step's name and what more can be said.
struct PageResult {
    int32_t code = 1;
    std::string step;
    std::string cause;
};

// How a page's process ended.
enum class PageEnd {
    kReported,    // it sent its result and exited with status 0
    kSignalled,   // a signal ended it (signal)
    kTimedOut,    // it ran beyond the time limit and was killed
    kNoResult,    // it exited with a status other than 0 (exitStatus), or without a whole result
    kNotStarted,  // no process could be started (error: the errno value)
};

struct PageOutcome {
    int32_t page = 0;
    PageEnd end = PageEnd::kNotStarted;
    bool inInterpreter = false;  // it had entered the interpreter and not come back
    int signal = 0;
    int exitStatus = 0;
    int error = 0;
    PageResult result;  // kReported only
};

struct PageWork {
    // In the page's process: does the page's work.
    std::function<PageResult(int32_t page)> run;
    // In the page's process, after its result has gone, where a leak check
    // follows (LeakSanitizer builds): releases what the tool took before the
    // fork, so that the process ends with nothing held.
    std::function<void()> release;
    // In the tool's process, as each page ends, in the order they end.
    std::function<void(const PageOutcome&)> ended;
};

// Runs work.run for every page from first to last, each in a new child
// process, at most jobs (1 to kMaxPageJobs) alive at once; a process still
// running timeoutSeconds after its start (0: no limit) is killed. Each
// process gets a temporary folder of its own (TMPDIR) inside the tool's,
// removed with what the process left in it as soon as the process has
// ended, however it ended. Returns when every page has ended.
void runPageWorkers(int32_t first, int32_t last, int32_t jobs, int32_t timeoutSeconds, const PageWork& work);

// In a page's process: the page enters (true) or leaves (false) the
// interpreter, so that an end inside it can be told from one elsewhere.
// Does nothing outside a page's process.
void notePageInInterpreter(bool inside);

// How a signal that ended a page's process is told: "Segmentation fault
// (SIGSEGV)".
std::string signalDescription(int signal);

// The processors this process may run on, from 1 to kMaxPageJobs.
int32_t availableProcessors();

}  // namespace vntool
