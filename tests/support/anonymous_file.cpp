#include "support/anonymous_file.h"

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <windows.h>
#include <bcrypt.h>

#include <string>
#endif

namespace vn::test {

#ifdef _WIN32

// The runtime's tmpfile is no use here: it asks the system for a free name,
// deletes that file and opens the name again without an exclusive create,
// so test programs running at once now and then get no file, or the same
// file, and read each other's bytes. The name here is random and created
// exclusively.
FILE* anonymousFile()
{
    char folder[MAX_PATH];
    DWORD length = GetTempPathA(sizeof folder, folder);
    if (length == 0 || length >= sizeof folder)
        return nullptr;
    static const char digits[] = "0123456789abcdefghijklmnopqrstuvwxyz";
    for (int attempt = 0; attempt < 64; ++attempt) {
        unsigned char bytes[12];
        if (!BCRYPT_SUCCESS(BCryptGenRandom(nullptr, bytes, sizeof bytes, BCRYPT_USE_SYSTEM_PREFERRED_RNG)))
            return nullptr;
        std::string name = std::string(folder) + "vn-anon-";
        for (unsigned char byte : bytes)
            name += digits[byte % 36];
        HANDLE handle = CreateFileA(name.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_DELETE,
                                    nullptr, CREATE_NEW, FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE,
                                    nullptr);
        if (handle == INVALID_HANDLE_VALUE) {
            if (GetLastError() == ERROR_FILE_EXISTS || GetLastError() == ERROR_ALREADY_EXISTS)
                continue;
            return nullptr;
        }
        int descriptor = _open_osfhandle(reinterpret_cast<intptr_t>(handle), _O_RDWR | _O_BINARY);
        if (descriptor < 0) {
            CloseHandle(handle);
            return nullptr;
        }
        FILE* file = _fdopen(descriptor, "w+b");
        if (!file)
            _close(descriptor);
        return file;
    }
    return nullptr;
}

#else

FILE* anonymousFile() { return std::tmpfile(); }

#endif

}  // namespace vn::test
