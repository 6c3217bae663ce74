/*
 * Forwards open, read, write, seek and close to the functions bound in the calling thread's
 * IoContext, handing each the data pointer bound beside it. The context is looked up anew on every
 * call, and a missing context or an unbound function gives -1. The two exact forms are built on
 * the read and write here and turn their counts into a plain yes or no.
 */
#include "platform/redirected_io.h"

#include "platform/io_context.h"

namespace vn {

// No lock is held while a bound function runs: the context belongs to the
// calling thread alone.

int32_t redirectedOpen(const char* name, int32_t flags, int32_t mode)
{
    IoContext* context = ioContext();
    if (!context || !context->open)
        return -1;
    return context->open(name, flags, mode, context->openData);
}

int32_t redirectedRead(int32_t handle, void* buffer, uint32_t count)
{
    IoContext* context = ioContext();
    if (!context || !context->read)
        return -1;
    return context->read(handle, buffer, count, context->readData);
}

int32_t redirectedWrite(int32_t handle, const void* buffer, uint32_t count)
{
    IoContext* context = ioContext();
    if (!context || !context->write)
        return -1;
    return context->write(handle, buffer, count, context->writeData);
}

int32_t redirectedSeek(int32_t handle, int32_t offset, int32_t origin)
{
    IoContext* context = ioContext();
    if (!context || !context->seek)
        return -1;
    return context->seek(handle, offset, origin, context->seekData);
}

int32_t redirectedClose(int32_t handle)
{
    IoContext* context = ioContext();
    if (!context || !context->close)
        return -1;
    return context->close(handle, context->closeData);
}

// The bound read may answer fewer bytes than asked. With count 10 and a first answer of 4, the
// second call stores at bytes + 4 and asks for 6.
bool redirectedReadExact(int32_t handle, void* buffer, uint32_t count)
{
    auto* bytes = static_cast<char*>(buffer);
    uint32_t done = 0;
    while (done < count) {
        int32_t n = redirectedRead(handle, bytes + done, count - done);
        // An answer larger than the request would carry done past count, and count - done would
        // wrap.
        if (n <= 0 || uint32_t(n) > count - done)
            return false;
        done += uint32_t(n);
    }
    return true;
}

bool redirectedWriteExact(int32_t handle, const void* buffer, uint32_t count)
{
    // A count of 0 succeeds without a call, so it needs no context.
    return count == 0 || redirectedWrite(handle, buffer, count) == int32_t(count);
}

}  // namespace vn
