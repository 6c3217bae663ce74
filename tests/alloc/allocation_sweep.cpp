/*
 * Runs a scenario over and over, each time with another allocation made to fail, and judges the
 * result, the files and the blocks left behind against a run without a failure. runSweep forks a
 * child that does the runs and sends one line per record down a pipe, which the parent reads and
 * judges. When a child dies during a run, the parent notes a crash and forks another that goes on
 * with the next point. The allocation tally is shared between the processes, so it can still be
 * read after a crash.
 */
#include "alloc/allocation_sweep.h"

#include "support/temp_dir.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <execinfo.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>

// libtiff loses its table of fields when growing it for a codec fails (it
// stores realloc's null over the only pointer): its own leak, which the
// sweep lists rather than counts. The table grows through _TIFFrealloc
// alone; libtiff's records left unfreed by a caller would still show.
extern "C" const char* __lsan_default_suppressions() { return "leak:_TIFFrealloc\n"; }
#endif

namespace vn::test {

bool fullSweep()
{
    const char* mode = std::getenv("VN_ALLOCATION_SWEEP");
    return mode && !std::strcmp(mode, "full");
}

std::vector<uint32_t> sweepPoints(uint32_t calls, uint32_t spread)
{
    std::vector<uint32_t> points;
    // This variable overrides the mode and the spread: the list is the one number given, whatever
    // the count of calls.
    if (const char* only = std::getenv("VN_ALLOCATION_SWEEP_ONLY")) {
        points.push_back(uint32_t(std::strtoul(only, nullptr, 10)));
        return points;
    }
    if (fullSweep() || calls <= spread) {
        for (uint32_t n = 1; n <= calls; ++n)
            points.push_back(n);
        return points;
    }
    // The first calls one by one (setting up is where most paths fork), then
    // evenly over the rest, the last call included.
    uint32_t head = spread / 4;
    for (uint32_t n = 1; n <= head; ++n)
        points.push_back(n);
    uint32_t rest = spread - head;
    for (uint32_t i = 1; i <= rest; ++i) {
        // With 1000 calls and a spread of 100, head is 25 and rest 75: the first point here is 25
        // + 975 * 1 / 75 = 38, the last 1000. The product is taken in 64 bits, as it could
        // overflow 32.
        uint32_t n = head + uint32_t(uint64_t(calls - head) * i / rest);
        if (n > points.back())
            points.push_back(n);
    }
    return points;
}

namespace {

// The records a child sends, one a line; texts escaped so that they hold no
// tab and no line end.
std::string escaped(const std::string& text)
{
    std::string out;
    for (char c : text) {
        // The backslash is escaped as well, since otherwise a backslash and a "t" in the text
        // would come back as a tab.
        if (c == '\\')
            out += "\\\\";
        else if (c == '\t')
            out += "\\t";
        else if (c == '\n')
            out += "\\n";
        else
            out += c;
    }
    return out;
}

// Undoes escaped in one pass from the left, so an escaped backslash followed by "t" gives those
// two characters and not a tab. A single backslash at the very end is kept as it is.
std::string unescaped(const std::string& text)
{
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\\' && i + 1 < text.size()) {
            char next = text[++i];
            out += next == 't' ? '\t' : next == 'n' ? '\n' : next;
        } else {
            out += text[i];
        }
    }
    return out;
}

void sendLine(int pipe, const std::string& line)
{
    std::string whole = line + "\n";
    size_t done = 0;
    while (done < whole.size()) {
        // A pipe may take only part of the line, so the loop goes on from what was written. A
        // child that cannot report has no use left and ends with status 3.
        ssize_t n = write(pipe, whole.data() + done, whole.size() - done);
        if (n <= 0)
            _exit(3);
        done += size_t(n);
    }
}

// An empty name would leave a gap in the record, and parseRun, which splits at blanks, would then
// find too few fields.
std::string nameOr(const char* name) { return *name ? name : "(program)"; }

