// The operating-system services on 32-bit Windows: the system's own
// libraries, temporary files, global memory, palettes and windows.
#include "platform/system_services.h"
#include "platform/system_random.h"

#include "vnpdf/palette.h"

#include <atomic>
#include <cstdio>
#include <cstring>

#include <windows.h>
#include <bcrypt.h>
#include <shlobj.h>

namespace vn::sys {

namespace {

bool isSeparator(char c) { return c == '\\' || c == '/'; }

// The folder part of name (up to its last separator), into folder; false
// when name has none or it does not fit.
bool folderOf(const char* name, char* folder, size_t size)
{
    const char* last = nullptr;
    for (const char* p = name; *p; ++p)
        if (isSeparator(*p))
            last = p;
    if (!last || last == name)
        return false;
    size_t length = size_t(last - name);
    if (length >= size)
        return false;
    std::memcpy(folder, name, length);
    folder[length] = '\0';
    return true;
}

}  // namespace

void* loadLibrary(const char* fileName)
{
    if (!fileName || !*fileName)
        return nullptr;
    // No dialog box for a library that is missing or damaged.
    UINT oldMode = SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);
    HMODULE module = LoadLibraryA(fileName);
    SetErrorMode(oldMode);
    return reinterpret_cast<void*>(module);
}

void* loadSiblingLibrary(const char* fileName)
{
    if (!fileName || !*fileName || std::strpbrk(fileName, "\\/:"))
        return loadLibrary(fileName);
    // The search order starts at the program's folder, not the filter's: the
    // codec libraries lie beside the filter, so that folder comes first.
    HMODULE self = nullptr;
    if (GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                           reinterpret_cast<LPCSTR>(&loadSiblingLibrary), &self)) {
        char path[MAX_PATH];
        DWORD length = GetModuleFileNameA(self, path, sizeof path);
        char folder[MAX_PATH];
        if (length > 0 && length < sizeof path && folderOf(path, folder, sizeof folder) &&
            std::strlen(folder) + 1 + std::strlen(fileName) < sizeof path) {
            std::snprintf(path, sizeof path, "%s\\%s", folder, fileName);
            if (void* library = loadLibrary(path))
                return library;
        }
    }
    return loadLibrary(fileName);
}

void* findProcedure(void* library, const char* name)
{
    if (!library || !name)
        return nullptr;
    return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(library), name));
}

void freeLibrary(void* library)
{
    if (library)
        FreeLibrary(static_cast<HMODULE>(library));
}

uint32_t tempPath(char* buffer, uint32_t size)
{
    if (!buffer || size == 0)
        return 0;
    DWORD length = GetTempPathA(size, buffer);
    if (length == 0 || length >= size)
        return 0;
    return uint32_t(length);
}

uint32_t tempFileName(const char* folder, const char* prefix, uint32_t unique, char* name)
{
    // With unique 0 the system makes the file itself, under a name no file
    // had: a file planted beforehand is never taken for ours.
    return GetTempFileNameA(folder, prefix, unique, name);
}

namespace {

constexpr size_t kRandomBytes = 6;
constexpr int kFolderTries = 16;

// folder + prefix + random hexadecimal digits into out; false when it does
// not fit or the system gives no random bytes.
bool randomName(const char* folder, const char* prefix, char* out, size_t size)
{
    uint8_t bytes[kRandomBytes];
    if (!randomBytes(bytes, sizeof bytes))
        return false;
    size_t folderLength = std::strlen(folder);
    bool separator = folderLength > 0 && !isSeparator(folder[folderLength - 1]);
    int written = std::snprintf(out, size, "%s%s%s%02x%02x%02x%02x%02x%02x", folder, separator ? "\\" : "", prefix,
                                bytes[0], bytes[1], bytes[2], bytes[3], bytes[4], bytes[5]);
    return written > 0 && size_t(written) < size;
}

// A new folder under a random name: the name goes into out. Creation fails
// when the name exists, so a folder somebody made beforehand is never used.
bool makeNewFolder(const char* folder, const char* prefix, char* out, size_t size)
{
    for (int attempt = 0; attempt < kFolderTries; ++attempt) {
        if (!randomName(folder, prefix, out, size))
            return false;
        if (CreateDirectoryA(out, nullptr))
            return true;
        if (GetLastError() != ERROR_ALREADY_EXISTS)
            return false;
    }
    return false;
}

}  // namespace

