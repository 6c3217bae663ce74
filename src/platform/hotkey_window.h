// The hidden window through which a thread's context can hold a global hot
// key. Its class is registered with the first IoContext and unregistered
// with the last.
#pragma once

#include "platform/io_context.h"

namespace vn {

extern const char kHotKeyWindowClass[];
constexpr int32_t kHotKeyId = 555;

bool registerHotKeyWindowClass();
void unregisterHotKeyWindowClass();

// Disarms any existing window, stores the values and creates the window:
// 1, or -313 when it cannot be made. key and callback must be non-zero.
int32_t armHotKey(IoContext* context, uint32_t key, uint32_t modifiers, HotKeyCallback callback,
                  uint32_t data);
// 1, or -312 when there is no live window or its hot key cannot be released.
int32_t disarmHotKey(IoContext* context);

}  // namespace vn
