// The caller's context record with the kernel's defaults, as a host hands it
// to the filter through a request's threadValue.
#include "vnkernel_host.h"

#include <cstdlib>
#include <cstring>

#ifdef _WIN32
#include <windows.h>
#endif

namespace vnk {

namespace {

constexpr char kFallbackTemporaryDirectory[] = "/tmp/";

#ifdef _WIN32
// The system's temporary folder, ending in a backslash.
void setTemporaryDirectory(char* out, size_t size)
{
    DWORD length = GetTempPathA(DWORD(size), out);
    if (length == 0 || length >= size)
        out[0] = '\0';
}
#else
void setTemporaryDirectory(char* out, size_t size)
{
    const char* base = std::getenv("TMPDIR");
    size_t length = base ? std::strlen(base) : 0;
    bool slash = length > 0 && base[length - 1] == '/';
    if (length == 0 || length + (slash ? 1 : 2) > size) {
        std::memcpy(out, kFallbackTemporaryDirectory, sizeof kFallbackTemporaryDirectory);
        return;
    }
    std::memcpy(out, base, length);
    if (!slash)
        out[length++] = '/';
    out[length] = '\0';
}
#endif

}  // namespace

void initCallerContext(CallerContext* context)
{
    if (!context)
        return;
    std::memset(context, 0, sizeof *context);
    setIoContextDefaults(context);
    setTemporaryDirectory(context->temporaryDirectory, sizeof context->temporaryDirectory);
    context->kernelThreadState = getKernelThreadState();
}

}  // namespace vnk
