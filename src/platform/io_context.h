// The thread's I/O context: the five I/O functions every file access of an
// export call goes through, with their caller data. The caller's record that
// a request's threadValue points to has the same layout; bytes 4 to 59 and
// byte 388 are shared with the kernel.
#pragma once

#include "vnpdf/abi.h"
#include "vnpdf/records.h"

#include <cstdint>

namespace vn {

typedef int32_t(VN_STDCALL* HotKeyCallback)(uint32_t key, uint32_t modifiers, uint32_t data);

#pragma pack(push, 1)
struct IoContext {
    uint32_t reserved0;
    KernelOpenFunction open;
    KernelReadFunction read;
    KernelWriteFunction write;
    KernelSeekFunction seek;
    KernelCloseFunction close;
    uint32_t openData;
    uint32_t readData;
    uint32_t writeData;
    uint32_t seekData;
    uint32_t closeData;
    int32_t settingA;
    int32_t settingB;
    int32_t settingC;
    int32_t settingD;
    int32_t furtherSettings[5];
    char temporaryDirectory[260];
    uint8_t reserved340[16];
    void* hotKeyWindow;
    uint32_t hotKeyKey;
    uint32_t hotKeyModifiers;
    HotKeyCallback hotKeyCallback;
    uint32_t hotKeyCallbackData;
    uint8_t reserved376[12];
    uint32_t kernelThreadState;
};
#pragma pack(pop)

// The calling thread's context, made on first use; null when it cannot be made.
IoContext* ioContext();
// Copies the caller's functions, caller data and settings A to D into the
// thread's context and hands the caller's kernel thread state to the kernel.
// A null record leaves the thread's functions as they are.
void bindThreadContext(const void* callerRecord);

// Live IoContext count, for tests.
int32_t ioContextCount();

}  // namespace vn

VN_ASSERT_OFFSET(vn::IoContext, open, 4);
VN_ASSERT_OFFSET(vn::IoContext, close, 20);
VN_ASSERT_OFFSET(vn::IoContext, openData, 24);
VN_ASSERT_OFFSET(vn::IoContext, closeData, 40);
VN_ASSERT_OFFSET(vn::IoContext, settingA, 44);
VN_ASSERT_OFFSET(vn::IoContext, settingD, 56);
VN_ASSERT_OFFSET(vn::IoContext, furtherSettings, 60);
VN_ASSERT_OFFSET(vn::IoContext, temporaryDirectory, 80);
VN_ASSERT_OFFSET(vn::IoContext, hotKeyWindow, 356);
VN_ASSERT_OFFSET(vn::IoContext, hotKeyKey, 360);
VN_ASSERT_OFFSET(vn::IoContext, hotKeyModifiers, 364);
VN_ASSERT_OFFSET(vn::IoContext, hotKeyCallback, 368);
VN_ASSERT_OFFSET(vn::IoContext, hotKeyCallbackData, 372);
VN_ASSERT_OFFSET(vn::IoContext, kernelThreadState, 388);
#if defined(__i386__)
static_assert(sizeof(vn::IoContext) == 392, "IoContext is 392 bytes");
#endif