// One run's record: "R index n result calls failed liveBlocks liveBytes
// overflow failedCaller liveCaller\tanswer\tfiles".
void sendRun(int pipe, char kind, size_t index, uint32_t n, int32_t result, const AllocationTally& tally,
             const std::string& answer, const std::string& files)
{
    char head[512];
    std::snprintf(head, sizeof head, "%c %zu %u %d %u %d %u %u %d %s %s", kind, index, n, result, tally.calls,
                  tally.failed, tally.liveBlocks, tally.liveBytes, tally.overflow, nameOr(tally.failedCaller).c_str(),
                  nameOr(tally.liveCaller).c_str());
    sendLine(pipe, std::string(head) + "\t" + escaped(answer) + "\t" + escaped(files));
}

// A run that hangs is ended by the alarm's signal after this time, and the parent counts it as a
// crash instead of waiting forever.
constexpr unsigned kRunSeconds = 120;

#if !defined(__SANITIZE_ADDRESS__)
// A child that crashes prints its stack before it dies, so that the finding
// says where (AddressSanitizer prints its own).
void crashReport(int signal)
{
    void* frames[64];
    int count = backtrace(frames, 64);
    // Writes straight to standard error without malloc, which may be what has just broken.
    backtrace_symbols_fd(frames, count, 2);
    // With the default action back in place, the signal raised again ends the child, and the
    // parent sees the true signal in the wait status.
    std::signal(signal, SIG_DFL);
    raise(signal);
}

void reportCrashes()
{
    // The first backtrace may load a library and allocate. Doing that here keeps it out of the
    // counted runs and out of the signal handler.
    void* frames[4];
    backtrace(frames, 4);
    for (int signal : {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT})
        std::signal(signal, crashReport);
}
#else
void reportCrashes() {}
#endif

// Each run goes through prepare, call and finish. The order of the lines sent matters to the
// parent: the prepared files and the baseline come first, then an N line before and an R line
// after each run, and D at the end.
[[noreturn]] void childLoop(const SweepScenario& scenario, uint32_t spread, size_t resume, int pipe)
{
    reportCrashes();
    // The thread's lasting records (its I/O context, its interpreter) are
    // made by a first call: the runs after it see the library as a host does
    // on its second call.
    scenario.prepare();
    scenario.call();
    scenario.finish();

    // Prepared but not called: these are the files that a run ending in an error has to leave.
    scenario.prepare();
    sendLine(pipe, "S\t" + escaped(scenario.files()));
    scenario.finish();

    scenario.prepare();
    alarm(kRunSeconds);
    // With 0 no allocation is made to fail; the run only counts the calls and gives the answer,
    // files and live blocks that later runs are measured against.
    armAllocations(0, scenario.scope);
    int32_t result = scenario.call();
    // Disarmed before answer and files are asked for, so that their own allocations are neither
    // counted nor failed.
    AllocationTally baseline = disarmAllocations();
    alarm(0);
    sendRun(pipe, 'B', 0, 0, result, baseline, result == 1 ? scenario.answer() : std::string(), scenario.files());
    scenario.finish();

    // Each child works the list out anew, so resume points at the right place only while the
    // baseline makes the same number of calls in every child.
    std::vector<uint32_t> points = sweepPoints(baseline.calls, spread);
    for (size_t index = resume; index < points.size(); ++index) {
        uint32_t n = points[index];
        // Sent before the run starts: if the child dies in it, this line tells the parent which
        // run it was.
        sendLine(pipe, "N " + std::to_string(index) + " " + std::to_string(n));
        scenario.prepare();
        alarm(kRunSeconds);
        armAllocations(n, scenario.scope);
        result = scenario.call();
        AllocationTally tally = disarmAllocations();
        alarm(0);
        sendRun(pipe, 'R', index, n, result, tally, result == 1 ? scenario.answer() : std::string(),
                scenario.files());
        scenario.finish();
    }
#if defined(__SANITIZE_ADDRESS__)
    // Blocks nothing points at any more, whichever run lost them.
    if (__lsan_do_recoverable_leak_check())
        sendLine(pipe, "L");
#endif
    sendLine(pipe, "D");
    // Leaves without the exit handlers and stream buffers inherited from the parent.
    _exit(0);
}

