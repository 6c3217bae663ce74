// The record's memory: the hooks, the string pool and the two tables that
// grow while a stream is scanned (pages and media).
#include "dsc/dsc_internal.h"
#include "platform/heap.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace vn {

// Serves the record's memory from the caller's hook or the platform heap, and builds the string
// pool and the page and media tables on it. Strings are carved from chained blocks that never
// move, so a pooled pointer holds until releasePool. The page table is replaced when it grows,
// which ends the life of pointers to its entries; media records are allocated one by one and keep
// their addresses. Adding a page or a medium stores its strings in the pool first and raises the
// count afterwards.
void* dscAllocate(DscScanner* scanner, size_t size)
{
    if (scanner->alloc)
        return scanner->alloc(size, scanner->closure);
    return sys::heapAlloc(size ? size : 1);
}

// Null returns before the hook is reached, so a table that was never allocated can be passed here.
void dscRelease(DscScanner* scanner, void* pointer)
{
    if (!pointer)
        return;
    if (scanner->free)
        scanner->free(pointer, scanner->closure);
    else
        std::free(pointer);
}

namespace {

// Gives both the block record and its data or neither, so a block in the chain has usable data.
DscStringBlock* newBlock(DscScanner* scanner)
{
    DscStringBlock* block = static_cast<DscStringBlock*>(dscAllocate(scanner, sizeof(DscStringBlock)));
    if (!block)
        return nullptr;
    block->data = static_cast<char*>(dscAllocate(scanner, kDscPoolBlockSize));
    if (!block->data) {
        dscRelease(scanner, block);
        return nullptr;
    }
    block->used = 0;
    block->capacity = kDscPoolBlockSize;
    block->next = nullptr;
    return block;
}

}  // namespace

// Does nothing once a pool exists, which lets poolString call it for each string.
bool startPool(DscScanner* scanner)
{
    if (scanner->poolHead)
        return true;
    DscStringBlock* block = newBlock(scanner);
    if (!block)
        return false;
    scanner->poolHead = block;
    scanner->poolCurrent = block;
    return true;
}

// Takes n + 1 bytes of a block, so the longest string is kDscPoolBlockSize - 1 bytes, which fills
// a block exactly.
char* poolString(DscScanner* scanner, const char* text, uint32_t n)
{
    // A block that failed half-way is given back whole; the record itself
    // stays as it is, since a handler may be writing into it.
    if (n >= kDscPoolBlockSize || !startPool(scanner))
        return nullptr;
    DscStringBlock* current = scanner->poolCurrent;
    // The sum stays small because n was checked against the block size. Space left at the end of
    // the old block is not used again.
    if (current->used + n + 1 > current->capacity) {
        DscStringBlock* block = newBlock(scanner);
        if (!block) {
            dscDebug(scanner, kDscTextOutOfMemory);
            return nullptr;
        }
        // Linked only once complete, so a failed allocation leaves the chain and the current block
        // as they were.
        current->next = block;
        scanner->poolCurrent = block;
        current = block;
    }
    char* copy = current->data + current->used;
    if (n)
        std::memcpy(copy, text, n);
    copy[n] = 0;
    current->used += n + 1;
    return copy;
}

// With n = 4, "A4\r\n" is stored as "A4".
char* poolText(DscScanner* scanner, const char* text, uint32_t n)
{
    uint32_t length = 0;
    while (length < n && text[length] != '\r' && text[length] != '\n')
        ++length;
    // Without this cut poolString would answer null, which callers take for lack of memory.
    if (length >= kDscPoolBlockSize)
        length = kDscPoolBlockSize - 1;
    return poolString(scanner, text, length);
}

void releasePool(DscScanner* scanner)
{
    DscStringBlock* block = scanner->poolHead;
    while (block) {
        // Read before the block is released, since the link lives inside it.
        DscStringBlock* next = block->next;
        dscRelease(scanner, block->data);
        dscRelease(scanner, block);
        block = next;
    }
    // With the head cleared, startPool can build a new pool afterwards.
    scanner->poolHead = nullptr;
    scanner->poolCurrent = nullptr;
}

