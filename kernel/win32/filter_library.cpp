// Filter libraries loaded by file name with LoadLibraryA, their kernel
// entries found by ordinal as the toolkit's kernel finds them: DllMain 1,
// fltInfo 100, fltLoad 101, fltSave 102, fltDeletePage 103.
#include "vnkernel_host.h"
#include "vnpdf/results.h"

#include <cstdio>
#include <cstring>

#include <windows.h>

namespace vnk {

namespace {

void setError(FilterLibrary* library, const char* what, const char* detail)
{
    // The colon is printed only when there is a detail, as in "missing export: fltLoad"; snprintf
    // cuts a longer text to the size of errorText and still terminates it.
    std::snprintf(library->errorText, sizeof library->errorText, "%s%s%s", what, detail ? ": " : "",
                  detail ? detail : "");
}

template <typename Function>
bool resolve(FilterLibrary* library, uint16_t ordinal, const char* name, Function* function)
{
    // MAKEINTRESOURCEA puts the ordinal in the low word of the name pointer, which GetProcAddress
    // then takes as a number; name serves the error text only.
    FARPROC address = GetProcAddress(static_cast<HMODULE>(library->handle), MAKEINTRESOURCEA(ordinal));
    if (!address) {
        setError(library, "missing export", name);
        return false;
    }
    *function = reinterpret_cast<Function>(reinterpret_cast<void*>(address));
    return true;
}

}  // namespace

int32_t loadFilterLibrary(const char* fileName, FilterLibrary* library)
{
    if (!library)
        return vn::kErrorInvalidRequest;
    // Cleared first, so that a failure below leaves a null handle, which unloadFilterLibrary and
    // findFilterExport test for.
    std::memset(library, 0, sizeof *library);
    if (!fileName || !*fileName) {
        setError(library, "no library name", nullptr);
        return vn::kErrorInvalidRequest;
    }
    // Keeps Windows from showing an error box, for instance for a drive without a disk. The mode
    // belongs to the whole process, so the old one is put back right after the load.
    UINT oldMode = SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);
    library->handle = LoadLibraryA(fileName);
    SetErrorMode(oldMode);
    if (!library->handle) {
        char code[32];
        std::snprintf(code, sizeof code, "system error %lu", static_cast<unsigned long>(GetLastError()));
        setError(library, "cannot load library", code);
        return vn::kErrorOpenFailed;
    }
    // The chain stops at the first missing entry, so errorText names that one.
    if (!resolve(library, 1, "DllMain", &library->dllMain) || !resolve(library, 100, "fltInfo", &library->fltInfo) ||
        !resolve(library, 101, "fltLoad", &library->fltLoad) || !resolve(library, 102, "fltSave", &library->fltSave) ||
        !resolve(library, 103, "fltDeletePage", &library->fltDeletePage)) {
        // The message is held aside while the record is cleared; the entries already found point
        // into the library being freed and must not stay.
        char text[sizeof library->errorText];
        std::memcpy(text, library->errorText, sizeof text);
        FreeLibrary(static_cast<HMODULE>(library->handle));
        std::memset(library, 0, sizeof *library);
        std::memcpy(library->errorText, text, sizeof text);
        return vn::kErrorInvalidRequest;
    }
    return 1;
}

void unloadFilterLibrary(FilterLibrary* library)
{
    if (!library)
        return;
    if (library->handle)
        FreeLibrary(static_cast<HMODULE>(library->handle));
    // Drops the entry pointers along with the handle, so a second call finds nothing to free.
    std::memset(library, 0, sizeof *library);
}

void* findFilterExport(const FilterLibrary* library, const char* name)
{
    if (!library || !library->handle || !name)
        return nullptr;
    return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(library->handle), name));
}

}  // namespace vnk