// One record as parseRun reads it back, its fields in the order in which sendRun writes them.
struct RunRecord {
    char kind = 0;
    size_t index = 0;
    uint32_t n = 0;
    int32_t result = 0;
    uint32_t calls = 0;
    int32_t failed = 0;
    uint32_t liveBlocks = 0;
    uint32_t liveBytes = 0;
    int32_t overflow = 0;
    std::string failedCaller, liveCaller, answer, files;
};

bool parseRun(const std::string& line, RunRecord& record)
{
    // Tabs inside the two texts are escaped, so the first two found are the separators.
    size_t tab = line.find('\t');
    size_t tab2 = tab == std::string::npos ? tab : line.find('\t', tab + 1);
    if (tab2 == std::string::npos)
        return false;
    char failedCaller[128] = {}, liveCaller[128] = {};
    // Conversions and order must match sendRun's format. All eleven fields have to be read, and
    // the width of 127 leaves room for the terminator in each name.
    if (std::sscanf(line.substr(0, tab).c_str(), "%c %zu %u %d %u %d %u %u %d %127s %127s", &record.kind,
                    &record.index, &record.n, &record.result, &record.calls, &record.failed, &record.liveBlocks,
                    &record.liveBytes, &record.overflow, failedCaller, liveCaller) != 11)
        return false;
    record.failedCaller = failedCaller;
    record.liveCaller = liveCaller;
    record.answer = unescaped(line.substr(tab + 1, tab2 - tab - 1));
    record.files = unescaped(line.substr(tab2 + 1));
    return true;
}

bool startsWithAny(const std::string& name, const std::vector<std::string>& prefixes)
{
    for (const std::string& prefix : prefixes)
        if (name.compare(0, prefix.size(), prefix) == 0)
            return true;
    return false;
}

// The start of a long text, for a finding's detail.
std::string shortened(const std::string& text)
{
    return text.size() > 300 ? text.substr(0, 300) + "..." : text;
}

// What runs are judged against: the first child's baseline record, and the files as they stand
// after prepare alone.
struct Expectation {
    bool haveBaseline = false;
    RunRecord baseline;
    std::string preparedFiles;
};

void judge(const SweepScenario& scenario, const Expectation& expected, const RunRecord& run, SweepFigures& figures)
{
    ++figures.runs;
    // The run ended before it got to the call that was to fail.
    if (!run.failed)
        ++figures.notReached;
    // A failure inside one of these libraries softens two verdicts below, a different answer and a
    // leak, from a fault to a foreign finding.
    bool foreignFailure = startsWithAny(run.failedCaller, scenario.foreignLibraries);
    auto fault = [&](const std::string& what, const std::string& detail) {
        figures.faults.push_back({run.n, what, run.failedCaller, shortened(detail)});
    };
    // A success must give the baseline's answer and files even though an allocation failed.
    // Differing files are a fault wherever the failure was.
    if (run.result == 1) {
        if (run.answer != expected.baseline.answer && foreignFailure)
            figures.foreignFindings.push_back({run.n, "different success", run.failedCaller,
                                               shortened("answered \"" + run.answer + "\"")});
        else if (run.answer != expected.baseline.answer)
            fault("wrong success", "answered \"" + run.answer + "\" where \"" + expected.baseline.answer + "\"");
        else if (run.files != expected.baseline.files)
            fault("wrong success", "files \"" + run.files + "\" where \"" + expected.baseline.files + "\"");
        else
            ++figures.successes;
    } else {
        bool accepted = scenario.errors.count(run.result) != 0;
        // These codes are accepted only when the failing call came from the library they are
        // listed with.
        for (const auto& [library, code] : scenario.errorsWhenFailedIn)
            accepted = accepted || (code == run.result && run.failedCaller.compare(0, library.size(), library) == 0);
        // Tested first: an error that no failed allocation explains is a fault even if its code is
        // an accepted one.
        if (!run.failed)
            fault("error without a failure " + std::to_string(run.result), "");
        else if (!accepted)
            fault("wrong error " + std::to_string(run.result), "");
        else if (run.files != expected.preparedFiles)
            fault("files changed", "files \"" + run.files + "\" where \"" + expected.preparedFiles + "\"");
        else
            ++figures.cleanErrors;
    }
    if (run.overflow)
        fault("leak check incomplete", "more blocks live than the allocator keeps track of");
    // Checked apart from the result, so a run counted as a success or a clean error can still add
    // a fault. Blocks that the baseline also leaves are not held against it: 5 live against 2 is a
    // leak of 3.
    if (run.liveBlocks > expected.baseline.liveBlocks) {
        SweepFinding leak = {run.n, "leak", run.failedCaller,
                             std::to_string(run.liveBlocks - expected.baseline.liveBlocks) + " blocks, " +
                                 std::to_string(run.liveBytes) + " bytes, first from " + run.liveCaller};
        // Blocks from a lasting library are foreign whichever call failed; those from a foreign
        // library only when the failure was in one too.
        if (startsWithAny(run.liveCaller, scenario.lastingLibraries) ||
            (foreignFailure && startsWithAny(run.liveCaller, scenario.foreignLibraries)))
            figures.foreignFindings.push_back(leak);
        else
            figures.faults.push_back(leak);
    }
}

