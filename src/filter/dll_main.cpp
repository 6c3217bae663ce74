// The library entry point, wired to library load and unload and to the end
// of every thread that used the filter.
#include "interp/interpreter_binding.h"
#include "pdf/current_xref.h"
#include "platform/system_services.h"
#include "platform/thread_registry.h"
#include "vnpdf/filter.h"

namespace {

volatile int32_t attachCount = 0;

#if !defined(VN_LOADER_CALLS_DLLMAIN)
// Where no loader calls DllMain (an ELF library, or the filter's objects
// linked into a program), load, unload and each thread's end call it.
void onThreadEnd() { DllMain(nullptr, kThreadDetach, nullptr); }

__attribute__((constructor)) void onLibraryLoad() { DllMain(nullptr, kProcessAttach, nullptr); }
__attribute__((destructor)) void onLibraryUnload() { DllMain(nullptr, kProcessDetach, nullptr); }
#endif

}  // namespace

extern "C" int32_t VN_STDCALL DllMain(void*, uint32_t reason, void*)
{
    switch (reason) {
    case kProcessAttach:
        if (vn::sys::interlockedIncrement(&attachCount) == 1) {
            // What a thread's end does with the state each layer keeps in
            // the thread's record.
            vn::registerInterpreterThreadSlot();
            vn::registerXrefThreadSlot();
#if !defined(VN_LOADER_CALLS_DLLMAIN)
            vn::sys::setThreadEndHandler(onThreadEnd);
#endif
        }
        break;
    case kProcessDetach:
        if (vn::sys::interlockedDecrement(&attachCount) == 0) {
            vn::sys::disarmThreadEnd();
            vn::detachAllThreadValues();
        }
        break;
    case kThreadDetach:
        vn::detachThreadValues();
        break;
    default:
        break;
    }
    return 1;
}
