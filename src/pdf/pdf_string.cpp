/*
 * Allocates, copies, grows and frees counted byte strings. The creators all end in allocate, which
 * makes the struct and its buffer as two blocks, and append goes through appendBytes, which relies
 * on reserve for room. Capacity is not stored: reserve works it out from length.
 */
#include "pdf/pdf_string.h"
#include "platform/heap.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>

namespace vn {

namespace {

// The largest length whose rounded buffer still fits a signed 32-bit size.
constexpr int32_t kMaxLength = INT32_MAX - 512;

PdfString* allocate(int32_t length)
{
    if (length < 0 || length > kMaxLength)
        return nullptr;
    PdfString* string = static_cast<PdfString*>(sys::heapAlloc(sizeof(PdfString)));
    if (!string)
        return nullptr;
    string->chars = static_cast<char*>(sys::heapAlloc(PdfString::bufferSize(length)));
    if (!string->chars) {
        std::free(string);
        return nullptr;
    }
    string->length = length;
    string->chars[length] = '\0';
    return string;
}

}  // namespace

// The NUL is counted before rounding: length 7 needs 8 bytes and gets 8, length 8 gets 16, 255
// gets 256 and 256 gets 512.
size_t PdfString::bufferSize(int32_t length)
{
    size_t needed = size_t(length) + 1;
    if (length < 256)
        return (needed + 7) & ~size_t(7);
    return (needed + 255) & ~size_t(255);
}

PdfString* PdfString::create() { return allocate(0); }

PdfString* PdfString::create(const char* text)
{
    size_t count = std::strlen(text);
    if (count > size_t(kMaxLength))
        return nullptr;
    return create(text, int32_t(count));
}

PdfString* PdfString::create(const char* bytes, int32_t count)
{
    PdfString* string = allocate(count);
    if (string && count > 0)
        std::memcpy(string->chars, bytes, size_t(count));
    return string;
}

// Copied by length, not up to the first NUL, so embedded NULs survive.
PdfString* PdfString::copyOf(const PdfString& other) { return create(other.chars, other.length); }

void PdfString::destroy(PdfString* string)
{
    if (!string)
        return;
    std::free(string->chars);
    std::free(string);
}

bool PdfString::reserve(int32_t newLength)
{
    if (newLength < 0 || newLength > kMaxLength)
        return false;
    size_t size = bufferSize(newLength);
    // Both lengths fall on the same step, so the buffer already has room: going from 8 to 15 stays
    // at 16 bytes.
    if (size == bufferSize(length))
        return true;
    if (size < size_t(length) + 1)
        return true;  // never cut the contents
    char* grown = static_cast<char*>(sys::heapRealloc(chars, size));
    if (!grown)
        return false;
    chars = grown;
    return true;
}

bool PdfString::appendBytes(const char* bytes, int32_t count)
{
    // Zero bytes succeed without a change; a negative count fails.
    if (count <= 0)
        return count == 0;
    // Subtracting keeps the test in range, where length + count could overflow int32_t.
    if (count > kMaxLength - length)
        return false;
    if (!reserve(length + count))
        return false;
    std::memcpy(chars + length, bytes, size_t(count));
    length += count;
    chars[length] = '\0';
    return true;
}

bool PdfString::append(const char* text)
{
    size_t count = std::strlen(text);
    if (count > size_t(kMaxLength))
        return false;
    return appendBytes(text, int32_t(count));
}

}  // namespace vn
