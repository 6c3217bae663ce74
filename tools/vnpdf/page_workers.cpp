#include "page_workers.h"

#include "private_temp_folder.h"

#include "vnpdf/results.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <string_view>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

// Present in builds with LeakSanitizer only.
extern "C" int __lsan_do_recoverable_leak_check() __attribute__((weak));

namespace vntool {

namespace {

using Clock = std::chrono::steady_clock;

// What a page's process writes to its pipe: a mark as the page enters and
// leaves the interpreter, then its result once.
constexpr char kMarkEnter = 'I';
constexpr char kMarkLeave = 'O';
constexpr char kMarkResult = 'R';

// Exit statuses of a page's process beside 0 (its result is sent).
constexpr int kStatusOrphaned = 3;  // the tool had ended before it began
constexpr int kStatusLeaked = 4;    // LeakSanitizer found memory it did not free

// The write end of the pipe in a page's process; -1 in the tool's.
int resultPipe = -1;

struct Worker {
    pid_t pid = -1;
    int32_t page = 0;
    int pipe = -1;  // read end
    std::string bytes;
    std::string folder;
    Clock::time_point deadline;
};

bool writeAll(int fd, const void* data, size_t size)
{
    const char* at = static_cast<const char*>(data);
    while (size > 0) {
        ssize_t written = write(fd, at, size);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return false;
        at += written;
        size -= size_t(written);
    }
    return true;
}

bool readWord(const std::string& in, size_t* at, uint32_t* word)
{
    if (in.size() - *at < sizeof *word)
        return false;
    std::memcpy(word, in.data() + *at, sizeof *word);
    *at += sizeof *word;
    return true;
}

bool readText(const std::string& in, size_t* at, std::string* text)
{
    uint32_t length = 0;
    if (!readWord(in, at, &length) || in.size() - *at < length)
        return false;
    text->assign(in, *at, length);
    *at += length;
    return true;
}

// Reads what a page's process sent: true when its result is there whole.
// inInterpreter tells whether the last mark was an entry.
bool readReport(const std::string& bytes, PageResult* result, bool* inInterpreter)
{
    *inInterpreter = false;
    size_t at = 0;
    while (at < bytes.size()) {
        char mark = bytes[at++];
        if (mark == kMarkEnter || mark == kMarkLeave) {
            *inInterpreter = mark == kMarkEnter;
            continue;
        }
        uint32_t code = 0;
        if (mark != kMarkResult || !readWord(bytes, &at, &code) || !readText(bytes, &at, &result->step) ||
            !readText(bytes, &at, &result->cause) || at != bytes.size())
            return false;
        result->code = int32_t(code);
        return true;
    }
    return false;
}

// The result down the pipe, in pieces, so that nothing is allocated for it.
void sendResult(int32_t code, std::string_view step, std::string_view cause)
{
    const uint32_t stepLength = uint32_t(step.size());
    const uint32_t causeLength = uint32_t(cause.size());
    writeAll(resultPipe, &kMarkResult, 1);
    writeAll(resultPipe, &code, sizeof code);
    writeAll(resultPipe, &stepLength, sizeof stepLength);
    writeAll(resultPipe, step.data(), step.size());
    writeAll(resultPipe, &causeLength, sizeof causeLength);
    writeAll(resultPipe, cause.data(), cause.size());
}

// The rest of a page's process: the work, its result down the pipe, then
// the end without the tool's exit handlers (they belong to the tool).
[[noreturn]] void runPage(int32_t page, const PageWork& work)
{
    try {
        PageResult result = work.run(page);
        sendResult(result.code, result.step, result.cause);
    } catch (...) {
        // Only memory runs out in the tool's own code.
        sendResult(vn::kErrorNoMemory, "rendering the page", "out of memory");
    }
    // The end of the process frees everything; releasing first only serves
    // a leak check, where one is built in.
    int status = 0;
    if (__lsan_do_recoverable_leak_check) {
        if (work.release)
            work.release();
        if (__lsan_do_recoverable_leak_check() != 0)
            status = kStatusLeaked;
    }
    _exit(status);
}

// Starts the page's process: 0, or the errno value of what failed.
int startWorker(int32_t page, int32_t timeoutSeconds, const PageWork& work, const std::vector<Worker>& live,
                Worker* worker)
{
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0)
        return errno;
    const char* outer = std::getenv("TMPDIR");
    std::string folder = std::string(outer && *outer ? outer : "/tmp") + "/page-" + std::to_string(page) + "-XXXXXX";
    if (!mkdtemp(&folder[0]))
        folder.clear();  // the page's files then go where the tool's go
    std::fflush(nullptr);
    const pid_t tool = getpid();
    sigset_t previous;
    blockFolderSignals(&previous);
    pid_t pid = fork();
    if (pid == 0) {
        disownPrivateTempFolder();
        sigprocmask(SIG_SETMASK, &previous, nullptr);
        // The page goes with the tool, however the tool ends.
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (getppid() != tool)
            _exit(kStatusOrphaned);
        for (const Worker& other : live)
            close(other.pipe);
        close(fds[0]);
        if (!folder.empty())
            setenv("TMPDIR", folder.c_str(), 1);
        resultPipe = fds[1];
        runPage(page, work);
    }
    int error = errno;
    if (pid > 0)
        addFolderWriter(pid);
    sigprocmask(SIG_SETMASK, &previous, nullptr);
    close(fds[1]);
    if (pid < 0) {
        close(fds[0]);
        if (!folder.empty())
            removeFolderTree(folder.c_str());
        return error;
    }
    worker->pid = pid;
    worker->page = page;
    worker->pipe = fds[0];
    worker->folder = folder;
    worker->deadline = timeoutSeconds > 0 ? Clock::now() + std::chrono::seconds(timeoutSeconds) : Clock::time_point::max();
    return 0;
}

// Reaps the ended (or killed) process, removes its folder and tells how it
// ended.
PageOutcome finishWorker(Worker* worker, bool timedOut)
{
    close(worker->pipe);
    int status = 0;
    sigset_t previous;
    blockFolderSignals(&previous);
    while (waitpid(worker->pid, &status, 0) < 0 && errno == EINTR) {
    }
    dropFolderWriter(worker->pid);
    sigprocmask(SIG_SETMASK, &previous, nullptr);
    if (!worker->folder.empty())
        removeFolderTree(worker->folder.c_str());

    PageOutcome outcome;
    outcome.page = worker->page;
    bool whole = readReport(worker->bytes, &outcome.result, &outcome.inInterpreter);
    if (timedOut) {
        outcome.end = PageEnd::kTimedOut;
    } else if (WIFSIGNALED(status)) {
        outcome.end = PageEnd::kSignalled;
        outcome.signal = WTERMSIG(status);
    } else if (WIFEXITED(status) && WEXITSTATUS(status) == 0 && whole) {
        outcome.end = PageEnd::kReported;
    } else {
        outcome.end = PageEnd::kNoResult;
        outcome.exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    if (outcome.end != PageEnd::kReported)
        outcome.result = PageResult();
    return outcome;
}

// Milliseconds poll may wait before the nearest deadline passes; -1 for none.
int pollWait(const std::vector<Worker>& live)
{
    Clock::time_point nearest = Clock::time_point::max();
    for (const Worker& worker : live)
        nearest = std::min(nearest, worker.deadline);
    if (nearest == Clock::time_point::max())
        return -1;
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(nearest - Clock::now()).count() + 1;
    return int(std::clamp<long long>(left, 0, 60 * 60 * 1000));
}

}  // namespace

void runPageWorkers(int32_t first, int32_t last, int32_t jobs, int32_t timeoutSeconds, const PageWork& work)
{
    std::vector<Worker> live;
    std::vector<pollfd> polled;
    int32_t next = first;
    while (next <= last || !live.empty()) {
        while (next <= last && int32_t(live.size()) < jobs) {
            Worker worker;
            int error = startWorker(next, timeoutSeconds, work, live, &worker);
            // Out of processes for now: wait for a running page to end.
            if (error == EAGAIN && !live.empty())
                break;
            if (error != 0) {
                PageOutcome outcome;
                outcome.page = next;
                outcome.error = error;
                work.ended(outcome);
            } else {
                live.push_back(std::move(worker));
            }
            ++next;
        }
        if (live.empty())
            continue;

        polled.assign(live.size(), pollfd{});
        for (size_t i = 0; i < live.size(); ++i)
            polled[i] = {live[i].pipe, POLLIN, 0};
        // An interrupted wait reads nothing and looks at the time limits only.
        int ready = poll(polled.data(), nfds_t(polled.size()), pollWait(live));
        const Clock::time_point now = Clock::now();
        for (size_t i = live.size(); i-- > 0;) {
            Worker& worker = live[i];
            bool ended = false;
            if (ready > 0 && polled[i].revents) {
                char buffer[4096];
                ssize_t count = read(worker.pipe, buffer, sizeof buffer);
                if (count > 0)
                    worker.bytes.append(buffer, size_t(count));
                else if (count == 0 || errno != EINTR)
                    ended = true;
            }
            bool timedOut = !ended && now >= worker.deadline;
            if (timedOut)
                kill(worker.pid, SIGKILL);
            if (ended || timedOut) {
                PageOutcome outcome = finishWorker(&worker, timedOut);
                live.erase(live.begin() + std::ptrdiff_t(i));
                work.ended(outcome);
            }
        }
    }
}

void notePageInInterpreter(bool inside)
{
    if (resultPipe < 0)
        return;
    char mark = inside ? kMarkEnter : kMarkLeave;
    writeAll(resultPipe, &mark, 1);
}

std::string signalDescription(int signal)
{
    const char* name = sigabbrev_np(signal);
    return std::string(strsignal(signal)) + " (" +
           (name ? "SIG" + std::string(name) : "signal " + std::to_string(signal)) + ")";
}

int32_t availableProcessors()
{
    cpu_set_t set;
    if (sched_getaffinity(0, sizeof set, &set) == 0 && CPU_COUNT(&set) > 0)
        return std::min<int32_t>(CPU_COUNT(&set), kMaxPageJobs);
    long online = sysconf(_SC_NPROCESSORS_ONLN);
    return online > 0 ? int32_t(std::min<long>(online, kMaxPageJobs)) : 1;
}

}  // namespace vntool