int32_t createPrivateTempFile(const char* folder, const char* prefix, char* name)
{
    char path[kMaxPath];
    if (!folder || !prefix || !name || !makeNewFolder(folder, prefix, path, sizeof path))
        return -1;
    char file[kMaxPath];
    if (!randomName(path, prefix, file, sizeof file)) {
        RemoveDirectoryA(path);
        return -1;
    }
    // A new file only: never one somebody put there.
    HANDLE handle = CreateFileA(file, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        RemoveDirectoryA(path);
        return -1;
    }
    std::memcpy(name, file, std::strlen(file) + 1);
    return int32_t(reinterpret_cast<intptr_t>(handle));
}

void deletePrivateTempFile(const char* name)
{
    if (!name || !*name)
        return;
    DeleteFileA(name);
    char folder[kMaxPath];
    if (folderOf(name, folder, sizeof folder))
        RemoveDirectoryA(folder);
}

uint32_t createTempFolder(const char* folder, const char* prefix, char* name)
{
    char path[kMaxPath];
    if (!folder || !prefix || !name || !makeNewFolder(folder, prefix, path, sizeof path))
        return 0;
    std::memcpy(name, path, std::strlen(path) + 1);
    return 1;
}

bool deleteFolder(const char* name) { return name && RemoveDirectoryA(name); }

