// Any bytes as a file described by fltInfo: format detection (PDF, PostScript,
// EPS, the DOS EPS binary header, the kernel's own EPS files), the DSC header
// or the PDF page query behind it, and the first-bytes checks on their own.
// The page, resolution, depth and detection flags vary with the input's size.
#include "filter/format_detection.h"
#include "vnkernel_host.h"
#include "vnpdf/filter.h"

#include <cstdint>

#include "input_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size >= vn::kDetectLength) {
        vn::FileKind kind;
        vn::classifyFirstBytes(data, 0, &kind);
        vn::classifyFirstBytes(data, kDetectAsPostScript, &kind);
    }
    vn::isOwnEpsFile(reinterpret_cast<const char*>(data),
                     uint32_t(size < vn::kFirstBytesLength ? size : vn::kFirstBytesLength));

    vn::fuzz::InputFile input(data, size);
    if (input.ok()) {
        static const int32_t kDepths[] = {0, 1, 8, 24};
        int32_t page = int32_t(size % 3) + 1;
        int32_t dpi = size % 2 ? 300 : 72;
        InfoRequest* request = vnk::createInfoRequest(input.name(), page, dpi, dpi, kDepths[size % 4], nullptr);
        if (request) {
            if (size % 5 == 0)
                request->fileInfo->detectFlags = kDetectAsPostScript;
            fltInfo(request);
            vnk::freeInfoRequest(request);
        }
    }
    return 0;
}
