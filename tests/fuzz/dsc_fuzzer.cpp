// Fuzz entry of the DSC scanner: the whole input is the stream, fed in
// chunks whose sizes come from its first bytes; the problem hook's replies
// and an allocator that fails now and then come from them too. Afterwards
// the record is finished and destroyed, and every block must be back.
#include "dsc/dsc_scanner.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace {

struct FuzzAllocator {
    uint32_t calls;
    uint32_t failEvery;  // 0: never
    int32_t live;
};

void* fuzzAlloc(size_t size, void* closure)
{
    FuzzAllocator* allocator = static_cast<FuzzAllocator*>(closure);
    ++allocator->calls;
    if (allocator->failEvery != 0 && allocator->calls % allocator->failEvery == 0)
        return nullptr;
    void* block = std::malloc(size ? size : 1);
    if (block)
        ++allocator->live;
    return block;
}

void fuzzFree(void* pointer, void* closure)
{
    if (pointer)
        --static_cast<FuzzAllocator*>(closure)->live;
    std::free(pointer);
}

struct FuzzHooks {
    uint8_t replySeed;
    uint32_t messages;
    size_t printed;
};

void fuzzDebug(void* callerData, const char* text)
{
    static_cast<FuzzHooks*>(callerData)->printed += std::strlen(text);
}

vn::DscReply fuzzError(void* callerData, vn::DscScanner* scanner, int32_t code, const char* line,
                       uint32_t lineLength)
{
    FuzzHooks* hooks = static_cast<FuzzHooks*>(callerData);
    // Touch what the hook is given, so that a bad line or length shows.
    uint32_t sum = 0;
    for (uint32_t i = 0; i < lineLength; ++i)
        sum += uint8_t(line[i]);
    (void)sum;
    (void)scanner->messageClass[code & 15];
    ++hooks->messages;
    // Mostly ignore, so that the scan goes on; sometimes accept or give up.
    uint32_t pick = (hooks->replySeed + uint32_t(code) * 7 + hooks->messages) % 8;
    return pick == 0 ? vn::kDscReplyGiveUp : pick < 3 ? vn::kDscReplyAccept : vn::kDscReplyIgnore;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    uint8_t a = size > 0 ? data[0] : 0;
    uint8_t b = size > 1 ? data[1] : 0;
    uint8_t c = size > 2 ? data[2] : 0;

    FuzzAllocator allocator = {0, (c & 0x80) ? uint32_t(c & 0x3F) + 2 : 0, 0};
    FuzzHooks hooks = {b, 0, 0};
    vn::DscScanner* scanner = static_cast<vn::DscScanner*>(std::calloc(1, sizeof(vn::DscScanner)));
    if (!scanner)
        return 0;
    ++allocator.live;
    scanner->alloc = fuzzAlloc;
    scanner->free = fuzzFree;
    scanner->closure = &allocator;
    scanner->callerData = &hooks;
    if (a & 1)
        scanner->debugPrint = fuzzDebug;
    if (a & 2)
        scanner->error = fuzzError;

    if (vn::dscCreate(scanner)) {
        // Chunk sizes from 1 to 8192 and beyond, varied by the first bytes.
        size_t at = 0;
        uint32_t step = 0;
        while (at < size) {
            size_t n;
            switch ((a >> 2) & 3) {
            case 0: n = size - at; break;
            case 1: n = 1 + (b % 16); break;
            case 2: n = 1024; break;
            default: n = 1 + (uint32_t(b) * 131 + step * 977) % 9000; break;
            }
            if (n > size - at)
                n = size - at;
            vn::dscFeed(scanner, data + at, uint32_t(n));
            at += n;
            ++step;
        }
        vn::dscFinish(scanner);
        vn::dscDestroy(scanner);
    }
    if (allocator.live != 0)
        std::abort();
    return 0;
}
