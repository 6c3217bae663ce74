/*
 * Writes the closing pieces of an incremental update: object 1 goes straight to the end of the
 * file, while the tail's text collects in a heap buffer and reaches the file in one write. An
 * UpdateTail fixes its start when it is constructed, so nothing else may be appended between then
 * and its write. Offsets recorded in the context come back as cross-reference entries. The first
 * failure is kept in failure_; after it no more text is added, and write answers with it.
 */
#include "writer/update_sections.h"

#include "platform/redirected_io.h"
#include "vnpdf/results.h"
#include "writer/own_file.h"
#include "writer/pdf_output.h"
#include "writer/raster_layout.h"
#include "platform/heap.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace vn {

namespace {

// The recorded offset of objectNumber's newest entry, or -1.
int32_t recordedOffset(const SaveContext& context, int32_t objectNumber)
{
    // Searched from the end, so that of two entries for one object the later one wins.
    for (uint32_t i = context.offsets.count; i-- > 0;) {
        auto* entry = static_cast<const ObjectOffsetEntry*>(context.offsets.at(i));
        if (entry->objectNumber == objectNumber)
            return entry->offset;
    }
    return -1;
}

// What turns a cancelled tail's first line into a comment.
constexpr char kCancelledTail[] = "%";
constexpr char kStartxrefKeyword[] = "startxref";

}  // namespace

int32_t writeInfoUpdate(SaveContext& context)
{
    int32_t end = redirectedSeek(context.file, 0, kSeekEnd);
    if (end < 0)
        return kErrorShortWrite;
    context.obj1Offset = end;
    VN_TRY(vn::beginObject(context, 1));
    return writeText(context, kInfoObjectUpdate);
}

UpdateTail::UpdateTail(SaveContext& context)
    : context_(context), start_(redirectedSeek(context.file, 0, kSeekEnd)), text_(nullptr), length_(0),
      capacity_(0), failure_(kSuccess)
{
    if (start_ < 0)
        failure_ = kErrorShortWrite;
}

UpdateTail::~UpdateTail() { std::free(text_); }

int32_t UpdateTail::reserve(uint32_t more)
{
    // One return serves both cases: when there is room, failure_ is still kSuccess.
    if (failure_ != kSuccess || length_ + more <= capacity_)
        return failure_;
    uint32_t capacity = capacity_ ? capacity_ : 1024;
    // Doubles until the text fits: a need of 3000 bytes takes 1024 to 4096.
    while (capacity < length_ + more)
        capacity *= 2;
    // Held in grown first, so that text_ keeps the old block for the destructor when this fails.
    char* grown = static_cast<char*>(sys::heapRealloc(text_, capacity));
    if (!grown) {
        failure_ = kErrorNoMemory;
        return failure_;
    }
    text_ = grown;
    capacity_ = capacity;
    return kSuccess;
}

void UpdateTail::beginObject(int32_t objectNumber)
{
    if (failure_ != kSuccess)
        return;
    // Call this before adding the object's text, because position() moves on with every add.
    ObjectOffsetEntry entry = {position(), objectNumber, 1};
    failure_ = context_.offsets.append(&entry);
}

void UpdateTail::add(const char* format, ...)
{
    va_list arguments;
    va_start(arguments, format);
    // The first pass only measures. It uses up the argument list, which is therefore started again
    // for the second. The extra byte reserved is for the terminator, which length_ leaves out, so
    // the next text overwrites it.
    int length = std::vsnprintf(nullptr, 0, format, arguments);
    va_end(arguments);
    if (length < 0 || reserve(uint32_t(length) + 1) != kSuccess)
        return;
    va_start(arguments, format);
    std::vsnprintf(text_ + length_, capacity_ - length_, format, arguments);
    va_end(arguments);
    length_ += uint32_t(length);
}

int32_t UpdateTail::addPagesObject(int32_t count, int32_t skip, int32_t page, int32_t insertAt)
{
    if (failure_ != kSuccess)
        return failure_;
    context_.pagesOffset = position();
    beginObject(3);
    add(kPagesObjectUpdateStart, count);
    uint32_t pages = context_.pageList.count;
    // Runs one step past the last page, so that insertAt can equal the page count. With pages 5
    // and 9, skip 0, page 12 and insertAt 0, the kids are 12 and 9: a replacement. count is
    // written as given and has to match.
    for (uint32_t i = 0; i <= pages; ++i) {
        if (int32_t(i) == insertAt)
            add(kKidReference, page);
        if (i < pages && int32_t(i) != skip)
            add(kKidReference, *static_cast<const int32_t*>(context_.pageList.at(i)));
    }
    add("%s", kPagesObjectUpdateEnd);
    return kSuccess;
}

void UpdateTail::addXrefStart(int32_t* xrefOffset)
{
    *xrefOffset = position();
    add(kXrefUpdateStart, 2);
    addXrefEntries(1, 1);
}

void UpdateTail::addXrefEntries(int32_t first, int32_t count)
{
    for (int32_t i = 0; i < count; ++i) {
        char digits[16];
        // Ten digits keep the entry's width fixed: 1234 becomes 0000001234. Each object listed
        // must have been recorded before, as -1 is no offset.
        std::snprintf(digits, sizeof digits, "%010d", recordedOffset(context_, first + i));
        add(kXrefEntryUpdate, digits);
    }
}

int32_t UpdateTail::write()
{
    if (failure_ != kSuccess)
        return failure_;
    if (redirectedSeek(context_.file, start_, kSeekStart) != start_)
        return kErrorShortWrite;
    int32_t written = redirectedWrite(context_.file, text_, length_);
    if (written == int32_t(length_))
        return kSuccess;
    // Best effort, since a full disk still lets bytes be overwritten: the
    // first line becomes a comment, and so does a startxref line already
    // written, which would send readers to the cancelled object.
    const char* startxref = nullptr;
    for (const char* at = text_; (at = static_cast<const char*>(std::memchr(at, 's', length_ - uint32_t(at - text_))));
         ++at)
        if (uint32_t(at - text_) + sizeof kStartxrefKeyword - 1 <= length_ &&
            std::memcmp(at, kStartxrefKeyword, sizeof kStartxrefKeyword - 1) == 0)
            startxref = at;
    if (redirectedSeek(context_.file, start_, kSeekStart) == start_)
        redirectedWriteExact(context_.file, kCancelledTail, 1);
    // Only when at least the keyword's first byte reached the file: with the keyword at 500, a
    // count of 500 leaves it alone and 501 does not. A negative count fails the test too.
    if (startxref && written > startxref - text_) {
        int32_t at = start_ + int32_t(startxref - text_);
        if (redirectedSeek(context_.file, at, kSeekStart) == at)
            redirectedWriteExact(context_.file, kCancelledTail, 1);
    }
    return kErrorShortWrite;
}

}  // namespace vn
