// Gives back, when the DLL is freed, the thread-local index that its static
// copy of the threads runtime takes at load and never frees.
//
// Each DLL of this project links the C++ runtime, libgcc and winpthread
// statically. At load the DLL's start-up code registers its unwind tables,
// which runs a once-only routine of winpthread, which takes a thread-local
// index (TlsAlloc) for its thread records. Nothing frees that index at
// unload, so every load and free of a DLL cost one of the process's 1088
// indexes: a host that frees and loads the filter again, or the filter
// itself, which loads a codec library for each save, ran out after about a
// thousand, and winpthread then ends the process with abort().
//
// Linked into each DLL: a thread-local callback, which the loader runs
// before the DLL's start-up code, notes the lowest free index, which the
// runtime's TlsAlloc is given next; a static object made after the start-up
// code checks that the runtime did take it (it holds this thread's record),
// and its destructor, which runs at the DLL's detach after everything else
// of the DLL that may use the index, frees it when the DLL is freed.
#include <windows.h>

namespace {

DWORD lowestFreeIndex = TLS_OUT_OF_INDEXES;
DWORD runtimeIndex = TLS_OUT_OF_INDEXES;

void NTAPI noteLowestFreeIndex(PVOID, DWORD reason, PVOID)
{
    if (reason != DLL_PROCESS_ATTACH)
        return;
    DWORD index = TlsAlloc();
    if (index != TLS_OUT_OF_INDEXES)
        TlsFree(index);
    lowestFreeIndex = index;
}

struct RuntimeIndex {
    RuntimeIndex()
    {
        // A fresh index is empty on every thread: a value on this thread
        // means the runtime took it during this DLL's start-up.
        if (lowestFreeIndex != TLS_OUT_OF_INDEXES && TlsGetValue(lowestFreeIndex))
            runtimeIndex = lowestFreeIndex;
    }
    ~RuntimeIndex()
    {
        if (runtimeIndex != TLS_OUT_OF_INDEXES)
            TlsFree(runtimeIndex);
    }
} runtimeIndexHolder;

}  // namespace

// Before the runtime's own callbacks (".CRT$XLF") and the C runtime's
// (".CRT$XLC", ".CRT$XLD").
extern "C" __attribute__((section(".CRT$XLB"), used)) const PIMAGE_TLS_CALLBACK vnNoteLowestFreeIndex =
    noteLowestFreeIndex;
