#include "platform/system_services.h"

#include "vnpdf/palette.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <fcntl.h>
#include <pthread.h>
#include <sched.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace vn::sys {

void* loadLibrary(const char* fileName)
{
    if (!fileName || !*fileName)
        return nullptr;
    return dlopen(fileName, RTLD_NOW | RTLD_LOCAL);
}

void* loadSiblingLibrary(const char* fileName)
{
    if (!fileName || !*fileName || std::strchr(fileName, '/'))
        return loadLibrary(fileName);
    Dl_info self;
    if (dladdr(reinterpret_cast<void*>(&loadSiblingLibrary), &self) && self.dli_fname) {
        const char* slash = std::strrchr(self.dli_fname, '/');
        char path[4096];
        if (slash && size_t(slash - self.dli_fname) + 1 + std::strlen(fileName) < sizeof path) {
            size_t folder = size_t(slash - self.dli_fname) + 1;
            std::memcpy(path, self.dli_fname, folder);
            std::strcpy(path + folder, fileName);
            if (void* library = dlopen(path, RTLD_NOW | RTLD_LOCAL))
                return library;
        }
    }
    return loadLibrary(fileName);
}

void* findProcedure(void* library, const char* name)
{
    if (!library || !name)
        return nullptr;
    return dlsym(library, name);
}

void freeLibrary(void* library)
{
    if (library)
        dlclose(library);
}

const char kInterpreterLibraryName[] = "libgs.so.10";

uint32_t tempPath(char* buffer, uint32_t size)
{
    const char* folder = std::getenv("TMPDIR");
    if (!folder || !*folder)
        folder = "/tmp/";
    size_t length = std::strlen(folder);
    bool slash = folder[length - 1] == '/';
    size_t total = length + (slash ? 0 : 1);
    if (!buffer || total + 1 > size)
        return 0;
    std::memcpy(buffer, folder, length);
    if (!slash)
        buffer[length] = '/';
    buffer[total] = '\0';
    return uint32_t(total);
}

int32_t createTempFile(const char* folder, const char* prefix, char* name)
{
    char pattern[kMaxPath];
    int written = std::snprintf(pattern, sizeof pattern, "%s%s%sXXXXXX", folder,
                                (*folder && folder[std::strlen(folder) - 1] != '/') ? "/" : "", prefix);
    if (written < 0 || size_t(written) >= sizeof pattern)
        return -1;
    int file = mkostemp(pattern, O_CLOEXEC);
    if (file < 0)
        return -1;
    std::memcpy(name, pattern, size_t(written) + 1);
    return file;
}

uint32_t tempFileName(const char* folder, const char* prefix, uint32_t, char* name)
{
    int32_t file = createTempFile(folder, prefix, name);
    if (file < 0)
        return 0;
    close(file);
    return 1;
}

uint32_t createTempFolder(const char* folder, const char* prefix, char* name)
{
    char pattern[kMaxPath];
    int written = std::snprintf(pattern, sizeof pattern, "%s%s%sXXXXXX", folder,
                                (*folder && folder[std::strlen(folder) - 1] != '/') ? "/" : "", prefix);
    if (written < 0 || size_t(written) >= sizeof pattern || !mkdtemp(pattern))
        return 0;
    std::memcpy(name, pattern, size_t(written) + 1);
    return 1;
}

bool deleteFolder(const char* name)
{
    return name && rmdir(name) == 0;
}

