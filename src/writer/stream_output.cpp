/*
 * Takes one stream's bytes in pieces of any size, encrypts them if security is on, and passes them
 * to the file in 64 KiB blocks. The caller must flush after the last write, since the destructor
 * drops what is still gathered. The cipher runs on from piece to piece, so each stream needs its
 * own object.
 */
#include "writer/stream_output.h"

#include "platform/heap.h"
#include "platform/system_services.h"
#include "vnpdf/kernel_services.h"
#include "vnpdf/results.h"
#include "writer/pdf_output.h"
#include "writer/security.h"

#include <cstring>

namespace vn {

namespace {

constexpr uint32_t kBufferSize = 64 * 1024;

}  // namespace

StreamOutput::StreamOutput(SaveContext& context, int32_t objectNumber)
    : context_(context), encrypt_(context.security.enabled != 0), length_(0), fill_(0), buffer_(nullptr)
{
    if (encrypt_) {
        uint8_t key[kMaxObjectKeyLength];
        uint32_t keyLength = objectKey(context.security, objectNumber, 0, key);
        cipher_.init(key, keyLength);
        sys::wipeMemory(key, sizeof key);
    }
}

StreamOutput::~StreamOutput()
{
    if (buffer_)
        kernelFree(buffer_);
    // The cipher state gives the key stream away.
    sys::wipeMemory(&cipher_, sizeof cipher_);
}

int32_t StreamOutput::write(const void* bytes, uint32_t count)
{
    if (!buffer_) {
        buffer_ = static_cast<uint8_t*>(kernelAlloc(kBufferSize));
        if (!buffer_) {
            sys::noteOutOfMemory();
            return kErrorNoMemory;
        }
    }
    const uint8_t* in = static_cast<const uint8_t*>(bytes);
    while (count > 0) {
        // With 65,000 bytes gathered and 1,000 given, 536 fill the buffer and are flushed, and 464
        // start the next block.
        uint32_t piece = kBufferSize - fill_;
        if (piece > count)
            piece = count;
        // Encrypts into the buffer, leaving the caller's bytes as they were.
        if (encrypt_)
            cipher_.crypt(in, buffer_ + fill_, piece);
        else
            std::memcpy(buffer_ + fill_, in, piece);
        fill_ += piece;
        length_ += piece;
        in += piece;
        count -= piece;
        if (fill_ == kBufferSize)
            VN_TRY(flush());
    }
    return kSuccess;
}

int32_t StreamOutput::flush()
{
    if (fill_ == 0)
        return kSuccess;
    uint32_t count = fill_;
    // Emptied before the write, so a failed block is not sent again.
    fill_ = 0;
    return writeBytes(context_, buffer_, count);
}

}  // namespace vn
