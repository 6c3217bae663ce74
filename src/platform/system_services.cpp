/*
 * Implements the system layer with POSIX and Linux calls: libraries, temporary files, random
 * bytes, atomics, thread ends, paths and font folders. The window and hot key entries have no
 * counterpart here and answer fixed values. Most functions stand alone; the private temporary file
 * is made in steps by the helpers above it and must be removed by its own delete function, since
 * it brings a folder with it. Thread-end notification shares one key, flag and handler, set by
 * setThreadEndHandler, used through armThreadEnd and ended by disarmThreadEnd.
 */
#include "platform/system_services.h"
#include "platform/system_random.h"

#include "platform/heap.h"
#include "vnpdf/palette.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <fcntl.h>
#include <pthread.h>
#include <sched.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace vn::sys {

void* loadLibrary(const char* fileName)
{
    // dlopen takes a null name to mean the main program and would answer a handle for it.
    if (!fileName || !*fileName)
        return nullptr;
    // RTLD_NOW resolves the library's functions at once, so a missing one fails the load here and
    // not a later call. RTLD_LOCAL keeps its symbols from serving libraries loaded afterwards.
    return dlopen(fileName, RTLD_NOW | RTLD_LOCAL);
}

void* loadSiblingLibrary(const char* fileName)
{
    // A name with a slash already says where the file lies. Null and empty names are refused by
    // loadLibrary.
    if (!fileName || !*fileName || std::strchr(fileName, '/'))
        return loadLibrary(fileName);
    Dl_info self;
    // The address of this very function leads dladdr to the file that holds this code, wherever it
    // was loaded from.
    if (dladdr(reinterpret_cast<void*>(&loadSiblingLibrary), &self) && self.dli_fname) {
        const char* slash = std::strrchr(self.dli_fname, '/');
        char path[4096];
        if (slash && size_t(slash - self.dli_fname) + 1 + std::strlen(fileName) < sizeof path) {
            // The slash is counted in: for "/opt/a/lib.so" it stands at index 6, folder is 7, and
            // fileName is appended right after "/opt/a/".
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

uint32_t tempPath(char* buffer, uint32_t size)
{
    const char* folder = std::getenv("TMPDIR");
    if (!folder || !*folder)
        folder = "/tmp/";
    size_t length = std::strlen(folder);
    // The folder has at least one character here, since an empty one was replaced above, so length
    // - 1 is a valid index.
    bool slash = folder[length - 1] == '/';
    size_t total = length + (slash ? 0 : 1);
    // The extra 1 is the terminator: "/var/tmp" has 8 characters, total is 9 with the added slash,
    // and size must be 10 or more.
    if (!buffer || total + 1 > size)
        return 0;
    std::memcpy(buffer, folder, length);
    if (!slash)
        buffer[length] = '/';
    buffer[total] = '\0';
    return uint32_t(total);
}

namespace {

// The pattern folder + prefix + "XXXXXX" in buffer; its length, or 0 when it
// does not fit.
size_t tempPattern(const char* folder, const char* prefix, char* buffer, size_t size)
{
    int written = std::snprintf(buffer, size, "%s%s%sXXXXXX", folder,
                                (*folder && folder[std::strlen(folder) - 1] != '/') ? "/" : "", prefix);
    // snprintf answers the length it wanted to write. A value of size or more means the text was
    // cut, and the six X that mkdtemp and mkostemp need at the end would be damaged.
    return written < 0 || size_t(written) >= size ? 0 : size_t(written);
}

constexpr size_t kRandomBytes = 6;

// prefix and random hexadecimal digits: the name of a file in a private
// folder, secret to others, who cannot list the folder. One who renamed the
// folder away and put another in its place would have to guess it.
bool randomLeafName(const char* prefix, char* leaf, size_t size)
{
    uint8_t bytes[kRandomBytes];
    if (getrandom(bytes, sizeof bytes, 0) != ssize_t(sizeof bytes))
        return false;
    size_t length = std::strlen(prefix);
    // Each byte becomes two digits, and the terminator takes one more place: 12 digits and a
    // 64-byte leaf leave room for a prefix of up to 51 characters.
    if (length + 2 * sizeof bytes + 1 > size)
        return false;
    std::memcpy(leaf, prefix, length);
    static const char digits[] = "0123456789abcdef";
    for (uint8_t byte : bytes) {
        // High half first: the byte 0x3f gives "3f".
        leaf[length++] = digits[byte >> 4];
        leaf[length++] = digits[byte & 15];
    }
    leaf[length] = '\0';
    return true;
}

// The folder just made at name, opened; -1 when what the name holds now is
// not a folder of ours that only we can change.
int openOwnPrivateFolder(const char* name)
{
    // O_NOFOLLOW refuses a symbolic link at the name, and O_DIRECTORY refuses whatever is not a
    // folder.
    int folder = open(name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (folder < 0)
        return -1;
    struct stat st;
    // The checks read the descriptor and not the name, so they hold for the same folder the file
    // is then created in. The mask takes in the setuid, setgid and sticky bits too, so only a mode
    // of exactly 0700 passes.
    if (fstat(folder, &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != geteuid() || (st.st_mode & 07777) != 0700) {
        close(folder);
        return -1;
    }
    return folder;
}

}  // namespace

int32_t createPrivateTempFile(const char* folder, const char* prefix, char* name)
{
    char path[kMaxPath];
    size_t folderLength = tempPattern(folder, prefix, path, sizeof path);
    char leaf[64];
    // mkdtemp comes last on purpose: when the pattern, the leaf or the joined length fails, no
    // folder has been made yet and nothing needs removing.
    if (folderLength == 0 || !randomLeafName(prefix, leaf, sizeof leaf) ||
        folderLength + 1 + std::strlen(leaf) >= sizeof path || !mkdtemp(path))
        return -1;
    int directory = openOwnPrivateFolder(path);
    if (directory < 0) {
        // Only an empty folder goes: never a file of someone else's.
        rmdir(path);
        return -1;
    }
    // O_EXCL makes the call fail when the leaf already exists. The leaf is resolved against the
    // descriptor, so what path names by now does not matter.
    int file = openat(directory, leaf, O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    close(directory);
    if (file < 0) {
        rmdir(path);
        return -1;
    }
    // The slash replaces the folder's terminator. The joined length was checked before the folder
    // was made, so the copy fits.
    path[folderLength] = '/';
    std::strcpy(path + folderLength + 1, leaf);
    // The caller's name is written only on success; it must have room for kMaxPath bytes.
    std::memcpy(name, path, std::strlen(path) + 1);
    return file;
}

void deletePrivateTempFile(const char* name)
{
    if (!name || !*name)
        return;
    // The file goes first, because rmdir removes only an empty folder. For the same reason a
    // folder that still holds something else stays.
    unlink(name);
    const char* slash = std::strrchr(name, '/');
    // Without a slash, or with the root as the folder, there is no folder of its own to remove.
    if (!slash || slash == name)
        return;
    char folder[kMaxPath];
    size_t length = size_t(slash - name);
    if (length >= sizeof folder)
        return;
    std::memcpy(folder, name, length);
    folder[length] = '\0';
    rmdir(folder);
}

// mkostemp replaces the six X and creates the file in one step. The file stays after the close and
// so keeps the name taken. The unnamed number has no effect.
uint32_t tempFileName(const char* folder, const char* prefix, uint32_t, char* name)
{
    char pattern[kMaxPath];
    size_t length = tempPattern(folder, prefix, pattern, sizeof pattern);
    int file = length ? mkostemp(pattern, O_CLOEXEC) : -1;
    if (file < 0)
        return 0;
    close(file);
    std::memcpy(name, pattern, length + 1);
    return 1;
}

uint32_t createTempFolder(const char* folder, const char* prefix, char* name)
{
    char pattern[kMaxPath];
    size_t length = tempPattern(folder, prefix, pattern, sizeof pattern);
    if (length == 0 || !mkdtemp(pattern))
        return 0;
    std::memcpy(name, pattern, length + 1);
    return 1;
}

bool deleteFolder(const char* name)
{
    return name && rmdir(name) == 0;
}

// A file already at name is emptied, not refused; the mode 0600 applies only when the call creates
// the file.
int32_t createFile(const char* name)
{
    return open(name, O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
}

// write may take fewer bytes than it is given, so the loop goes on from where it stopped. The
// answer is the number of bytes written before the end or the first failure; the caller compares
// it with count.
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

bool truncateFile(const char* name, uint32_t length)
{
    // The limit keeps length positive as an off_t even where that type has 32 bits.
    if (!name || length > uint32_t(INT32_MAX))
        return false;
    int fd;
    // A signal can interrupt the open before it is done; only that failure is tried again.
    do
        fd = open(name, O_WRONLY | O_CLOEXEC);
    while (fd < 0 && errno == EINTR);
    if (fd < 0)
        return false;
    struct stat st;
    // ftruncate would lengthen a shorter file with zeros, so the size is tested first. A file of
    // exactly length bytes counts as cut without a call.
    bool cut = fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size >= off_t(length);
    if (cut && st.st_size > off_t(length)) {
        int answer;
        do
            answer = ftruncate(fd, off_t(length));
        while (answer != 0 && errno == EINTR);
        cut = answer == 0;
    }
    close(fd);
    return cut;
}

void wipeMemory(void* bytes, size_t count)
{
    if (bytes && count)
        explicit_bzero(bytes, count);
}

// Both loops move the same out and count, so bytes already drawn are kept if the second source
// takes over. A count of 0 succeeds without asking either.
bool systemRandomBytes(void* bytes, uint32_t count)
{
    auto* out = static_cast<uint8_t*>(bytes);
    while (count > 0) {
        ssize_t got = getrandom(out, count, 0);
        if (got < 0 && errno == EINTR)
            continue;
        // Only a kernel without the call leads on to the device; other failures end the draw with
        // false.
        if (got < 0 && errno == ENOSYS)
            break;
        if (got <= 0)
            return false;
        out += got;
        count -= uint32_t(got);
    }
    if (count == 0)
        return true;
    // A kernel older than getrandom: its device gives the same bytes.
    int file = open("/dev/urandom", O_RDONLY | O_CLOEXEC);
    if (file < 0)
        return false;
    while (count > 0) {
        ssize_t got = read(file, out, count);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            break;
        out += got;
        count -= uint32_t(got);
    }
    close(file);
    // A failed read or an early end leaves count above 0.
    return count == 0;
}

void* globalAlloc(uint32_t flags, uint32_t size)
{
    // The flags 0x42 hold 0x40, so kGlobalMovableZeroed gives zeroed memory. A size of 0 becomes 1
    // byte, so that null need not stand for an empty block.
    return (flags & 0x40) ? sys::heapCalloc(1, size ? size : 1) : sys::heapAlloc(size ? size : 1);
}

// The handle is the block's address itself, so locking just hands it back and the block never
// moves.
void* globalLock(void* handle) { return handle; }
bool globalUnlock(void* handle) { return handle != nullptr; }
void globalFree(void* handle) { std::free(handle); }

namespace {

// 0 means not asked yet; the system gives no thread that id.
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
    // On a mismatch the builtin writes the value it found into comparand; on a match comparand
    // already equals it. Either way it ends up as the old value: with 1 in *value and a comparand
    // of 0, nothing is stored and the answer is 1.
    __atomic_compare_exchange_n(value, &comparand, exchange, false, __ATOMIC_SEQ_CST, __ATOMIC_SEQ_CST);
    return comparand;
}

// Pairs with the releasing store below: a thread that reads the stored value also sees what the
// storing thread wrote before it.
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

// Exists for its destructor alone: pthreads calls onThreadEnd for an ending thread whose value
// under this key is not null.
pthread_key_t threadEndKey;
bool threadEndKeyMade = false;
pthread_mutex_t threadEndMutex = PTHREAD_MUTEX_INITIALIZER;
ThreadEndHandler threadEndHandler = nullptr;

// pthreads sets the thread's value to null before the call, so a handler that arms the thread
// again can bring about another round.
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
    // If no key can be made the flag stays false, and the next call tries again.
    if (!threadEndKeyMade)
        threadEndKeyMade = pthread_key_create(&threadEndKey, onThreadEnd) == 0;
    // The 1 is only a mark that is not null and is never followed as a pointer. A thread armed
    // before keeps its mark, so repeated calls change nothing.
    if (threadEndKeyMade && !pthread_getspecific(threadEndKey))
        pthread_setspecific(threadEndKey, reinterpret_cast<void*>(1));
    pthread_mutex_unlock(&threadEndMutex);
}

void disarmThreadEnd()
{
    pthread_mutex_lock(&threadEndMutex);
    threadEndHandler = nullptr;
    if (threadEndKeyMade) {
        // Deleting a key runs no destructors, so threads still alive end without a notification. A
        // later armThreadEnd makes a new key, but the handler must be set again as well.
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
    // The size comes from the record's own entryCount, so that many entries must really follow the
    // header.
    size_t size = logicalPaletteSize(palette->entryCount);
    void* copy = sys::heapAlloc(size);
    if (copy)
        std::memcpy(copy, palette, size);
    return copy;
}

void deletePalette(void* palette) { std::free(palette); }

void toInterpreterPath(char*) {}

bool absolutePath(const char* name, char* buffer, uint32_t size)
{
    if (!name || !*name || !buffer)
        return false;
    size_t length = std::strlen(name);
    // An absolute path starts with '/' here.
    if (name[0] == '/') {
        if (length >= size)
            return false;
        std::memcpy(buffer, name, length + 1);
        return true;
    }
    // A relative name is resolved from the current folder, so the folder
    // joined with the name names the same file.
    char folder[4096];
    // Linux can answer a folder outside the current root with text that does not start with '/';
    // joined with name, it would not be an absolute path.
    if (!getcwd(folder, sizeof folder) || folder[0] != '/')
        return false;
    size_t folderLength = std::strlen(folder);
    // Only the root already ends in '/'. Elsewhere the slash overwrites the terminator, so from
    // here on folderLength alone marks the end.
    if (folder[folderLength - 1] != '/')
        folder[folderLength++] = '/';
    // Equality fails too, for the terminator: "/home/" and "a.ps" make 10 characters and need a
    // size of 11.
    if (folderLength + length >= size)
        return false;
    std::memcpy(buffer, folder, folderLength);
    std::memcpy(buffer + folderLength, name, length + 1);
    return true;
}

// ':' separates the list's entries here.
bool interpreterListCanName(const char* path) { return path && !std::strpbrk(path, ":*"); }

bool interpreterArgument(const char* text, char* buffer, uint32_t size)
{
    if (!text || !buffer || std::strlen(text) >= size)
        return false;
    std::strcpy(buffer, text);
    return true;
}

bool fontsFolder(char* buffer, uint32_t size)
{
    static const char* const folders[] = {"/usr/share/fonts", "/usr/local/share/fonts",
                                          "/usr/X11R6/lib/X11/fonts", "/usr/share/ghostscript/fonts"};
    for (const char* folder : folders) {
        struct stat st;
        // A folder whose name does not fit the buffer is passed over like a missing one, and the
        // next is tried.
        if (stat(folder, &st) == 0 && S_ISDIR(st.st_mode) && std::strlen(folder) < size) {
            std::strcpy(buffer, folder);
            return true;
        }
    }
    return false;
}

bool postScriptFindsSystemFonts() { return true; }

}  // namespace vn::sys
