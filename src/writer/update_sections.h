// The pieces every incremental update writes: object 1 again, and the tail
// that makes the update visible: the new page tree root or the rewritten
// page, the cross-reference section and the trailer.
#pragma once

#include "writer/save_context.h"

#include <cstdint>

namespace vn {

// Object 1 in its update form at the end of the file, its offset into
// obj1Offset: 1, -5 or -1.
int32_t writeInfoUpdate(SaveContext& context);

// The update's tail, gathered in memory and written with one write after
// everything it refers to. Readers that rebuild a damaged table take the
// newest version of each object they find, so until the tail is whole the
// file must hold no new version of object 3 or of a page: a tail that
// cannot be written whole has its first byte overwritten, which turns the
// object's first line into a comment and leaves the earlier state in force.
class UpdateTail {
public:
    // The tail starts at the end of the file.
    explicit UpdateTail(SaveContext& context);
    ~UpdateTail();
    UpdateTail(const UpdateTail&) = delete;
    UpdateTail& operator=(const UpdateTail&) = delete;

    // Where the next byte of the tail will stand in the file.
    int32_t position() const { return start_ + int32_t(length_); }

    // Each records or adds text; a failure (memory) is kept and answered by write.
    void beginObject(int32_t objectNumber);
    void add(const char* format, ...) __attribute__((format(printf, 2, 3)));
    // Object 3 with count kids: the page list in order, without the page at
    // index skip (-1: none), with page placed before index insertAt (-1: none;
    // pageList.count: after the last). The context's pagesOffset points at
    // it; the update's commit writes it into the block.
    int32_t addPagesObject(int32_t count, int32_t skip, int32_t page, int32_t insertAt);
    // "xref\r0 2\r", the free head and object 1's entry; the section's offset
    // into xrefOffset.
    void addXrefStart(int32_t* xrefOffset);
    // The in-use entries of first .. first + count - 1 as recorded.
    void addXrefEntries(int32_t first, int32_t count);

    // 1; -5 when the file took less (the tail is then cancelled), -1 when
    // memory ran out before.
    int32_t write();

private:
    // Room for more bytes: kSuccess, or the tail's failure.
    int32_t reserve(uint32_t more);

    SaveContext& context_;
    int32_t start_;
    char* text_;
    uint32_t length_;
    uint32_t capacity_;
    int32_t failure_;
};

// The append or insert update, and the replace update (page_update.cpp).
int32_t writeAppendSection(SaveContext& context);
int32_t writeReplaceSection(SaveContext& context);

}  // namespace vn
