// The thread's interpreter binding: 128 zero-filled bytes, word 0 of the
// thread's ThreadRecord.
#pragma once

#include "vnpdf/records.h"

#include <cstdint>

constexpr int32_t kInterpreterEntryPointCount = 13;

struct DisplayCallbacks;

// The interpreter's published entry points, in the order they are looked up.
// All use the C calling convention of the interpreter's programmatic interface.
typedef int32_t (*InterpreterStdinFunction)(void* callerHandle, char* buffer, int32_t length);
typedef int32_t (*InterpreterOutputFunction)(void* callerHandle, const char* text, int32_t length);
typedef int32_t (*InterpreterPollFunction)(void* callerHandle);

struct InterpreterEntryPoints {
    int32_t (*revision)(void* revision, int32_t length);
    int32_t (*newInstance)(void** instance, void* callerHandle);
    void (*deleteInstance)(void* instance);
    int32_t (*setStdio)(void* instance, InterpreterStdinFunction in, InterpreterOutputFunction out,
                        InterpreterOutputFunction err);
    int32_t (*setPoll)(void* instance, InterpreterPollFunction poll);
    int32_t (*setDisplayCallback)(void* instance, DisplayCallbacks* callbacks);
    int32_t (*initWithArgs)(void* instance, int32_t argc, char** argv);
    int32_t (*runString)(void* instance, const char* text, int32_t userErrors, int32_t* exitCode);
    int32_t (*runFile)(void* instance, const char* fileName, int32_t userErrors, int32_t* exitCode);
    int32_t (*runStringBegin)(void* instance, int32_t userErrors, int32_t* exitCode);
    int32_t (*runStringContinue)(void* instance, const char* text, uint32_t length, int32_t userErrors,
                                 int32_t* exitCode);
    int32_t (*runStringEnd)(void* instance, int32_t userErrors, int32_t* exitCode);
    int32_t (*exit)(void* instance);
};
static_assert(sizeof(void*) != 4 || sizeof(InterpreterEntryPoints) == 4 * kInterpreterEntryPointCount,
              "thirteen entry points, one word each");

namespace vn {

struct InterpreterBlock {
    InterpreterEntryPoints entry;   // all null while the library is not loaded
    LoadRequest* request;           // the render in progress
    int32_t deliveryWidth;
    int32_t deliveryRows;
    int32_t deliveryBitCount;
    int32_t status;                 // result of the last page delivery
    int32_t xOffset;
    int32_t yOffset;
    void* library;                  // the loaded interpreter library, or null
    uint32_t live;                  // 1 while an instance exists
    uint32_t delivered;             // 1 once the current page has been delivered
    void* instance;
    // 1 from the end of the instance's start until it has ended: the page
    // callbacks deliver only then, so the blank device that the interpreter
    // opens and closes during its start-up never reaches the kernel.
    uint32_t deliveryArmed;
    // Pages the page callback delivered during the current run; 0 after a run
    // that reached the kernel, if at all, only with the device's contents at
    // its close.
    uint32_t pagesDelivered;
    // 0, or the native 4- or 8-bit palette format the kernel's bitmap has
    // while the interpreter renders the page in 24-bit colour: the display
    // device then reduces each row to that palette.
    uint32_t paletteFormat;
};

// 128 bytes where pointers are 32 bits: thirty-two words.
constexpr uint32_t kInterpreterBlockWords = 32;
static_assert(sizeof(InterpreterBlock) <= kInterpreterBlockWords * sizeof(void*), "InterpreterBlock fits its 32 words");

}  // namespace vn
