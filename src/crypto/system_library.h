// A library of the system whose functions are resolved by name, loaded by
// its file name when the first caller needs it and then kept for the life
// of the process (the crypto libraries register exit handlers that must
// find their code still there).
#pragma once

#include "platform/system_services.h"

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

}  // namespace vn
