/*
 * Replaces malloc, free and their relatives, and operator new and delete, with versions that
 * count, fail and track calls before passing the work to the real allocator. Allocating entry
 * points pass their return address down; failsNow uses it with the shared tally to decide whether
 * the call answers null, and blocks handed out while armed enter a hash table along with the
 * library that asked. Freeing takes them out again. armAllocations starts a run with a cleared
 * tally and table, and disarmAllocations turns what is left in the table into the live figures.
 * Because the code runs inside malloc, its state sits in static storage or mmap pages.
 */
#include "fakes/failing_allocator.h"

#include <atomic>
#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <execinfo.h>
#include <fcntl.h>
#include <link.h>
#include <new>
#include <sys/mman.h>
#include <unistd.h>

#if defined(__SANITIZE_ADDRESS__) || defined(VN_FORWARD_TO_SANITIZER)
#define VN_REAL(name) __interceptor_##name
#else
#define VN_REAL(name) __libc_##name
#endif

// The allocator behind this one: the sanitizer's interceptors when there is
// one (they are the process's malloc then), else the C library's own entry
// points, which its malloc merely forwards to.
extern "C" {
#if defined(__SANITIZE_ADDRESS__) || defined(VN_FORWARD_TO_SANITIZER)
void* __interceptor_malloc(size_t size);
void* __interceptor_calloc(size_t count, size_t size);
void* __interceptor_realloc(void* block, size_t size);
void* __interceptor_memalign(size_t alignment, size_t size);
void __interceptor_free(void* block);
#else
void* __libc_malloc(size_t size);
void* __libc_calloc(size_t count, size_t size);
void* __libc_realloc(void* block, size_t size);
void* __libc_memalign(size_t alignment, size_t size);
void __libc_free(void* block);
#endif
}