std::string signalText(int status)
{
    if (WIFSIGNALED(status))
        return "signal " + std::to_string(WTERMSIG(status)) + " (" + strsignal(WTERMSIG(status)) + ")";
    if (WIFEXITED(status))
        return "exit status " + std::to_string(WEXITSTATUS(status));
    return "status " + std::to_string(status);
}

}  // namespace

SweepFigures runSweep(const SweepScenario& scenario, uint32_t spread)
{
    SweepFigures figures;
    figures.scenario = scenario.name;
    const char* wanted = std::getenv("VN_ALLOCATION_SWEEP_SCENARIO");
    // Any part of the scenario's name selects it.
    if (wanted && scenario.name.find(wanted) == std::string::npos) {
        figures.skipped = true;
        return figures;
    }
    Expectation expected;
    // The tally lives in memory the children share: made before the first fork.
    allocationTally();
    size_t resume = 0;
    for (;;) {
        int pipes[2];
        if (pipe(pipes) != 0) {
            figures.baselineProblem = "no pipe";
            return figures;
        }
        // Text still buffered would otherwise be copied into the child and could be printed twice.
        std::fflush(nullptr);
        pid_t child = fork();
        if (child == 0) {
            close(pipes[0]);
            childLoop(scenario, spread, resume, pipes[1]);
        }
        // While the parent held this end open, getline would not see the end of input after the
        // child's death.
        close(pipes[1]);
        FILE* input = fdopen(pipes[0], "r");
        bool done = false;
        bool inRun = false;
        size_t runIndex = 0;
        uint32_t runN = 0;
        char* line = nullptr;
        size_t capacity = 0;
        ssize_t length;
        while ((length = getline(&line, &capacity, input)) > 0) {
            // The last line of a child that died may lack its line feed.
            std::string text(line, size_t(length) - (line[length - 1] == '\n' ? 1 : 0));
            if (text == "D") {
                done = true;
            } else if (text == "L") {
                (scenario.foreignLeaks ? figures.foreignFindings : figures.faults)
                    .push_back({0, "leak", "", "LeakSanitizer found blocks lost (its report is above)"});
            } else if (text.compare(0, 2, "S\t") == 0) {
                expected.preparedFiles = unescaped(text.substr(2));
            } else if (text[0] == 'N') {
                std::sscanf(text.c_str(), "N %zu %u", &runIndex, &runN);
                // Set by N and cleared by the run's record; still set when the input ends, it
                // means the child died inside that run.
                inRun = true;
            } else {
                RunRecord record;
                // A record cut short is passed over and leaves inRun set.
                if (!parseRun(text, record))
                    continue;
                if (record.kind == 'B') {
                    // Every child sends a baseline, but only the first is kept, so all runs are
                    // judged against the same one.
                    if (!expected.haveBaseline) {
                        expected.haveBaseline = true;
                        expected.baseline = record;
                        figures.calls = record.calls;
                        if (record.result != 1)
                            figures.baselineProblem = "the run without a failure answered " + std::to_string(record.result);
                    }
                } else {
                    inRun = false;
                    judge(scenario, expected, record, figures);
                }
            }
        }
        std::free(line);
        std::fclose(input);
        int status = 0;
        // Waited for only after the pipe has been read to its end, so the child cannot be stuck on
        // a full pipe.
        waitpid(child, &status, 0);
        if (done || !figures.baselineProblem.empty())
            break;
        // A death outside a run gives no point to go on after, and another child could end the
        // same way without end.
        if (!inRun) {
            if (figures.baselineProblem.empty())
                figures.baselineProblem = "the child ended before its runs: " + signalText(status);
            break;
        }
        // The run at runIndex crashed: noted, and the next child goes on after it.
        ++figures.runs;
        // Still holds what the dead child left there. When no allocation had failed yet, the crash
        // is a fault of the code under test, never a foreign finding.
        const AllocationTally& tally = allocationTally();
        std::string caller = tally.failed ? nameOr(tally.failedCaller) : std::string("(none failed)");
        SweepFinding crash = {runN, "crash (" + signalText(status) + ")", caller, ""};
        if (tally.failed && startsWithAny(caller, scenario.foreignLibraries))
            figures.foreignFindings.push_back(crash);
        else
            figures.faults.push_back(crash);
        // After a crash at index 7 the next child starts at 8. If 7 was the last, it has no runs
        // left and answers D, so the loop ends.
        resume = runIndex + 1;
    }
    return figures;
}

