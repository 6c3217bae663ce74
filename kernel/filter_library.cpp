// Filter libraries loaded by file name, their exports resolved by name.
#include "vnkernel_host.h"
#include "vnpdf/results.h"

#include <cstdio>
#include <cstring>
#include <dlfcn.h>

namespace vnk {

namespace {

void setError(FilterLibrary* library, const char* what, const char* detail)
{
    // With a detail the text reads "missing export: fltLoad", without one just the first part.
    // snprintf cuts what does not fit and still ends it with a zero.
    std::snprintf(library->errorText, sizeof library->errorText, "%s%s%s", what, detail ? ": " : "",
                  detail ? detail : "");
}

template <typename Function>
bool resolve(FilterLibrary* library, const char* name, Function* function)
{
    void* address = dlsym(library->handle, name);
    if (!address) {
        setError(library, "missing export", name);
        return false;
    }
    // POSIX guarantees that a function's address survives this cast.
    *function = reinterpret_cast<Function>(address);
    return true;
}

}  // namespace

int32_t loadFilterLibrary(const char* fileName, FilterLibrary* library)
{
    if (!library)
        return vn::kErrorInvalidRequest;
    // Overwrites any handle already in the record without closing it, so a loaded library has to
    // go through unloadFilterLibrary first.
    std::memset(library, 0, sizeof *library);
    if (!fileName || !*fileName) {
        setError(library, "no library name", nullptr);
        return vn::kErrorInvalidRequest;
    }
    // Drops an older pending error, so that the text read after dlopen belongs to this load.
    dlerror();
    library->handle = dlopen(fileName, RTLD_NOW | RTLD_LOCAL);
    if (!library->handle) {
        setError(library, "cannot load library", dlerror());
        return vn::kErrorOpenFailed;
    }
    // The chain stops at the first missing export, so errorText names that one.
    if (!resolve(library, "DllMain", &library->dllMain) || !resolve(library, "fltInfo", &library->fltInfo) ||
        !resolve(library, "fltLoad", &library->fltLoad) || !resolve(library, "fltSave", &library->fltSave) ||
        !resolve(library, "fltDeletePage", &library->fltDeletePage)) {
        // The record is zeroed so that no pointer into the closed library remains; the error text
        // is carried across in a local copy.
        char text[sizeof library->errorText];
        std::memcpy(text, library->errorText, sizeof text);
        dlclose(library->handle);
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
        dlclose(library->handle);
    std::memset(library, 0, sizeof *library);
}

void* findFilterExport(const FilterLibrary* library, const char* name)
{
    if (!library || !library->handle || !name)
        return nullptr;
    // The address is good only while the library stays loaded; a name it does not export gives
    // null.
    return dlsym(library->handle, name);
}

}  // namespace vnk