namespace {

using vn::test::AllocationScope;
using vn::test::AllocationTally;

// Gate for counting and tracking. It may be 1 only while tally is non-null, because failsNow reads
// the tally without checking it.
std::atomic<int32_t> armed{0};
// Called right after the failing call is counted (the preloaded library
// writes its report then, in case the program does not live to exit).
void (*afterFailure)() = nullptr;
std::atomic<int32_t> interposed{0};
AllocationScope scope = AllocationScope::everything;
AllocationTally* tally = nullptr;

// The file name of the object holding code at address: "" for the program.
const char* objectName(const void* address)
{
    dl_find_object found;
    // This lookup is async-signal-safe in glibc, so it can run inside malloc.
    if (_dl_find_object(const_cast<void*>(address), &found) != 0 || !found.dlfo_link_map)
        return "?";
    const char* name = found.dlfo_link_map->l_name;
    return name ? name : "";
}

const char* baseName(const char* path)
{
    const char* slash = std::strrchr(path, '/');
    return slash ? slash + 1 : path;
}

// The names of the libraries that made the blocks, taken when each block is
// made: a library loaded for one call (a codec's) is gone by the time its
// leaks are told. Index 0 is the unknown one.
constexpr uint32_t kMaxLibraryNames = 128;
constexpr uint32_t kLibraryNameLength = 64;
char libraryNames[kMaxLibraryNames][kLibraryNameLength] = {"?"};
uint32_t libraryNameCount = 1;

// Under the live blocks' lock.
uint16_t libraryIndexOf(const void* caller)
{
    const char* name = baseName(objectName(caller));
    // An address that belongs to no object gives "?", which matches entry 0. Names are compared on
    // 63 characters, the length they are stored with, so longer names sharing that prefix count as
    // one library.
    for (uint32_t i = 0; i < libraryNameCount; ++i)
        if (!std::strncmp(libraryNames[i], name, kLibraryNameLength - 1))
            return uint16_t(i);
    if (libraryNameCount == kMaxLibraryNames)
        return 0;
    std::strncpy(libraryNames[libraryNameCount], name, kLibraryNameLength - 1);
    return uint16_t(libraryNameCount++);
}

// The blocks handed out while armed: open addressing, deletion by shifting
// back, so that no tombstones pile up over a long run.
struct LiveBlock {
    // Zero marks an empty slot, so freshly mapped pages already form an empty table.
    uintptr_t block;
    uint32_t size;
    const void* caller;
    uint16_t library;
};
// Must stay a power of two: the probing wraps around by masking with kLiveCapacity - 1.
constexpr uint32_t kLiveCapacity = 1u << 19;
LiveBlock* live = nullptr;
uint32_t liveCount = 0;
int32_t liveOverflow = 0;
// A spin lock that is not recursive. Code holding it must not allocate while armed or free a
// block, since remember or forget could then wait for it forever.
std::atomic_flag liveLock = ATOMIC_FLAG_INIT;

struct LiveGuard {
    LiveGuard()
    {
        while (liveLock.test_and_set(std::memory_order_acquire)) {
        }
    }
    ~LiveGuard() { liveLock.clear(std::memory_order_release); }
};

// Home slot of a block. For address 0x10, 2 * 2654435761 leaves 1013904226 in 32 bits, whose low
// 19 bits give slot 455522.
uint32_t slotOf(uintptr_t block) { return uint32_t((block >> 3) * 2654435761u) & (kLiveCapacity - 1); }

void remember(void* block, size_t size, const void* caller)
{
    if (!block || !live)
        return;
    LiveGuard guard;
    // Filling stops at 393216 of the 524288 slots. The block is still handed out but not recorded,
    // and the spare empty slots guarantee that the probe loops end.
    if (liveCount >= kLiveCapacity / 4 * 3) {
        liveOverflow = 1;
        return;
    }
    uint32_t at = slotOf(uintptr_t(block));
    while (live[at].block)
        at = (at + 1) & (kLiveCapacity - 1);
    live[at] = {uintptr_t(block), uint32_t(size), caller, libraryIndexOf(caller)};
    ++liveCount;
}

// True when the block was one of those remembered.
bool forget(void* block)
{
    if (!block || !live)
        return false;
    LiveGuard guard;
    if (liveCount == 0)
        return false;
    uint32_t at = slotOf(uintptr_t(block));
    // An empty slot ends the search: runs are kept without gaps, so the block cannot lie beyond
    // one.
    while (live[at].block && live[at].block != uintptr_t(block))
        at = (at + 1) & (kLiveCapacity - 1);
    if (!live[at].block)
        return false;
    // Shift the following run back over the hole, keeping every entry
    // reachable from its home slot.
    uint32_t hole = at;
    for (uint32_t next = (hole + 1) & (kLiveCapacity - 1); live[next].block; next = (next + 1) & (kLiveCapacity - 1)) {
        uint32_t home = slotOf(live[next].block);
        // True when the entry's home lies after the hole and up to its own slot, counted around
        // the end of the table, so it must stay. With the hole at 5 and next at 7, home 6 stays,
        // while home 5 or 4 moves into the hole. With the hole at 524286 and next at 1, homes
        // 524287, 0 and 1 stay.
        bool between = hole <= next ? (home > hole && home <= next) : (home > hole || home <= next);
        if (!between) {
            live[hole] = live[next];
            hole = next;
        }
    }
    // Only the last hole is cleared, as the earlier ones were filled by the entries moved into
    // them.
    live[hole] = {0, 0, nullptr, 0};
    --liveCount;
    return true;
}

bool projectCaller(const void* caller)
{
    const char* name = baseName(objectName(caller));
    // An empty name is the program itself. An unresolved caller is "?" and so falls outside the
    // project.
    return !*name || !std::strncmp(name, "libvn", 5) || !std::strncmp(name, "libstdc++", 9);
}

void copyName(char* out, size_t size, const void* caller)
{
    const char* name = baseName(objectName(caller));
    size_t length = std::strlen(name);
    if (length >= size)
        length = size - 1;
    std::memcpy(out, name, length);
    out[length] = '\0';
}

// True when this call is to fail.
bool failsNow(const void* caller)
{
    if (!armed.load(std::memory_order_relaxed))
        return false;
    // Calls outside the scope neither advance the count nor fail, but their blocks are still
    // remembered while armed.
    if (scope == AllocationScope::project && !projectCaller(caller))
        return false;
    // The atomic step gives each call its own number, across threads and forked children sharing
    // the tally. With failAt 3, calls 1 and 2 pass, the third fails and the fourth succeeds again.
    // Numbers start at 1, so failAt 0 matches nothing unless the counter wraps.
    uint32_t call = __atomic_add_fetch(&tally->calls, 1, __ATOMIC_SEQ_CST);
    if (call != tally->failAt)
        return false;
    tally->failed = 1;
    copyName(tally->failedCaller, sizeof tally->failedCaller, caller);
    if (afterFailure)
        afterFailure();
    // $VN_FAIL_BACKTRACE: where the failing call came from, on standard error.
    if (std::getenv("VN_FAIL_BACKTRACE")) {
        void* frames[64];
        int count = backtrace(frames, 64);
        // Writes straight to the descriptor, whereas backtrace_symbols would allocate its result.
        backtrace_symbols_fd(frames, count, 2);
        ssize_t written = write(2, "--\n", 3);
        (void)written;
    }
    return true;
}

bool tracking() { return armed.load(std::memory_order_relaxed) != 0; }

void* countedMalloc(size_t size, const void* caller)
{
    if (failsNow(caller)) {
        // Set after failsNow, whose report and backtrace may change errno.
        errno = ENOMEM;
        return nullptr;
    }
    void* block = VN_REAL(malloc)(size);
    if (tracking())
        remember(block, size, caller);
    return block;
}

void* countedAligned(size_t alignment, size_t size, const void* caller)
{
    if (failsNow(caller)) {
        errno = ENOMEM;
        return nullptr;
    }
    void* block = VN_REAL(memalign)(alignment, size);
    if (tracking())
        remember(block, size, caller);
    return block;
}

void countedFree(void* block)
{
    if (!block)
        return;
    // The entry must go before the block does: once freed, the address may be handed to another
    // thread, and a late forget would remove that thread's entry.
    if (liveCount)
        forget(block);
    VN_REAL(free)(block);
}

void* sharedPages(size_t size)
{
    void* pages = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    return pages == MAP_FAILED ? nullptr : pages;
}

void makeState()
{
    if (!tally)
        tally = static_cast<AllocationTally*>(sharedPages(sizeof(AllocationTally)));
    if (!live) {
        // Private, unlike the tally, so a forked child changes only its own copy of the table. At
        // 32 bytes an entry on 64-bit targets this reserves 16 MiB, backed by memory only as pages
        // are written.
        void* pages = mmap(nullptr, sizeof(LiveBlock) * kLiveCapacity, PROT_READ | PROT_WRITE,
                           MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        live = pages == MAP_FAILED ? nullptr : static_cast<LiveBlock*>(pages);
    }
}

}  // namespace

namespace vn::test {

void armAllocations(uint32_t failAt, AllocationScope wanted)
{
    makeState();
    // backtrace loads its unwinder on first use, by malloc.
    if (std::getenv("VN_FAIL_BACKTRACE")) {
        // Done before arming, so that those calls stay out of the new count and cannot be the one
        // that fails.
        void* frames[4];
        backtrace(frames, 4);
    }
    if (!tally)
        return;
    // Empties the table of an earlier run. It has to come before the memset, because it writes
    // live figures into the tally.
    disarmAllocations();
    std::memset(tally, 0, sizeof *tally);
    tally->failAt = failAt;
    scope = wanted;
    // Comes last, when the tally and the scope are ready for the first counted call.
    armed.store(1, std::memory_order_seq_cst);
}

const AllocationTally& disarmAllocations()
{
    makeState();
    static AllocationTally none;
    if (!tally)
        return none;
    armed.store(0, std::memory_order_seq_cst);
    LiveGuard guard;
    tally->liveBlocks = 0;
    tally->liveBytes = 0;
    tally->liveCaller[0] = '\0';
    tally->overflow = liveOverflow;
    // Ends early once the last recorded block has been found. A second disarm finds the table
    // empty and sets the live figures to zero, but leaves calls and failed as they were.
    for (uint32_t at = 0; live && liveCount && at < kLiveCapacity; ++at) {
        if (!live[at].block)
            continue;
        // The first block in slot order, which is not the order of allocation.
        if (tally->liveBlocks++ == 0)
            std::snprintf(tally->liveCaller, sizeof tally->liveCaller, "%s", libraryNames[live[at].library]);
        if (std::getenv("VN_FAIL_BACKTRACE")) {
            void* caller = const_cast<void*>(live[at].caller);
            backtrace_symbols_fd(&caller, 1, 2);
        }
        tally->liveBytes += live[at].size;
        // Clearing without shifting is fine here, because the whole table is emptied under one
        // lock.
        live[at] = {0, 0, nullptr, 0};
        --liveCount;
    }
    liveCount = 0;
    liveOverflow = 0;
    return *tally;
}

const AllocationTally& allocationTally()
{
    makeState();
    static AllocationTally none;
    return tally ? *tally : none;
}

bool allocationsInterposed()
{
    // Any allocation goes through this file's malloc when it is the process's.
    void* probe = std::malloc(1);
    std::free(probe);
    return interposed.load() != 0;
}

}  // namespace vn::test

extern "C" {

// Kept out of line so that return address 0 lies in the code that called malloc. Inlined, it would
// name that code's own caller.
__attribute__((noinline)) void* malloc(size_t size)
{
    // Stored before the allocation, so even a call that fails shows that this malloc is in use.
    interposed.store(1, std::memory_order_relaxed);
    return countedMalloc(size, __builtin_return_address(0));
}

__attribute__((noinline)) void* calloc(size_t count, size_t size)
{
    if (failsNow(__builtin_return_address(0))) {
        errno = ENOMEM;
        return nullptr;
    }
    // The real calloc answers null when count * size overflows, and remember ignores null, so a
    // wrapped product is never recorded.
    void* block = VN_REAL(calloc)(count, size);
    if (tracking())
        remember(block, count * size, __builtin_return_address(0));
    return block;
}

__attribute__((noinline)) void* realloc(void* block, size_t size)
{
    if (!block)
        return countedMalloc(size, __builtin_return_address(0));
    // Size 0 acts as free: it is not counted and cannot be the failing call.
    if (size == 0) {
        countedFree(block);
        return nullptr;
    }
    // Fails before anything is touched, so the old block stays valid and keeps its entry.
    if (failsNow(__builtin_return_address(0))) {
        errno = ENOMEM;
        return nullptr;
    }
    // A block from before arming that merely moves is no new block.
    bool wasLive = liveCount && forget(block);
    // The old entry is already gone by now, since a move frees the old address and another thread
    // may receive it at once.
    void* moved = VN_REAL(realloc)(block, size);
    if (!moved && wasLive)
        remember(block, size, __builtin_return_address(0));
    else if (wasLive)
        remember(moved, size, __builtin_return_address(0));
    return moved;
}

void free(void* block) { countedFree(block); }

__attribute__((noinline)) void* memalign(size_t alignment, size_t size)
{
    return countedAligned(alignment, size, __builtin_return_address(0));
}

__attribute__((noinline)) void* aligned_alloc(size_t alignment, size_t size)
{
    return countedAligned(alignment, size, __builtin_return_address(0));
}

__attribute__((noinline)) int posix_memalign(void** block, size_t alignment, size_t size)
{
    // Rejected before counting. With 8-byte pointers, 4 is too small, and 24 is no power of two
    // because 24 & 23 is 16.
    if (alignment < sizeof(void*) || (alignment & (alignment - 1)))
        return EINVAL;
    void* aligned = countedAligned(alignment, size, __builtin_return_address(0));
    if (!aligned)
        return ENOMEM;
    *block = aligned;
    return 0;
}

__attribute__((noinline)) void* valloc(size_t size)
{
    return countedAligned(size_t(sysconf(_SC_PAGESIZE)), size, __builtin_return_address(0));
}

__attribute__((noinline)) void* pvalloc(size_t size)
{
    size_t page = size_t(sysconf(_SC_PAGESIZE));
    // Rounds up to whole pages: with 4096-byte pages, 5000 becomes 8192, and 0 stays 0.
    return countedAligned(page, (size + page - 1) / page * page, __builtin_return_address(0));
}

}  // extern "C"

// operator new and delete on the same counted blocks: under a sanitizer its
// own would bypass malloc, and the caller is the code that asked.
__attribute__((noinline)) void* operator new(size_t size)
{
    // Size 0 asks for one byte, because operator new must not answer null for it while malloc(0)
    // may.
    void* block = countedMalloc(size ? size : 1, __builtin_return_address(0));
    // No new-handler is tried; a null block turns directly into the exception.
    if (!block)
        throw std::bad_alloc();
    return block;
}

__attribute__((noinline)) void* operator new[](size_t size)
{
    void* block = countedMalloc(size ? size : 1, __builtin_return_address(0));
    if (!block)
        throw std::bad_alloc();
    return block;
}

__attribute__((noinline)) void* operator new(size_t size, const std::nothrow_t&) noexcept
{
    return countedMalloc(size ? size : 1, __builtin_return_address(0));
}

__attribute__((noinline)) void* operator new[](size_t size, const std::nothrow_t&) noexcept
{
    return countedMalloc(size ? size : 1, __builtin_return_address(0));
}

__attribute__((noinline)) void* operator new(size_t size, std::align_val_t alignment)
{
    void* block = countedAligned(size_t(alignment), size ? size : 1, __builtin_return_address(0));
    if (!block)
        throw std::bad_alloc();
    return block;
}

__attribute__((noinline)) void* operator new[](size_t size, std::align_val_t alignment)
{
    void* block = countedAligned(size_t(alignment), size ? size : 1, __builtin_return_address(0));
    if (!block)
        throw std::bad_alloc();
    return block;
}

__attribute__((noinline)) void* operator new(size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept
{
    return countedAligned(size_t(alignment), size ? size : 1, __builtin_return_address(0));
}

__attribute__((noinline)) void* operator new[](size_t size, std::align_val_t alignment,
                                                const std::nothrow_t&) noexcept
{
    return countedAligned(size_t(alignment), size ? size : 1, __builtin_return_address(0));
}

// Size and alignment can be ignored in these forms, because plain and aligned blocks both go back
// through the same real free.
void operator delete(void* block) noexcept { countedFree(block); }
void operator delete[](void* block) noexcept { countedFree(block); }
void operator delete(void* block, size_t) noexcept { countedFree(block); }
void operator delete[](void* block, size_t) noexcept { countedFree(block); }
void operator delete(void* block, const std::nothrow_t&) noexcept { countedFree(block); }
void operator delete[](void* block, const std::nothrow_t&) noexcept { countedFree(block); }
void operator delete(void* block, std::align_val_t) noexcept { countedFree(block); }
void operator delete[](void* block, std::align_val_t) noexcept { countedFree(block); }
void operator delete(void* block, size_t, std::align_val_t) noexcept { countedFree(block); }
void operator delete[](void* block, size_t, std::align_val_t) noexcept { countedFree(block); }

#ifdef VN_FAILING_ALLOCATOR_PRELOAD

// Armed from the environment as soon as the library is loaded; the report
// goes out at exit with nothing but system calls.
namespace {

void writeReport();

__attribute__((constructor)) void armFromEnvironment()
{
    // Set before arming, so that even a failure during startup is reported.
    afterFailure = writeReport;
    const char* at = std::getenv("VN_FAIL_ALLOCATION");
    const char* wanted = std::getenv("VN_FAIL_SCOPE");
    // An unset or non-numeric count gives 0: calls are counted and none is made to fail.
    vn::test::armAllocations(at ? uint32_t(std::strtoul(at, nullptr, 10)) : 0,
                             wanted && !std::strcmp(wanted, "project") ? AllocationScope::project
                                                                       : AllocationScope::everything);
}

void appendText(char* out, size_t size, size_t& length, const char* text)
{
    // One byte is kept for the terminator, so text that does not fit is cut and the line stays a
    // valid string. The caller must pass a length below size.
    while (*text && length + 1 < size)
        out[length++] = *text++;
    out[length] = '\0';
}

void appendNumber(char* out, size_t size, size_t& length, uint32_t value)
{
    char digits[12];
    int count = 0;
    // Digits come out lowest first and are copied back in reverse: 305 is stored as 5, 0, 3. The
    // do loop makes 0 print one digit, and 12 places are enough for the 10 digits of a uint32_t.
    do {
        digits[count++] = char('0' + value % 10);
        value /= 10;
    } while (value);
    while (count && length + 1 < size)
        out[length++] = digits[--count];
    out[length] = '\0';
}

void writeReport()
{
    const char* path = std::getenv("VN_FAIL_REPORT");
    if (!path || !tally)
        return;
    char line[256];
    size_t length = 0;
    appendNumber(line, sizeof line, length, tally->calls);
    appendText(line, sizeof line, length, " ");
    appendNumber(line, sizeof line, length, uint32_t(tally->failed));
    appendText(line, sizeof line, length, " ");
    // Gives a line such as "42 1 libstdc++.so.6", or "42 0 -" without a failure. An empty last
    // field after "1 " means the program itself made the failed call.
    appendText(line, sizeof line, length, tally->failed ? tally->failedCaller : "-");
    appendText(line, sizeof line, length, "\n");
    // The report may be written twice, at the failure and at exit; truncating lets the later one
    // with the final count replace the earlier.
    int file = open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (file >= 0) {
        ssize_t written = write(file, line, length);
        (void)written;
        close(file);
    }
}

__attribute__((destructor)) void reportAtExit()
{
    // Stops the count before it is reported. The live blocks are not gathered here, as the report
    // does not carry them.
    armed.store(0);
    writeReport();
}

}  // namespace

#endif
