// The thread's interpreter binding: 128 zero-filled bytes, word 0 of the
// thread's ThreadRecord.
#pragma once

#include "vnpdf/records.h"

#include <cstdint>

constexpr int32_t kInterpreterEntryPointCount = 13;

struct DisplayCallbacks;

// The calling convention of the interpreter's entry points and of its
// standard-stream and poll callbacks: the C convention of its programmatic
// interface, except in the 32-bit Windows library, whose entry points and
// those callbacks use the standard convention. The display device's
// callbacks use the C convention everywhere.
#if defined(_WIN32) && defined(__i386__)
#define VN_INTERP_CALL __attribute__((stdcall))
#else
#define VN_INTERP_CALL
#endif

// The interpreter's published entry points, in the order they are looked up.
typedef int32_t (VN_INTERP_CALL *InterpreterStdinFunction)(void* callerHandle, char* buffer, int32_t length);
typedef int32_t (VN_INTERP_CALL *InterpreterOutputFunction)(void* callerHandle, const char* text, int32_t length);
typedef int32_t (VN_INTERP_CALL *InterpreterPollFunction)(void* callerHandle);

struct InterpreterEntryPoints {
    int32_t (VN_INTERP_CALL *revision)(void* revision, int32_t length);
    int32_t (VN_INTERP_CALL *newInstance)(void** instance, void* callerHandle);
    void (VN_INTERP_CALL *deleteInstance)(void* instance);
    int32_t (VN_INTERP_CALL *setStdio)(void* instance, InterpreterStdinFunction in, InterpreterOutputFunction out,
                                       InterpreterOutputFunction err);
    int32_t (VN_INTERP_CALL *setPoll)(void* instance, InterpreterPollFunction poll);
    int32_t (VN_INTERP_CALL *setDisplayCallback)(void* instance, DisplayCallbacks* callbacks);
    int32_t (VN_INTERP_CALL *initWithArgs)(void* instance, int32_t argc, char** argv);
    int32_t (VN_INTERP_CALL *runString)(void* instance, const char* text, int32_t userErrors, int32_t* exitCode);
    int32_t (VN_INTERP_CALL *runFile)(void* instance, const char* fileName, int32_t userErrors, int32_t* exitCode);
    int32_t (VN_INTERP_CALL *runStringBegin)(void* instance, int32_t userErrors, int32_t* exitCode);
    int32_t (VN_INTERP_CALL *runStringContinue)(void* instance, const char* text, uint32_t length,
                                                int32_t userErrors, int32_t* exitCode);
    int32_t (VN_INTERP_CALL *runStringEnd)(void* instance, int32_t userErrors, int32_t* exitCode);
    int32_t (VN_INTERP_CALL *exit)(void* instance);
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
