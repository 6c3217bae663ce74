// The I/O context record: a thread's five I/O functions with their caller
// data and the kernel's settings. The filter keeps one per thread; the
// caller's record that a request's threadValue points to has the same layout,
// and bytes 4 to 59 and byte 388 are shared with the kernel.
#pragma once

#include "vnpdf/abi.h"
#include "vnpdf/kernel_services.h"
#include "vnpdf/records.h"

#include <cstdint>

extern "C" {

typedef int32_t(VN_STDCALL* HotKeyCallback)(uint32_t key, uint32_t modifiers, uint32_t data);

#pragma pack(push, 1)
struct IoContext {
    uint32_t reserved0;
    KernelOpenFunction open;
    KernelReadFunction read;
    KernelWriteFunction write;
    KernelSeekFunction seek;
    KernelCloseFunction close;
    ThreadWord openData;
    ThreadWord readData;
    ThreadWord writeData;
    ThreadWord seekData;
    ThreadWord closeData;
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

}  // extern "C"

// The kernel's settings in a new context. The filter only carries them from
// one bind to the next; their meaning is the kernel's.
constexpr int32_t kDefaultSettingA = 7;
constexpr int32_t kDefaultSettingB = 150;
constexpr int32_t kDefaultSettingC = 150;
constexpr int32_t kDefaultSettingD = 1;
constexpr int32_t kDefaultFurtherSettings[5] = {0x7FFFFFFF, 0, 0, -100, 1};

// The defaults of a new context: the kernel's five file functions with caller
// data 0 and the kernel's settings. The temporary directory and the kernel
// thread state are the creator's to fill.
inline void setIoContextDefaults(IoContext* context)
{
    context->open = kernelOpen;
    context->read = kernelRead;
    context->write = kernelWrite;
    context->seek = kernelSeek;
    context->close = kernelClose;
    context->openData = context->readData = context->writeData = context->seekData = context->closeData = 0;
    context->settingA = kDefaultSettingA;
    context->settingB = kDefaultSettingB;
    context->settingC = kDefaultSettingC;
    context->settingD = kDefaultSettingD;
    for (int i = 0; i < 5; ++i)
        context->furtherSettings[i] = kDefaultFurtherSettings[i];
}

VN_ASSERT_OFFSET(IoContext, open, 4);
VN_ASSERT_OFFSET(IoContext, close, 20);
VN_ASSERT_OFFSET(IoContext, openData, 24);
VN_ASSERT_OFFSET(IoContext, closeData, 40);
VN_ASSERT_OFFSET(IoContext, settingA, 44);
VN_ASSERT_OFFSET(IoContext, settingD, 56);
VN_ASSERT_OFFSET(IoContext, furtherSettings, 60);
VN_ASSERT_OFFSET(IoContext, temporaryDirectory, 80);
VN_ASSERT_OFFSET(IoContext, hotKeyWindow, 356);
VN_ASSERT_OFFSET(IoContext, hotKeyKey, 360);
VN_ASSERT_OFFSET(IoContext, hotKeyModifiers, 364);
VN_ASSERT_OFFSET(IoContext, hotKeyCallback, 368);
VN_ASSERT_OFFSET(IoContext, hotKeyCallbackData, 372);
VN_ASSERT_OFFSET(IoContext, kernelThreadState, 388);
#if defined(__i386__)
static_assert(sizeof(IoContext) == 392, "IoContext is 392 bytes");
#endif
