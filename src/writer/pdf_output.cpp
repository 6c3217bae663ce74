/*
 * Sequential output for the PDF writer: text and formatted output both end in writeBytes, which
 * writes at the file's current position. beginObject has to run before an object's first byte,
 * since it takes that position as the object's offset.
 */
#include "writer/pdf_output.h"

#include "platform/heap.h"
#include "platform/redirected_io.h"
#include "vnpdf/results.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace vn {

int32_t outputPosition(const SaveContext& context)
{
    // Seeking by zero from the current position reports it without moving.
    return redirectedSeek(context.file, 0, kSeekCurrent);
}

int32_t writeBytes(SaveContext& context, const void* bytes, uint32_t count)
{
    return redirectedWriteExact(context.file, bytes, count) ? kSuccess : kErrorShortWrite;
}

int32_t writeText(SaveContext& context, const char* text)
{
    return writeBytes(context, text, uint32_t(std::strlen(text)));
}

int32_t writeFormat(SaveContext& context, const char* format, ...)
{
    char small[512];
    va_list arguments;
    va_start(arguments, format);
    // vsnprintf returns the full length even when the text is cut: 511 characters still fit with
    // the terminator, 512 take the heap path.
    int length = std::vsnprintf(small, sizeof small, format, arguments);
    va_end(arguments);
    if (length < 0)
        return kErrorNoMemory;
    if (size_t(length) < sizeof small)
        return writeBytes(context, small, uint32_t(length));
    char* large = static_cast<char*>(sys::heapAlloc(size_t(length) + 1));
    if (!large)
        return kErrorNoMemory;
    // The first pass used up the argument list, so it must be started again.
    va_start(arguments, format);
    std::vsnprintf(large, size_t(length) + 1, format, arguments);
    va_end(arguments);
    int32_t result = writeBytes(context, large, uint32_t(length));
    std::free(large);
    return result;
}

int32_t beginObject(SaveContext& context, int32_t objectNumber)
{
    int32_t offset = outputPosition(context);
    // A failed position query is reported as a write failure, before any entry is recorded.
    if (offset < 0)
        return kErrorShortWrite;
    context.current.offset = offset;
    context.current.objectNumber = objectNumber;
    context.current.inUse = 1;
    return context.offsets.append(&context.current);
}

}  // namespace vn