std::string describeFigures(const SweepFigures& figures)
{
    // A skipped scenario adds nothing to the report.
    if (figures.skipped)
        return "";
    char line[512];
    std::snprintf(line, sizeof line,
                  "%s: %u allocations, %u runs: %u correct successes, %u clean errors (%u ended before the failing "
                  "call), %zu faults; %zu findings of foreign libraries\n",
                  figures.scenario.c_str(), figures.calls, figures.runs, figures.successes, figures.cleanErrors,
                  figures.notReached, figures.faults.size(), figures.foreignFindings.size());
    std::string text = line;
    if (!figures.baselineProblem.empty())
        text += "  without a failure: " + figures.baselineProblem + "\n";
    // A finding of LeakSanitizer belongs to no single run and so appears as allocation 0 with an
    // empty caller.
    for (const SweepFinding& finding : figures.faults)
        text += "  fault at allocation " + std::to_string(finding.n) + " (in " + finding.caller + "): " + finding.what +
                (finding.detail.empty() ? "" : ": " + finding.detail) + "\n";
    for (const SweepFinding& finding : figures.foreignFindings)
        text += "  foreign at allocation " + std::to_string(finding.n) + " (in " + finding.caller + "): " +
                finding.what + (finding.detail.empty() ? "" : ": " + finding.detail) + "\n";
    return text;
}

// The 64-bit FNV-1a hash: each byte is xored in before the multiplication, which wraps as unsigned
// arithmetic does. The loop takes unsigned chars, so bytes above 127 are not sign-extended.
uint64_t digestOf(const std::string& bytes)
{
    uint64_t hash = 14695981039346656037ull;
    for (unsigned char c : bytes)
        hash = (hash ^ c) * 1099511628211ull;
    return hash;
}

std::string fileDigest(const std::string& path)
{
    // Tells a missing file from an empty one, which reads "0 bytes" and a hash.
    if (!fileExists(path))
        return "absent";
    std::string bytes = readFile(path);
    char text[64];
    std::snprintf(text, sizeof text, "%zu bytes %016llx", bytes.size(), (unsigned long long)digestOf(bytes));
    return text;
}

}  // namespace vn::test
