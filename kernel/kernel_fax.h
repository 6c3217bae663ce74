// CCITT data of the kernel's coder library, for the fax codec library. Its
// coders need libtiff, which keeps records for the whole process: coded
// through the kernel's coder library, which stays loaded once loaded, libtiff
// is not loaded and unloaded again with the codec library at every save.
#pragma once

#include "coders/coders.h"

#include <cstdint>

namespace vnk {

// As vncodec::encodeFax; -723 when the coder library cannot be loaded.
int32_t encodeFaxData(vncodec::FaxKind kind, const vncodec::Picture& picture, vncodec::ByteBuffer& out);

}  // namespace vnk