int32_t createFile(const char* name)
{
    if (!name)
        return -1;
    HANDLE handle = CreateFileA(name, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    return handle == INVALID_HANDLE_VALUE ? -1 : int32_t(reinterpret_cast<intptr_t>(handle));
}

namespace {

HANDLE asHandle(int32_t file) { return reinterpret_cast<HANDLE>(intptr_t(file)); }

}  // namespace

int32_t writeFile(int32_t file, const void* buffer, uint32_t count)
{
    if (file == -1)
        return 0;
    const char* bytes = static_cast<const char*>(buffer);
    uint32_t done = 0;
    while (done < count) {
        DWORD written = 0;
        if (!WriteFile(asHandle(file), bytes + done, count - done, &written, nullptr) || written == 0)
            break;
        done += written;
    }
    return int32_t(done);
}

void closeFile(int32_t file)
{
    if (file != -1)
        CloseHandle(asHandle(file));
}

bool deleteFile(const char* name) { return name && DeleteFileA(name); }

bool truncateFile(const char* name, uint32_t length)
{
    if (!name || length > uint32_t(INT32_MAX))
        return false;
    // A folder does not open without backup semantics, so only files do.
    HANDLE file = CreateFileA(name, GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    LARGE_INTEGER size;
    bool cut = GetFileType(file) == FILE_TYPE_DISK && GetFileSizeEx(file, &size) && size.QuadPart >= LONGLONG(length);
    if (cut && size.QuadPart > LONGLONG(length)) {
        cut = SetFilePointer(file, LONG(length), nullptr, FILE_BEGIN) != INVALID_SET_FILE_POINTER &&
              SetEndOfFile(file);
    }
    CloseHandle(file);
    return cut;
}

void wipeMemory(void* bytes, size_t count)
{
    if (bytes && count)
        SecureZeroMemory(bytes, count);
}

bool systemRandomBytes(void* bytes, uint32_t count)
{
    if (count == 0)
        return true;
    return BCRYPT_SUCCESS(
        BCryptGenRandom(nullptr, static_cast<PUCHAR>(bytes), count, BCRYPT_USE_SYSTEM_PREFERRED_RNG));
}

void* globalAlloc(uint32_t flags, uint32_t size) { return GlobalAlloc(flags, size ? size : 1); }

void* globalLock(void* handle) { return handle ? GlobalLock(handle) : nullptr; }

namespace {

// The block's handle, from either the handle itself or the address that
// locking gave (a thread record keeps only the address).
HGLOBAL handleOfBlock(void* block)
{
    HGLOBAL handle = GlobalHandle(block);
    return handle ? handle : block;
}

}  // namespace

bool globalUnlock(void* handle)
{
    if (!handle)
        return false;
    SetLastError(NO_ERROR);
    // Zero with no error is the last unlock; non-zero is a lock still held.
    return GlobalUnlock(handleOfBlock(handle)) || GetLastError() == NO_ERROR;
}

void globalFree(void* handle)
{
    if (handle)
        GlobalFree(handleOfBlock(handle));
}

uint32_t currentThreadId() { return GetCurrentThreadId(); }

int32_t interlockedIncrement(volatile int32_t* value)
{
    return InterlockedIncrement(reinterpret_cast<volatile LONG*>(value));
}

int32_t interlockedDecrement(volatile int32_t* value)
{
    return InterlockedDecrement(reinterpret_cast<volatile LONG*>(value));
}

int32_t interlockedCompareExchange(volatile int32_t* value, int32_t exchange, int32_t comparand)
{
    return InterlockedCompareExchange(reinterpret_cast<volatile LONG*>(value), exchange, comparand);
}

int32_t interlockedRead(const volatile int32_t* value) { return __atomic_load_n(value, __ATOMIC_ACQUIRE); }

void interlockedWrite(volatile int32_t* value, int32_t stored) { __atomic_store_n(value, stored, __ATOMIC_RELEASE); }

void pauseProcessor() { YieldProcessor(); }

void yieldProcessor() { SwitchToThread(); }

// Inside the filter library the loader reports every thread's end to
// DllMain, which installs no handler: armThreadEnd has nothing to do. Where
// the same code is linked into a program (the tests), the handler is set and
// a fiber-local value whose callback runs at the thread's end stands in.
namespace {

SRWLOCK threadEndLock = SRWLOCK_INIT;
DWORD threadEndIndex = FLS_OUT_OF_INDEXES;
std::atomic<ThreadEndHandler> threadEndHandler{nullptr};

void WINAPI onThreadEnd(void* value)
{
    if (!value)
        return;
    if (ThreadEndHandler handler = threadEndHandler.load(std::memory_order_acquire))
        handler();
}

}  // namespace

void setThreadEndHandler(ThreadEndHandler handler) { threadEndHandler.store(handler, std::memory_order_release); }

void armThreadEnd()
{
    if (!threadEndHandler.load(std::memory_order_acquire))
        return;
    AcquireSRWLockExclusive(&threadEndLock);
    if (threadEndIndex == FLS_OUT_OF_INDEXES)
        threadEndIndex = FlsAlloc(onThreadEnd);
    if (threadEndIndex != FLS_OUT_OF_INDEXES && !FlsGetValue(threadEndIndex))
        FlsSetValue(threadEndIndex, reinterpret_cast<void*>(1));
    ReleaseSRWLockExclusive(&threadEndLock);
}

void disarmThreadEnd()
{
    AcquireSRWLockExclusive(&threadEndLock);
    threadEndHandler.store(nullptr, std::memory_order_release);
    if (threadEndIndex != FLS_OUT_OF_INDEXES) {
        // Freeing the index runs the callback for the values still set;
        // without a handler it does nothing.
        FlsFree(threadEndIndex);
        threadEndIndex = FLS_OUT_OF_INDEXES;
    }
    ReleaseSRWLockExclusive(&threadEndLock);
}

// The one window class of the filter (the hot-key window): its procedure is
// called with the system's calling convention through this trampoline.
namespace {

std::atomic<WindowProcedure> classProcedure{nullptr};

LRESULT CALLBACK windowTrampoline(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    WindowProcedure procedure = classProcedure.load(std::memory_order_acquire);
    if (!procedure)
        return DefWindowProcA(window, message, wParam, lParam);
    return procedure(window, message, wParam, lParam);
}

}  // namespace

bool registerWindowClass(const char* className, WindowProcedure procedure)
{
    if (!className || !procedure)
        return false;
    classProcedure.store(procedure, std::memory_order_release);
    WNDCLASSA windowClass;
    std::memset(&windowClass, 0, sizeof windowClass);
    windowClass.style = 0;
    windowClass.lpfnWndProc = windowTrampoline;
    windowClass.hInstance = GetModuleHandleA(nullptr);
    windowClass.lpszClassName = className;
    if (RegisterClassA(&windowClass))
        return true;
    // Registered already by an earlier first context of this process.
    return GetLastError() == ERROR_CLASS_ALREADY_EXISTS;
}

void unregisterWindowClass(const char* className)
{
    if (className)
        UnregisterClassA(className, GetModuleHandleA(nullptr));
}

void* createPopupWindow(const char* className, int32_t width, int32_t height)
{
    return CreateWindowExA(WS_EX_TOPMOST, className, "", WS_POPUP, 0, 0, width, height, nullptr, nullptr,
                           GetModuleHandleA(nullptr), nullptr);
}

bool destroyWindow(void* window) { return window && DestroyWindow(static_cast<HWND>(window)); }

bool registerHotKey(void* window, int32_t id, uint32_t modifiers, uint32_t key)
{
    return RegisterHotKey(static_cast<HWND>(window), id, modifiers, key);
}

bool unregisterHotKey(void* window, int32_t id) { return UnregisterHotKey(static_cast<HWND>(window), id); }

intptr_t defaultWindowProcedure(void* window, uint32_t message, uintptr_t wParam, intptr_t lParam)
{
    return DefWindowProcA(static_cast<HWND>(window), message, wParam, lParam);
}

// The record is laid out as the system's LOGPALETTE.
static_assert(sizeof(PALETTEENTRY) == sizeof(PaletteEntry), "palette entries are four bytes");
static_assert(offsetof(LOGPALETTE, palPalEntry) == sizeof(LogicalPalette), "entries follow the header");

void* createPalette(const void* logicalPalette)
{
    if (!logicalPalette)
        return nullptr;
    return CreatePalette(static_cast<const LOGPALETTE*>(logicalPalette));
}

void deletePalette(void* palette)
{
    if (palette)
        DeleteObject(static_cast<HGDIOBJ>(palette));
}

void toInterpreterPath(char* path)
{
    if (!path)
        return;
    for (char* p = path; *p; ++p)
        if (*p == '\\')
            *p = '/';
}

bool absolutePath(const char* name, char* buffer, uint32_t size)
{
    if (!name || !*name || !buffer || size == 0)
        return false;
    // Drive-relative names ("C:x") and names from the root of the current
    // drive ("\x") resolve as the system resolves them when opening.
    DWORD length = GetFullPathNameA(name, size, buffer, nullptr);
    return length > 0 && length < size;
}

// ';' separates the list's entries on this system, '*' is its wildcard. The
// interpreter takes its arguments, the list among them, in the ANSI code
// page and the command text's names as UTF-8, so a name outside ASCII would
// be two different names to it: such a file is read from a copy.
bool interpreterListCanName(const char* path)
{
    if (!path || std::strpbrk(path, ";*"))
        return false;
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(path); *p; ++p)
        if (*p >= 0x80)
            return false;
    return true;
}

bool interpreterArgument(const char* text, char* buffer, uint32_t size)
{
    if (!text || !buffer || size == 0)
        return false;
    const size_t length = std::strlen(text);
    bool ascii = true;
    for (size_t i = 0; i < length; ++i)
        ascii = ascii && static_cast<unsigned char>(text[i]) < 0x80;
    if (ascii) {
        if (length >= size)
            return false;
        std::memcpy(buffer, text, length + 1);
        return true;
    }
    // The interpreter reads each argument in the ANSI code page and works
    // with its UTF-8 form: only UTF-8 whose every character that code page
    // holds comes out as the same bytes.
    constexpr int kMaxCharacters = 256;
    wchar_t wide[kMaxCharacters];
    int characters = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text, int(length), wide, kMaxCharacters);
    if (characters <= 0)
        return false;
    BOOL lost = FALSE;
    int written = WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, wide, characters, buffer, int(size) - 1, nullptr,
                                      &lost);
    if (written <= 0 || lost) {
        SecureZeroMemory(wide, sizeof wide);
        SecureZeroMemory(buffer, size);
        return false;
    }
    buffer[written] = '\0';
    // The way back must give the same characters: a code page may map more
    // than one text to one byte sequence.
    wchar_t back[kMaxCharacters];
    int backCharacters = MultiByteToWideChar(CP_ACP, MB_ERR_INVALID_CHARS, buffer, written, back, kMaxCharacters);
    const bool same =
        backCharacters == characters && std::memcmp(back, wide, size_t(characters) * sizeof(wchar_t)) == 0;
    SecureZeroMemory(wide, sizeof wide);
    SecureZeroMemory(back, sizeof back);
    if (!same)
        SecureZeroMemory(buffer, size);
    return same;
}

