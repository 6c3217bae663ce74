#include "kernel_coders.h"

#include <cstring>
#include <dlfcn.h>

namespace vnk {

namespace {

void* openBesideKernel()
{
    Dl_info self;
    if (dladdr(reinterpret_cast<void*>(&kernelCoders), &self) && self.dli_fname) {
        const char* slash = std::strrchr(self.dli_fname, '/');
        char path[4096];
        size_t folder = slash ? size_t(slash - self.dli_fname) + 1 : 0;
        if (slash && folder + sizeof kKernelCodersLibrary <= sizeof path) {
            std::memcpy(path, self.dli_fname, folder);
            std::memcpy(path + folder, kKernelCodersLibrary, sizeof kKernelCodersLibrary);
            if (void* library = dlopen(path, RTLD_NOW | RTLD_LOCAL))
                return library;
        }
    }
    return dlopen(kKernelCodersLibrary, RTLD_NOW | RTLD_LOCAL);
}

const KernelCoders* loadCoders()
{
    void* library = openBesideKernel();
    if (!library)
        return nullptr;
    void* entry = dlsym(library, kKernelCodersEntry);
    if (!entry) {
        dlclose(library);
        return nullptr;
    }
    // POSIX guarantees that a function's address survives this cast.
    return reinterpret_cast<const KernelCoders* (*)()>(entry)();
}

}  // namespace

const KernelCoders* kernelCoders()
{
    static const KernelCoders* const coders = loadCoders();
    return coders;
}

}  // namespace vnk
