// A stand-in for the interpreter library with its thirteen entry points (or
// all but gsapi_run_file when built with VN_FAKE_WITHOUT_RUN_FILE), driven by
// a script. Its display callback table follows the interpreter's own header.
// Built with VN_FAKE_FAULTS it starts with the default script, for programs
// that find it by their library path, and the run of a file faults as the
// environment asks: VN_FAKE_FAULT "crash" writes through a null pointer,
// "loop" makes a file in TMPDIR and never returns; VN_FAKE_FAULT_PAGE N
// limits that to the run whose first page is N.
#include "fakes/fake_interpreter.h"

#include <cstddef>

#include <ghostscript/gdevdsp.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>

#define FAKE_EXPORT extern "C" __attribute__((visibility("default")))
// The 32-bit Windows library's entry points use the standard calling
// convention (the filter calls them so); its .def file names them undecorated.
#if defined(_WIN32) && defined(__i386__)
#define FAKE_CALL __attribute__((stdcall))
#else
#define FAKE_CALL
#endif

namespace {

FakeInterpreterScript script;
display_callback_v1_s* callbacks = nullptr;
int instanceObject;
int blankDevice;
int pageDevice;
int strayDevice;
uint8_t* pageImage = nullptr;
bool pageOpen = false;

uint32_t formatFromArguments()
{
    for (int32_t i = 0; i < script.argumentCount; ++i)
        if (!std::strncmp(script.arguments[i], "-dDisplayFormat=", 16))
            return uint32_t(std::strtoul(script.arguments[i] + 16, nullptr, 10));
    return 0;
}

void fillImage(uint8_t* image, int32_t raster, int32_t height)
{
    for (int32_t y = 0; y < height; ++y)
        for (int32_t i = 0; i < raster; ++i)
            image[size_t(y) * size_t(raster) + size_t(i)] = uint8_t(y * 7 + i * 3 + 1);
}

void closePage()
{
    if (!pageOpen)
        return;
    callbacks->display_preclose(script.handleForCallbacks, &pageDevice);
    callbacks->display_close(script.handleForCallbacks, &pageDevice);
    std::free(pageImage);
    pageImage = nullptr;
    script.image = nullptr;
    pageOpen = false;
}

#ifdef VN_FAKE_FAULTS
int32_t firstPageFromArguments()
{
    for (int32_t i = 0; i < script.argumentCount; ++i)
        if (!std::strncmp(script.arguments[i], "-dFirstPage=", 12))
            return int32_t(std::strtol(script.arguments[i] + 12, nullptr, 10));
    return 0;
}

// The crash is the fault asked for, not one for the undefined-behaviour
// checks to stop early.
__attribute__((no_sanitize("undefined"))) void faultAsAsked()
{
    const char* fault = std::getenv("VN_FAKE_FAULT");
    const char* page = std::getenv("VN_FAKE_FAULT_PAGE");
    if (!fault || (page && std::atoi(page) != firstPageFromArguments()))
        return;
    if (!std::strcmp(fault, "crash")) {
        volatile int* nowhere = nullptr;
        *nowhere = 1;
    }
    if (!std::strcmp(fault, "loop")) {
        const char* folder = std::getenv("TMPDIR");
        std::string name = std::string(folder && *folder ? folder : "/tmp") + "/fake-page-XXXXXX";
        int file = mkstemp(&name[0]);
        if (file >= 0)
            close(file);
        for (;;)
#ifdef _WIN32
            sleep(3600);
#else
            pause();
#endif
    }
}
#endif

}  // namespace

#ifdef VN_FAKE_FAULTS
__attribute__((constructor)) void startWithTheDefaultScript() { resetFakeInterpreter(); }
#endif

FAKE_EXPORT FakeInterpreterScript* fakeInterpreterScript() { return &script; }

FAKE_EXPORT void resetFakeInterpreter()
{
    std::memset(&script, 0, sizeof script);
    script.blankDeviceAtInit = 1;
    script.width = 100;
    script.height = 50;
    script.raster = 300;
    script.callPage = 1;
}

FAKE_EXPORT int FAKE_CALL gsapi_revision(void*, int) { return 0; }

FAKE_EXPORT int FAKE_CALL gsapi_new_instance(void** instance, void* callerHandle)
{
    ++script.newInstanceCalls;
    script.slotOnEntry = *instance;
    if (*instance)
        ++script.slotWasSetCount;
    script.callerHandle = callerHandle;
    *instance = &instanceObject;
    return script.newInstanceResult;
}

