// getResourceDirectory: answers the interpreter resource directory a host
// configured; none by default, so the interpreter uses its built-in files.
#include "vnkernel_host.h"

#include <cstring>
#include <pthread.h>

namespace vnk {

namespace {

constexpr size_t kDirectorySize = 1024;

pthread_mutex_t directoryLock = PTHREAD_MUTEX_INITIALIZER;
char directory[kDirectorySize];

}  // namespace

void setResourceDirectory(const char* value)
{
    pthread_mutex_lock(&directoryLock);
    directory[0] = '\0';
    if (value) {
        size_t length = std::strlen(value);
        if (length < kDirectorySize)
            std::memcpy(directory, value, length + 1);
    }
    pthread_mutex_unlock(&directoryLock);
}

int32_t VN_STDCALL getResourceDirectory(char* buffer, int32_t bufferSize)
{
    if (!buffer || bufferSize < 1)
        return 0;
    int32_t result = 0;
    pthread_mutex_lock(&directoryLock);
    size_t length = std::strlen(directory);
    if (length > 0 && length < size_t(bufferSize)) {
        std::memcpy(buffer, directory, length + 1);
        result = 1;
    }
    pthread_mutex_unlock(&directoryLock);
    return result;
}

}  // namespace vnk
