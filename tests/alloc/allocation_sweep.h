// The allocation-failure sweep: one scenario (an export call on prepared
// files) run once without a failure, then once for each N with the Nth
// counted allocation failing, each run checked against the first.
#pragma once

#include "fakes/failing_allocator.h"

#include <cstdint>
#include <functional>
#include <set>
#include <string>
#include <vector>

namespace vn::test {

struct SweepScenario {
    std::string name;
    AllocationScope scope = AllocationScope::everything;
    // Unarmed, before every run: puts the input files in place.
    std::function<void()> prepare = [] {};
    // Armed: the call under test; answers the export's result.
    std::function<int32_t()> call;
    // Unarmed, after every run and its answer and files: releases what
    // prepare made.
    std::function<void()> finish = [] {};
    // Unarmed, after a run that answered 1: what the call reported.
    std::function<std::string()> answer = [] { return std::string(); };
    // Unarmed, after every run: what the files hold as their readers see
    // them. A failed run must leave them as prepare made them.
    std::function<std::string()> files = [] { return std::string(); };
    // The results a run may fail with.
    std::set<int32_t> errors = {-1};
    // Further results accepted when the failed call was made by the named
    // library (the dynamic loader refusing to load a codec, say).
    std::vector<std::pair<std::string, int32_t>> errorsWhenFailedIn;
    // Libraries whose own failing allocations may end a run with a crash or
    // with a success that differs (a page drawn without what could not be
    // made, where the library tells nobody): listed, not counted as faults.
    // By the start of their file names.
    std::vector<std::string> foreignLibraries;
    // Libraries that keep blocks of their own past a call (caches, error
    // queues, made again after a failure): blocks they made and still hold
    // are listed, not counted as leaks. Under AddressSanitizer each child
    // still ends with a leak check of the blocks that nothing reaches.
    std::vector<std::string> lastingLibraries;
    // Where the foreign libraries' own allocations fail as well, blocks they
    // strand are theirs to lose (Ghostscript keeps no record of what a
    // failed step had made): a leak found then is listed, not counted. The
    // sweeps of the project's own calls keep the leak check as a verdict.
    bool foreignLeaks = false;
};

// One run that went wrong.
struct SweepFinding {
    uint32_t n;
    std::string what;   // "wrong success", "wrong error -728", "files changed", "leak", "crash (signal 11)"
    std::string caller; // the library whose allocation failed
    std::string detail;
};

struct SweepFigures {
    std::string scenario;
    uint32_t calls = 0;         // counted allocations of the run without a failure
    uint32_t runs = 0;          // runs with a failure
    uint32_t successes = 0;     // correct successes
    uint32_t cleanErrors = 0;
    uint32_t notReached = 0;    // runs that ended before the Nth call
    std::vector<SweepFinding> faults;          // wrong results, changed files, leaks, crashes in our code
    std::vector<SweepFinding> foreignFindings;  // what foreign libraries did with their own failures, blocks they keep
    std::string baselineProblem;               // the run without a failure went wrong
    bool skipped = false;                      // left out by $VN_ALLOCATION_SWEEP_SCENARIO
};

// The Ns of a scenario of calls counted allocations: every one when the
// sweep is full ($VN_ALLOCATION_SWEEP=full) or calls is at most spread,
// else the first ones and then a spread, spread in all. To look at one run:
// $VN_ALLOCATION_SWEEP_ONLY=N, with $VN_ALLOCATION_SWEEP_SCENARIO naming
// part of the scenario (the others are skipped) and $VN_FAIL_BACKTRACE=1
// for the stack of the failing call.
std::vector<uint32_t> sweepPoints(uint32_t calls, uint32_t spread);
bool fullSweep();

// Runs the scenario in child processes (a crash ends one child, the next one
// goes on after it) and answers the figures.
SweepFigures runSweep(const SweepScenario& scenario, uint32_t spread);

// One line of figures and one per finding, for the test's output.
std::string describeFigures(const SweepFigures& figures);

// A 64-bit digest of the bytes (FNV-1a), and a file's length and digest
// ("absent" when there is none): what a run wrote, to compare.
uint64_t digestOf(const std::string& bytes);
std::string fileDigest(const std::string& path);

}  // namespace vn::test