bool fontsFolder(char* buffer, uint32_t size)
{
    if (!buffer || size == 0)
        return false;
    buffer[0] = '\0';
    // The shell is looked up at run time: a system without it still has the
    // Windows directory's Fonts folder.
    typedef HRESULT(WINAPI * FolderLocation)(HWND, int, LPITEMIDLIST*);
    typedef BOOL(WINAPI * PathFromList)(LPCITEMIDLIST, LPSTR);
    typedef HRESULT(WINAPI * ShellMalloc)(IMalloc**);
    constexpr int kFontsSpecialFolder = 20;
    if (HMODULE shell = LoadLibraryA("shell32.dll")) {
        auto location = reinterpret_cast<FolderLocation>(
            reinterpret_cast<void*>(GetProcAddress(shell, "SHGetSpecialFolderLocation")));
        auto toPath =
            reinterpret_cast<PathFromList>(reinterpret_cast<void*>(GetProcAddress(shell, "SHGetPathFromIDListA")));
        auto getMalloc = reinterpret_cast<ShellMalloc>(reinterpret_cast<void*>(GetProcAddress(shell, "SHGetMalloc")));
        IMalloc* allocator = nullptr;
        if (location && toPath && getMalloc && SUCCEEDED(getMalloc(&allocator)) && allocator) {
            LPITEMIDLIST list = nullptr;
            if (SUCCEEDED(location(nullptr, kFontsSpecialFolder, &list)) && list) {
                char path[MAX_PATH];
                if (toPath(list, path) && path[0] && std::strlen(path) < size)
                    std::strcpy(buffer, path);
                allocator->Free(list);
            }
            allocator->Release();
        }
        FreeLibrary(shell);
    }
    if (buffer[0])
        return true;
    char windows[MAX_PATH];
    UINT length = GetWindowsDirectoryA(windows, sizeof windows);
    if (length == 0 || length >= sizeof windows)
        return false;
    int written = std::snprintf(buffer, size, "%s\\Fonts", windows);
    return written > 0 && uint32_t(written) < size;
}

// The Windows interpreter has no fontconfig to ask: its PostScript side
// finds the system's fonts only through the font path it is given.
bool postScriptFindsSystemFonts() { return false; }

}  // namespace vn::sys
