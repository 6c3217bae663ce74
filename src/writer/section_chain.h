// Whether an own file's cross-reference sections read, from the newest one
// through every /Prev, without a rebuild. An update names the newest
// section as its /Prev: written on top of a broken chain, it leaves a file
// that no reader opens.
#pragma once

#include "writer/save_context.h"

#include <cstdint>

namespace vn {

// Reads the chain of the file open in context.file (reached by fileName)
// with the PDF reader, the handle closed meanwhile and reopened at its
// position: 1; -727 when the chain needs a rebuild; -1, -7, -14 or 0 as
// reaching the file by name and reopening it answer. Nothing is written.
int32_t checkSectionChain(SaveContext& context, const char* fileName);

// The same verdict for an open table, whether or not its passwords opened
// it: false when it was rebuilt or could not be read at all.
struct XrefTable;
bool chainReadsWithoutRebuild(const XrefTable& table);

}  // namespace vn
