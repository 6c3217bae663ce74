// Any bytes as a raster PDF of this writer's own: the own-file check, the
// page list of the newest page tree and the previous section's startxref,
// each through the kernel's file functions as the writer reads them.
#include "filter/format_detection.h"
#include "vnpdf/kernel_services.h"
#include "writer/grow_array.h"
#include "writer/own_file.h"

#include <cstdint>
#include <cstdlib>

#include "input_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    vn::fuzz::InputFile input(data, size);
    int32_t file = input.ok() ? kernelOpen(input.name(), 0, 0, 0) : -1;
    if (file >= 0) {
        vn::checkOwnFile(file);
        vn::isOwnRasterPdf(file);
        vn::GrowArray pages(sizeof(int32_t), 20);
        int32_t count = 0;
        if (vn::readPageList(file, &pages, &count) == 1 && (count < 1 || count > 9999))
            std::abort();
        int32_t startxref = 0;
        vn::readPreviousSection(file, &startxref);
        kernelClose(file, 0);
    }
    return 0;
}
