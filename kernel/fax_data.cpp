/*
 * Passes fax encoding on to the separately loaded coder library; without that library the answer
 * is kErrorCodecMissing.
 */
#include "kernel_coders.h"
#include "kernel_fax.h"
#include "vnpdf/results.h"

namespace vnk {

int32_t encodeFaxData(vncodec::FaxKind kind, const vncodec::Picture& picture, vncodec::ByteBuffer& out)
{
    const KernelCoders* coders = kernelCoders();
    return coders ? coders->encodeFax(kind, picture, out) : vn::kErrorCodecMissing;
}

}  // namespace vnk