FAKE_EXPORT void FAKE_CALL gsapi_delete_instance(void*) { ++script.deleteCalls; }

FAKE_EXPORT int FAKE_CALL gsapi_set_stdio(void*, void*, void*, void*)
{
    ++script.setStdioCalls;
    return 0;
}

FAKE_EXPORT int FAKE_CALL gsapi_set_poll(void*, void*) { return 0; }

FAKE_EXPORT int FAKE_CALL gsapi_set_display_callback(void*, display_callback_v1_s* table)
{
    ++script.setDisplayCalls;
    if (script.setDisplayCallbackResult != 0)
        return script.setDisplayCallbackResult;
    callbacks = table;
    script.tableSize = table->size;
    script.versionMajor = table->version_major;
    script.versionMinor = table->version_minor;
    return 0;
}

FAKE_EXPORT int FAKE_CALL gsapi_init_with_args(void*, int argc, char** argv)
{
    if (script.initCalls < kFakeMaxRuns)
        script.initArgumentCounts[script.initCalls] = argc;
    ++script.initCalls;
    script.argumentCount = argc;
    for (int i = 0; i < argc && i < kFakeMaxArguments; ++i)
        std::strncpy(script.arguments[i], argv[i], kFakeArgumentSize - 1);
    if (script.initResult != 0)
        return script.initResult;
    void* handle = script.handleForCallbacks;
    uint32_t format = script.format ? script.format : formatFromArguments();
    if (script.blankDeviceAtInit) {
        static uint8_t blank[64 * 4];
        std::memset(blank, 0xFF, sizeof blank);
        callbacks->display_open(handle, &blankDevice);
        callbacks->display_size(handle, &blankDevice, 8, 8, 32, format, blank);
        callbacks->display_preclose(handle, &blankDevice);
        callbacks->display_close(handle, &blankDevice);
    }
    pageImage = static_cast<uint8_t*>(std::calloc(size_t(script.raster), size_t(script.height)));
    fillImage(pageImage, script.raster, script.height);
    script.image = pageImage;
    callbacks->display_open(handle, &pageDevice);
    callbacks->display_size(handle, &pageDevice, script.width, script.height, script.raster, format, pageImage);
    pageOpen = true;
    return 0;
}

FAKE_EXPORT int FAKE_CALL gsapi_run_string(void*, const char* text, int, int* exitCode)
{
    int32_t index = script.runCalls++;
    if (index < kFakeMaxRuns)
        std::strncpy(script.runTexts[index], text, sizeof script.runTexts[index] - 1);
    *exitCode = 0;
    // Page device set-ups end so; any other text runs the file.
    size_t length = std::strlen(text);
    const char setUp[] = "setpagedevice";
    if (length >= sizeof setUp - 1 && !std::strcmp(text + length - (sizeof setUp - 1), setUp))
        return script.selectionResult;
#ifdef VN_FAKE_FAULTS
    faultAsAsked();
#endif
    const bool paged = script.fileRuns++ >= script.firstPagedRun;
    void* handle = script.handleForCallbacks;
    if (script.strayCallbacks) {
        callbacks->display_size(handle, &strayDevice, 10, 10, 40, 0x30804, pageImage);
        callbacks->display_page(handle, &strayDevice, 1, 0);
        callbacks->display_preclose(handle, &strayDevice);
    }
    if (script.callPage && paged && pageOpen) {
        callbacks->display_page(handle, &pageDevice, 1, 0);
        callbacks->display_page(handle, &pageDevice, 1, 0);  // a second showpage is not delivered
    }
    return script.runResult;
}

#ifndef VN_FAKE_WITHOUT_RUN_FILE
FAKE_EXPORT int FAKE_CALL gsapi_run_file(void*, const char*, int, int*) { return 0; }
#endif
FAKE_EXPORT int FAKE_CALL gsapi_run_string_begin(void*, int, int*) { return 0; }
FAKE_EXPORT int FAKE_CALL gsapi_run_string_continue(void*, const char*, unsigned int, int, int*) { return 0; }
FAKE_EXPORT int FAKE_CALL gsapi_run_string_end(void*, int, int*) { return 0; }

FAKE_EXPORT int FAKE_CALL gsapi_exit(void*)
{
    ++script.exitCalls;
    closePage();
    return 0;
}
