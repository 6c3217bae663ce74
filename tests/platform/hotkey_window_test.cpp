// The hot-key window of a thread's context: there is no window system here,
// so arming fails with -313 and disarming without a window with -312.
#include "platform/hotkey_window.h"
#include "platform/io_context.h"
#include "vnpdf/filter.h"
#include "vnpdf/results.h"

#include <gtest/gtest.h>

#include <thread>

namespace {

int32_t VN_STDCALL keepWindow(uint32_t, uint32_t, uint32_t) { return 1; }

TEST(HotKeyWindow, ArmingFailsAndLeavesNoWindow)
{
    std::thread([] {
        vn::IoContext* context = vn::ioContext();
        ASSERT_NE(context, nullptr);
        EXPECT_EQ(vn::disarmHotKey(context), vn::kErrorHotKeyDisarm);
        EXPECT_EQ(vn::armHotKey(context, 0x41, 2, keepWindow, 9), vn::kErrorHotKeyCreate);
        EXPECT_EQ(context->hotKeyWindow, nullptr);
        EXPECT_EQ(context->hotKeyKey, 0x41u) << "the values are stored before the window is made";
        EXPECT_EQ(vn::armHotKey(context, 0, 2, keepWindow, 9), vn::kErrorHotKeyCreate) << "a key is required";
        EXPECT_EQ(vn::armHotKey(context, 0x41, 2, nullptr, 9), vn::kErrorHotKeyCreate) << "a callback is required";
        EXPECT_EQ(vn::disarmHotKey(context), vn::kErrorHotKeyDisarm);
        EXPECT_EQ(vn::disarmHotKey(nullptr), vn::kErrorHotKeyDisarm);
    }).join();
}

}  // namespace
