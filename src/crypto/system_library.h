// A library of the system whose functions are resolved by name, loaded by
// its file name when the first caller needs it and then kept for the life
// of the process (the crypto libraries register exit handlers that must
// find their code still there).
#pragma once

#include "platform/spin_lock.h"
#include "platform/system_services.h"

#include <atomic>

namespace vn {

class SystemLibrary {
public:
    explicit SystemLibrary(const char* fileName) : library_(sys::loadLibrary(fileName)) {}
    ~SystemLibrary() { sys::freeLibrary(library_); }
    SystemLibrary(const SystemLibrary&) = delete;
    SystemLibrary& operator=(const SystemLibrary&) = delete;

    // Sets function to the library's procedure of that name; false when
    // the library or the procedure is missing.
    template <typename Function>
    bool resolve(const char* name, Function& function)
    {
        void* address = sys::findProcedure(library_, name);
        // POSIX guarantees that a function's address survives this cast.
        function = reinterpret_cast<Function>(address);
        return address != nullptr;
    }

    // Keeps the library loaded after this holder goes; false when it was
    // never loaded.
    bool keep()
    {
        bool loaded = library_ != nullptr;
        library_ = nullptr;
        return loaded;
    }

private:
    void* library_;
};

// What load() answers, from the first call whose load succeeds; a load that
// fails (the library missing, or memory short while it was being mapped) is
// tried again by the next caller rather than kept.
template <typename T>
T* loadOnce(std::atomic<T*>& slot, SpinLock& lock, T* (*load)())
{
    T* loaded = slot.load(std::memory_order_acquire);
    if (loaded)
        return loaded;
    SpinGuard guard(lock);
    loaded = slot.load(std::memory_order_relaxed);
    if (!loaded) {
        loaded = load();
        slot.store(loaded, std::memory_order_release);
    }
    return loaded;
}

}  // namespace vn
