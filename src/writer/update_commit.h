// An incremental update from its start to its commit. The OwnFileBlock is
// written once, last, in one write: until then the block and the stored
// length describe the file as it was, so an update that stops part way, even
// by a killed process, leaves the earlier file with an unfinished tail after
// it. An update that fails part way is undone before it answers: the block
// as it was, and the file cut back to its previous length.
#pragma once

#include "writer/save_context.h"

#include <cstdint>

namespace vn {

constexpr uint32_t kOwnFileBlockValues = 16;  // pagesOffset, lastGroupFirst, xrefSize, fileLength

struct UpdateStart {
    int32_t length = -1;  // the file's length before the update; -1 until it begins
    uint8_t block[kOwnFileBlockValues] = {};
};

// Notes the length and the block of a file that has passed the own-file
// check, and takes pagesOffset, lastGroupFirst and xrefSize into the
// context: 1, or -7. Nothing is written.
int32_t beginUpdate(SaveContext& context, UpdateStart& start);

// Writes the context's pagesOffset, lastGroupFirst, xrefSize and the file's
// length now into the block: 1, or -5.
int32_t commitUpdate(SaveContext& context);

// After a failure between beginUpdate and a successful commit: puts back a
// block that differs, closes the file and, when it has grown and name is a
// path, cuts it back to its previous length. A file reached by a bare name
// only the redirected I/O knows keeps its unfinished tail, which its stored
// length then tells from the file.
void abandonUpdate(SaveContext& context, const UpdateStart& start, const char* name);

}  // namespace vn