namespace {

// Whether count entries of size bytes can be asked for at all.
bool fitsMemory(uint64_t count, size_t size)
{
    const uint64_t most = SIZE_MAX;
    // Dividing the limit avoids a product that could wrap before it is compared.
    return count <= most / size;
}

int32_t growPageTable(DscScanner* scanner)
{
    uint32_t count = scanner->pageCount;
    // Tested by subtraction, before the sum is formed in 32 bits.
    if (count > UINT32_MAX - kDscPageTableStep || !fitsMemory(uint64_t(count) + kDscPageTableStep, sizeof(DscPage)))
        return kDscNoMemory;
    uint32_t capacity = count + kDscPageTableStep;
    DscPage* table = static_cast<DscPage*>(dscAllocate(scanner, size_t(capacity) * sizeof(DscPage)));
    if (!table)
        return kDscNoMemory;
    std::memset(table, 0, size_t(capacity) * sizeof(DscPage));
    if (count)
        std::memcpy(table, scanner->pages, size_t(count) * sizeof(DscPage));
    // The old table goes only after its entries are copied; an earlier failure leaves it in use.
    dscRelease(scanner, scanner->pages);
    scanner->pages = table;
    scanner->pageCapacity = capacity;
    return kDscOk;
}

}  // namespace

int32_t addPage(DscScanner* scanner, int32_t ordinal, const char* label, uint32_t offset)
{
    // A table left full by a failed growth, or none at all after a reset,
    // grows before it is written.
    if (scanner->pageCount >= scanner->pageCapacity && growPageTable(scanner) != kDscOk)
        return kDscNoMemory;
    // Stored before the entry is touched, so a failure leaves the page count unchanged. The label
    // must not be null.
    const char* copy = poolString(scanner, label, uint32_t(std::strlen(label)));
    if (!copy)
        return kDscNoMemory;
    DscPage* page = &scanner->pages[scanner->pageCount];
    page->ordinal = ordinal;
    page->label = copy;
    page->begin = offset;
    page->end = offset;
    page->orientation = 0;
    page->media = nullptr;
    page->bbox = nullptr;
    page->viewMatrix = nullptr;
    ++scanner->pageCount;
    // Grows ahead, so success leaves a free entry after the last page. If this growth fails, the
    // page just added still counts although the answer is kDscNoMemory.
    if (scanner->pageCount == scanner->pageCapacity)
        return growPageTable(scanner);
    return kDscOk;
}

int32_t addMedia(DscScanner* scanner, const DscMedia* medium)
{
    uint32_t count = scanner->mediaCount;
    if (count == UINT32_MAX || !fitsMemory(uint64_t(count) + 1, sizeof(DscMedia*)))
        return kDscNoMemory;
    // The table holds pointers and is remade one entry larger on each call.
    DscMedia** table = static_cast<DscMedia**>(dscAllocate(scanner, size_t(count + 1) * sizeof(DscMedia*)));
    if (!table)
        return kDscNoMemory;
    if (count)
        std::memcpy(table, scanner->media, size_t(count) * sizeof(DscMedia*));
    // The new table takes over before the record is made; should that fail, the extra entry is
    // null and the count does not cover it.
    table[count] = nullptr;
    dscRelease(scanner, scanner->media);
    scanner->media = table;

    DscMedia* made = static_cast<DscMedia*>(dscAllocate(scanner, sizeof(DscMedia)));
    if (!made)
        return kDscNoMemory;
    *made = DscMedia{};
    made->width = medium->width;
    made->height = medium->height;
    made->weight = medium->weight;
    bool failed = false;
    // Each copy runs only if the ones before it succeeded, and a field that is null in the source
    // stays null.
    if (medium->name && !(made->name = poolString(scanner, medium->name, uint32_t(std::strlen(medium->name)))))
        failed = true;
    if (!failed && medium->colour &&
        !(made->colour = poolString(scanner, medium->colour, uint32_t(std::strlen(medium->colour)))))
        failed = true;
    if (!failed && medium->type &&
        !(made->type = poolString(scanner, medium->type, uint32_t(std::strlen(medium->type)))))
        failed = true;
    if (!failed && medium->mediaBox) {
        made->mediaBox = static_cast<DscBox*>(dscAllocate(scanner, sizeof(DscBox)));
        if (made->mediaBox)
            *made->mediaBox = *medium->mediaBox;
        else
            failed = true;
    }
    if (failed) {
        // The box is the last allocation, so on failure there is none to release. Strings already
        // copied stay in the pool until releasePool.
        dscRelease(scanner, made);
        return kDscNoMemory;
    }
    // The array is one entry longer than the count until a medium fills it.
    table[count] = made;
    scanner->mediaCount = count + 1;
    return kDscOk;
}

}  // namespace vn
