/*
 * Holds a global hot key for a context through a window that receives its messages. Arming stores
 * the values in the context and creates the window, whose creation message registers the key; a
 * press then reaches the stored callback. The window procedure is not handed the context, so two
 * thread-local pointers carry it: one during creation, one for later messages. The window class
 * must be registered before arming.
 */
#include "platform/hotkey_window.h"

#include "platform/system_services.h"
#include "vnpdf/results.h"

namespace vn {

const char kHotKeyWindowClass[] = "VenaGlobalHotKeyClass";

namespace {

// The context whose window is being created; the window procedure takes its
// values from it on the creation message.
thread_local IoContext* creatingContext = nullptr;
thread_local IoContext* windowContext = nullptr;

intptr_t hotKeyWindowProcedure(void* window, uint32_t message, uintptr_t wParam, intptr_t lParam)
{
    if (message == sys::kMessageCreate) {
        IoContext* context = creatingContext;
        // Answering -1 here makes the window's creation fail, so armHotKey sees a null window and
        // reports kErrorHotKeyCreate.
        if (context && context->hotKeyKey > 0 &&
            !sys::registerHotKey(window, kHotKeyId, context->hotKeyModifiers, context->hotKeyKey))
            return -1;
        windowContext = context;
        return 0;
    }
    if (message == sys::kMessageHotKey && wParam == uintptr_t(kHotKeyId)) {
        IoContext* context = windowContext;
        // A callback that answers anything but kSuccess ends the hot key.
        if (context && context->hotKeyCallback &&
            context->hotKeyCallback(context->hotKeyKey, context->hotKeyModifiers, context->hotKeyCallbackData) !=
                kSuccess) {
            sys::destroyWindow(window);
            context->hotKeyWindow = nullptr;
        }
        return 0;
    }
    return sys::defaultWindowProcedure(window, message, wParam, lParam);
}

}  // namespace

bool registerHotKeyWindowClass()
{
    return sys::registerWindowClass(kHotKeyWindowClass, hotKeyWindowProcedure);
}

void unregisterHotKeyWindowClass() { sys::unregisterWindowClass(kHotKeyWindowClass); }

int32_t armHotKey(IoContext* context, uint32_t key, uint32_t modifiers, HotKeyCallback callback,
                  uint32_t data)
{
    if (!context || !key || !callback)
        return kErrorHotKeyCreate;
    // The old window goes first, since overwriting hotKeyWindow would lose the handle needed to
    // release its key.
    if (context->hotKeyWindow)
        disarmHotKey(context);
    context->hotKeyKey = key;
    context->hotKeyModifiers = modifiers;
    context->hotKeyCallback = callback;
    context->hotKeyCallbackData = data;
    // The creation message arrives before createPopupWindow returns, so the pointer must be set by
    // now.
    creatingContext = context;
    context->hotKeyWindow = sys::createPopupWindow(kHotKeyWindowClass, 20, 20);
    creatingContext = nullptr;
    return context->hotKeyWindow ? kSuccess : kErrorHotKeyCreate;
}

int32_t disarmHotKey(IoContext* context)
{
    if (!context || !context->hotKeyWindow)
        return kErrorHotKeyDisarm;
    // A failed release does not keep the window alive; it changes the answer alone.
    bool released = sys::unregisterHotKey(context->hotKeyWindow, kHotKeyId);
    sys::destroyWindow(context->hotKeyWindow);
    context->hotKeyWindow = nullptr;
    if (windowContext == context)
        windowContext = nullptr;
    return released ? kSuccess : kErrorHotKeyDisarm;
}

}  // namespace vn
