// The script and log of the fake interpreter library that the binding tests
// load in place of Ghostscript: what its calls answer, which display
// callbacks it makes, and what it was given.
#pragma once

#include <cstdint>

extern "C" {

constexpr int32_t kFakeMaxArguments = 40;
constexpr int32_t kFakeArgumentSize = 800;
constexpr int32_t kFakeMaxRuns = 4;

struct FakeInterpreterScript {
    // Answers.
    int32_t newInstanceResult;
    int32_t initResult;
    int32_t runResult;          // of the run_string that runs the file
    int32_t selectionResult;    // of any other run_string (the page selection)
    int32_t setDisplayCallbackResult;
    // Display callbacks: during init, a blank device is opened, sized,
    // pre-closed and closed before the page's device is opened and sized.
    int32_t blankDeviceAtInit;
    int32_t width, height, raster;
    uint32_t format;            // 0: the -dDisplayFormat argument's
    int32_t callPage;           // the run calls page before exit's preclose
    int32_t firstPagedRun;      // runs of the file before this one (counted from 0) call no page
    int32_t strayCallbacks;     // size and page calls with a device key nobody opened
    void* handleForCallbacks;   // first argument of every callback

    // Log.
    int32_t newInstanceCalls, setStdioCalls, setDisplayCalls, initCalls, runCalls, exitCalls, deleteCalls;
    void* slotOnEntry;          // *instance as new_instance found it, last call
    int32_t slotWasSetCount;    // new_instance calls that found a non-null slot
    void* callerHandle;
    int32_t tableSize, versionMajor, versionMinor;
    int32_t argumentCount;
    char arguments[kFakeMaxArguments][kFakeArgumentSize];
    int32_t runTextCount;
    char runTexts[kFakeMaxRuns][1024];
    int32_t fileRuns;           // run_string calls that ran the file (all but page device set-ups)
    int32_t initArgumentCounts[kFakeMaxRuns];  // of each init_with_args call
    const uint8_t* image;       // the page device's raster, its first row the bottom one when the format says so
};

// The library's one script; the test fills it in before a render.
__attribute__((visibility("default"))) FakeInterpreterScript* fakeInterpreterScript();
// Clears the log and sets the default script: all calls answer 0, a
// 100 x 50 page with the arguments' format, page call on, a blank device at
// init.
__attribute__((visibility("default"))) void resetFakeInterpreter();

typedef FakeInterpreterScript* (*FakeScriptFunction)();
typedef void (*FakeResetFunction)();

}
