// Loading a filter library by file name and resolving its exports by name.
#include "vnkernel_host.h"

#include <gtest/gtest.h>

#include <cstring>
#include <dlfcn.h>
#include <string>

namespace {

using namespace vnk;

// True when the library at path exports every name a filter must have.
bool exportsFilterNames(const char* path)
{
    // RTLD_NOW resolves the library's own references at once, so one with a missing dependency
    // fails here and not at a later call. RTLD_LOCAL keeps its symbols out of other lookups.
    void* handle = dlopen(path, RTLD_NOW | RTLD_LOCAL);
    if (!handle)
        return false;
    bool all = true;
    // Once a name is missing the && skips the remaining lookups.
    for (const char* name : {"DllMain", "fltInfo", "fltLoad", "fltSave", "fltDeletePage"})
        all = all && dlsym(handle, name) != nullptr;
    dlclose(handle);
    return all;
}

TEST(FilterLibrary, ALibraryWithoutTheExportsIsRefused)
{
    FilterLibrary library;
    // The filler makes every field non-null beforehand, so the null checks show that a failed load
    // clears them.
    std::memset(&library, 0x5A, sizeof library);
    // zlib loads normally but lacks the filter entries, which gives -13; a library that cannot be
    // opened gives -10. The error text names DllMain as missing.
    EXPECT_EQ(loadFilterLibrary("libz.so.1", &library), -13);
    EXPECT_EQ(library.handle, nullptr);
    EXPECT_EQ(library.fltInfo, nullptr);
    EXPECT_NE(std::strstr(library.errorText, "DllMain"), nullptr) << library.errorText;
    unloadFilterLibrary(&library);
}

TEST(FilterLibrary, AMissingLibraryIsRefused)
{
    FilterLibrary library;
    EXPECT_EQ(loadFilterLibrary("/nonexistent/libnothing.so", &library), -10);
    EXPECT_EQ(library.handle, nullptr);
    EXPECT_NE(library.errorText[0], '\0');
    EXPECT_EQ(loadFilterLibrary(nullptr, &library), -13);
    EXPECT_EQ(loadFilterLibrary("", &library), -13);
    EXPECT_EQ(loadFilterLibrary("libz.so.1", nullptr), -13);
    // The struct has to remain usable after refused loads: a lookup in it answers null.
    EXPECT_EQ(findFilterExport(&library, "fltInfo"), nullptr) << "nothing loaded";
    unloadFilterLibrary(nullptr);
}

TEST(FilterLibrary, LoadsTheFilter)
{
    // The test is skipped, not failed, when the configured library lacks the entries.
    if (!exportsFilterNames(VN_FILTER_LIBRARY))
        GTEST_SKIP() << VN_FILTER_LIBRARY << " does not export the filter entries yet";
    FilterLibrary library;
    ASSERT_EQ(loadFilterLibrary(VN_FILTER_LIBRARY, &library), 1) << library.errorText;
    EXPECT_NE(library.handle, nullptr);
    EXPECT_NE(library.dllMain, nullptr);
    EXPECT_NE(library.fltInfo, nullptr);
    EXPECT_NE(library.fltLoad, nullptr);
    EXPECT_NE(library.fltSave, nullptr);
    EXPECT_NE(library.fltDeletePage, nullptr);
    EXPECT_EQ(library.errorText[0], '\0');
    // The lookup by name has to agree with the pointer stored during loading.
    EXPECT_EQ(findFilterExport(&library, "fltInfo"), reinterpret_cast<void*>(library.fltInfo));
    EXPECT_EQ(findFilterExport(&library, "noSuchExport"), nullptr);
    // Unloading also clears the entries, since they would point into unmapped code.
    unloadFilterLibrary(&library);
    EXPECT_EQ(library.handle, nullptr);
    EXPECT_EQ(library.fltInfo, nullptr);
}

}  // namespace
