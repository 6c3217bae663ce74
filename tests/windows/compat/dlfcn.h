// Libraries loaded by the tests, through the system's loader.
#pragma once
#include <windows.h>
#define RTLD_NOW 0
#define RTLD_LAZY 0
#define RTLD_LOCAL 0
#define RTLD_GLOBAL 0
#define RTLD_NOLOAD 0x1000
static inline void* dlopen(const char* name, int flags)
{
    // Only RTLD_NOLOAD is nonzero, so it alone changes the path. GetModuleHandleA adds no
    // reference, so a handle from this branch must not be passed to dlclose.
    if (flags & RTLD_NOLOAD)
        return (void*)GetModuleHandleA(name);
    return (void*)LoadLibraryA(name);
}
static inline void* dlsym(void* library, const char* name) { return (void*)GetProcAddress((HMODULE)library, name); }
// FreeLibrary answers nonzero on success, the reverse of dlclose.
static inline int dlclose(void* library) { return FreeLibrary((HMODULE)library) ? 0 : -1; }
static inline const char* dlerror(void) { return "the library cannot be loaded"; }
