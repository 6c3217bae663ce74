#include "kernel_coders.h"

#include <atomic>
#include <cstring>
#include <dlfcn.h>
#include <mutex>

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

// A load that fails (memory short while the library was being mapped, say)
// is tried again by the next caller rather than kept.
const KernelCoders* kernelCoders()
{
    static std::atomic<const KernelCoders*> loaded{nullptr};
    static std::mutex lock;
    const KernelCoders* coders = loaded.load(std::memory_order_acquire);
    if (coders)
        return coders;
    std::lock_guard<std::mutex> guard(lock);
    coders = loaded.load(std::memory_order_relaxed);
    if (!coders) {
        coders = loadCoders();
        loaded.store(coders, std::memory_order_release);
    }
    return coders;
}

}  // namespace vnk