int32_t createFile(const char* name)
{
    return open(name, O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
}

int32_t writeFile(int32_t file, const void* buffer, uint32_t count)
{
    const char* bytes = static_cast<const char*>(buffer);
    uint32_t done = 0;
    while (done < count) {
        ssize_t n = write(file, bytes + done, count - done);
        if (n <= 0)
            break;
        done += uint32_t(n);
    }
    return int32_t(done);
}

void closeFile(int32_t file)
{
    if (file >= 0)
        close(file);
}

bool deleteFile(const char* name)
{
    return name && unlink(name) == 0;
}

void wipeMemory(void* bytes, size_t count)
{
    if (bytes && count)
        explicit_bzero(bytes, count);
}

void* globalAlloc(uint32_t flags, uint32_t size)
{
    return (flags & 0x40) ? std::calloc(1, size ? size : 1) : std::malloc(size ? size : 1);
}

void* globalLock(void* handle) { return handle; }
bool globalUnlock(void* handle) { return handle != nullptr; }
void globalFree(void* handle) { std::free(handle); }

namespace {

thread_local uint32_t cachedThreadId = 0;

// A forked child runs on a new thread id; its one thread asks again.
void forgetThreadId() { cachedThreadId = 0; }
const int forkHandlerSet = pthread_atfork(nullptr, nullptr, forgetThreadId);

}  // namespace

uint32_t currentThreadId()
{
    (void)forkHandlerSet;
    if (cachedThreadId == 0)
        cachedThreadId = uint32_t(syscall(SYS_gettid));
    return cachedThreadId;
}

int32_t interlockedIncrement(volatile int32_t* value)
{
    return __atomic_add_fetch(value, 1, __ATOMIC_SEQ_CST);
}

int32_t interlockedDecrement(volatile int32_t* value)
{
    return __atomic_sub_fetch(value, 1, __ATOMIC_SEQ_CST);
}

int32_t interlockedCompareExchange(volatile int32_t* value, int32_t exchange, int32_t comparand)
{
    __atomic_compare_exchange_n(value, &comparand, exchange, false, __ATOMIC_SEQ_CST, __ATOMIC_SEQ_CST);
    return comparand;
}

int32_t interlockedRead(const volatile int32_t* value) { return __atomic_load_n(value, __ATOMIC_ACQUIRE); }

void interlockedWrite(volatile int32_t* value, int32_t stored) { __atomic_store_n(value, stored, __ATOMIC_RELEASE); }

void pauseProcessor()
{
#if defined(__i386__) || defined(__x86_64__)
    __builtin_ia32_pause();
#endif
}

void yieldProcessor() { sched_yield(); }

namespace {

pthread_key_t threadEndKey;
bool threadEndKeyMade = false;
pthread_mutex_t threadEndMutex = PTHREAD_MUTEX_INITIALIZER;
ThreadEndHandler threadEndHandler = nullptr;

void onThreadEnd(void*)
{
    if (ThreadEndHandler handler = threadEndHandler)
        handler();
}

}  // namespace

void setThreadEndHandler(ThreadEndHandler handler) { threadEndHandler = handler; }

void armThreadEnd()
{
    pthread_mutex_lock(&threadEndMutex);
    if (!threadEndKeyMade)
        threadEndKeyMade = pthread_key_create(&threadEndKey, onThreadEnd) == 0;
    if (threadEndKeyMade && !pthread_getspecific(threadEndKey))
        pthread_setspecific(threadEndKey, reinterpret_cast<void*>(1));
    pthread_mutex_unlock(&threadEndMutex);
}

void disarmThreadEnd()
{
    pthread_mutex_lock(&threadEndMutex);
    threadEndHandler = nullptr;
    if (threadEndKeyMade) {
        pthread_key_delete(threadEndKey);
        threadEndKeyMade = false;
    }
    pthread_mutex_unlock(&threadEndMutex);
}

bool registerWindowClass(const char*, WindowProcedure) { return true; }
void unregisterWindowClass(const char*) {}
void* createPopupWindow(const char*, int32_t, int32_t) { return nullptr; }
bool destroyWindow(void* window) { return window != nullptr; }
bool registerHotKey(void*, int32_t, uint32_t, uint32_t) { return false; }
bool unregisterHotKey(void*, int32_t) { return false; }
intptr_t defaultWindowProcedure(void*, uint32_t, uintptr_t, intptr_t) { return 0; }

void* createPalette(const void* logicalPalette)
{
    const auto* palette = static_cast<const LogicalPalette*>(logicalPalette);
    if (!palette)
        return nullptr;
    size_t size = logicalPaletteSize(palette->entryCount);
    void* copy = std::malloc(size);
    if (copy)
        std::memcpy(copy, palette, size);
    return copy;
}

void deletePalette(void* palette) { std::free(palette); }

void toInterpreterPath(char*) {}

bool fontsFolder(char* buffer, uint32_t size)
{
    static const char* const folders[] = {"/usr/share/fonts", "/usr/local/share/fonts",
                                          "/usr/X11R6/lib/X11/fonts", "/usr/share/ghostscript/fonts"};
    for (const char* folder : folders) {
        struct stat st;
        if (stat(folder, &st) == 0 && S_ISDIR(st.st_mode) && std::strlen(folder) < size) {
            std::strcpy(buffer, folder);
            return true;
        }
    }
    return false;
}

bool postScriptFindsSystemFonts() { return true; }

}  // namespace vn::sys
