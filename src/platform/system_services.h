// The operating-system services the filter uses, behind one small layer so
// that the rest of the code does not depend on the system it runs on.
#pragma once

#include "vnpdf/interpreter_library.h"

#include <cstddef>
#include <cstdint>

namespace vn::sys {

constexpr uint32_t kMaxPath = 260;

// Dynamic libraries. loadLibrary answers null when the library cannot be loaded.
void* loadLibrary(const char* fileName);
// A sibling library of the filter: fileName from the filter library's own
// folder, else by the system's search, as loadLibrary.
void* loadSiblingLibrary(const char* fileName);
void* findProcedure(void* library, const char* name);
void freeLibrary(void* library);

// The interpreter library, loaded by this fixed name in the normal search order.
using ::kInterpreterLibraryName;

// The temporary folder ($TMPDIR, else /tmp/), always ending in '/'. Answers
// its length, or 0 when it does not fit the buffer.
uint32_t tempPath(char* buffer, uint32_t size);
// Creates a new empty file, exclusively and readable by the owner only, whose
// name starts with folder + prefix; writes its name (at most kMaxPath bytes).
// Answers non-zero on success.
uint32_t tempFileName(const char* folder, const char* prefix, uint32_t unique, char* name);
// A new folder (as createTempFolder) holding a new empty file readable by the
// owner only, both named folder + prefix + random text; writes the file's
// name (at most kMaxPath bytes) and answers the descriptor that created it
// (read and write), or -1 with nothing left behind. The file is made through
// the folder's own descriptor once the folder is seen to be the one just
// made: in a temporary folder that others can write, the file can then
// neither be renamed over nor land in a folder put in its folder's place,
// and its name cannot be listed. deletePrivateTempFile removes both.
int32_t createPrivateTempFile(const char* folder, const char* prefix, char* name);
// Deletes a file made by createPrivateTempFile, then its folder.
void deletePrivateTempFile(const char* name);

// Creates a new folder readable, writable and searchable by the owner only,
// whose name starts with folder + prefix; writes its name (at most kMaxPath
// bytes). Answers non-zero on success. No other user can add, rename or
// remove names inside it.
uint32_t createTempFolder(const char* folder, const char* prefix, char* name);
// Removes an empty folder.
bool deleteFolder(const char* name);

// Files by name, outside the kernel's I/O: create (always anew, read and
// write), write, close and delete. createFile answers -1 on failure.
int32_t createFile(const char* name);
int32_t writeFile(int32_t file, const void* buffer, uint32_t count);
void closeFile(int32_t file);
bool deleteFile(const char* name);

// Cuts the regular file at name back to its first length bytes: true when
// it is that long now. A file shorter than length is left alone (false).
// By name, since the kernel's I/O functions have no truncation; here an
// open and ftruncate, on Windows CreateFileA, SetFilePointer and
// SetEndOfFile.
bool truncateFile(const char* name, uint32_t length);

// Overwrites count bytes with zeros in a way the compiler does not drop as
// a store nobody reads: for keys and passwords before their memory is freed
// or goes out of scope.
void wipeMemory(void* bytes, size_t count);

// count bytes from the system's random source, each drawn afresh; false
// when the system gives none (the bytes are then not to be used).
bool randomBytes(void* bytes, uint32_t count);
// For tests that need files of known bytes or a failing source: replaces the
// random source of this copy of the layer (null puts the system's back). Not
// reachable through the library's exports.
typedef bool (*RandomSource)(void* bytes, uint32_t count);
void setRandomSource(RandomSource source);

// Movable global memory: a zero-filled block when flags hold 0x40; locking
// gives its address. Null on failure.
constexpr uint32_t kGlobalMovableZeroed = 0x42;
void* globalAlloc(uint32_t flags, uint32_t size);
void* globalLock(void* handle);
bool globalUnlock(void* handle);
void globalFree(void* handle);

// The calling thread's id; asked of the system once per thread.
uint32_t currentThreadId();
int32_t interlockedIncrement(volatile int32_t* value);
int32_t interlockedDecrement(volatile int32_t* value);
// Stores exchange when *value holds comparand; answers what *value held.
int32_t interlockedCompareExchange(volatile int32_t* value, int32_t exchange, int32_t comparand);
// An acquiring read and a releasing write of a word shared between threads.
int32_t interlockedRead(const volatile int32_t* value);
void interlockedWrite(volatile int32_t* value, int32_t stored);
// A processor hint inside a wait loop, and giving the time slice away.
void pauseProcessor();
void yieldProcessor();

// Runs handler on every thread that called armThreadEnd once, when it ends.
typedef void (*ThreadEndHandler)();
void setThreadEndHandler(ThreadEndHandler handler);
void armThreadEnd();
// Stops thread-end notifications (library unload).
void disarmThreadEnd();

// Windows for global hot keys. There is no window system here: registering a
// class succeeds, creating a window fails.
typedef intptr_t (*WindowProcedure)(void* window, uint32_t message, uintptr_t wParam, intptr_t lParam);
constexpr uint32_t kMessageCreate = 0x0001;
constexpr uint32_t kMessageHotKey = 0x0312;
bool registerWindowClass(const char* className, WindowProcedure procedure);
void unregisterWindowClass(const char* className);
void* createPopupWindow(const char* className, int32_t width, int32_t height);
bool destroyWindow(void* window);
bool registerHotKey(void* window, int32_t id, uint32_t modifiers, uint32_t key);
bool unregisterHotKey(void* window, int32_t id);
intptr_t defaultWindowProcedure(void* window, uint32_t message, uintptr_t wParam, intptr_t lParam);

// Logical palettes: createPalette copies the record (header and entries)
// into a new palette object, null when memory runs out; deletePalette frees
// one. The kernel's setBitmapPalette reads the object as a LogicalPalette.
void* createPalette(const void* logicalPalette);
void deletePalette(void* palette);

// Turns the system's path separators into the interpreter's '/', in place.
// Here '/' is the only separator, and '\' is an ordinary character of a name.
void toInterpreterPath(char* path);

// Writes into buffer the absolute path of the file that name names from the
// current folder (name itself when it is absolute). False when that path
// does not fit size bytes or the current folder cannot be known.
bool absolutePath(const char* name, char* buffer, uint32_t size);

// True when the interpreter's list of readable files can name path exactly:
// the path holds neither the list's separator nor its wildcard '*' (nor,
// where the interpreter reads its arguments in another encoding than the
// text it runs, a byte outside ASCII).
bool interpreterListCanName(const char* path);

// One element of the interpreter's argument vector, as bytes that reach the
// interpreter unchanged: the same bytes here. Where the interpreter reads
// its arguments as text of the system's ANSI code page and takes their
// UTF-8 form, text outside ASCII must be UTF-8 whose characters that code
// page holds, and is handed over in it. False when the text cannot reach
// the interpreter unchanged or does not fit the buffer.
bool interpreterArgument(const char* text, char* buffer, uint32_t size);

// The system's fonts folder: the first existing of the usual folders.
// Answers false when none exists.
bool fontsFolder(char* buffer, uint32_t size);

// True where the interpreter's PostScript side finds the system's fonts by
// itself: the system's Ghostscript asks fontconfig, whose configuration
// names the fonts folders, also with -dNOPLATFONTS. Handing it the folder as
// its font path then finds no font more; it only makes the interpreter read
// every font file there whenever a font is not in its font map. (Its PDF
// side does not ask fontconfig.)
bool postScriptFindsSystemFonts();

}  // namespace vn::sys
