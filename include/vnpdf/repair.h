// fltRepairFile: cuts the unfinished update off a raster PDF of this filter
// that a killed process left longer than its stored length. For the
// command-line tool and other hosts that find the export by name; the kernel
// does not call it.
#pragma once

#include "vnpdf/abi.h"

#include <cstdint>

extern "C" {

struct RepairRequest {
    // In: the file by path, opened through the kernel's file functions.
    const char* fileName;
    // Out, filled when the answer is 1.
    int32_t storedLength;  // the length the file's block records: its length now
    int32_t removedBytes;  // bytes of the unfinished update cut off; 0 when there were none
};

typedef int32_t(VN_STDCALL* RepairFunction)(RepairRequest* request);

// 1 when the file is, up to its stored length, an intact file of this filter
// (own header, a stored length no longer than the file, a block that agrees
// with a readable newest section and page tree) and is now that long.
// -727 when it is not, or is shorter than its stored length; -13 without a
// request or with a name that is no path; -14 when it cannot be opened for
// writing or cut; -7 when a read fails; -1 when memory is short. Every
// answer but 1 leaves the file as it was.
VN_EXPORT int32_t VN_STDCALL fltRepairFile(RepairRequest* request);

}
