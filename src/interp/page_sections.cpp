/*
 * Finds the byte ranges of a PostScript file that are needed to show one page: all before the
 * first page, the page itself, and all after the last. The file is fed in chunks to the DSC
 * scanner, whose complaints gather as bits in a word on the caller's stack. Only after the scan
 * finishes are those bits and the page table judged together, and a layout that fails any check
 * yields kNoPageLayout instead of ranges.
 */
#include "interp/page_sections.h"

#include "dsc/dsc_scanner.h"
#include "platform/file_reader.h"
#include "vnpdf/results.h"
#include "platform/heap.h"

#include <cstdio>
#include <cstdlib>
#include <memory>

namespace vn {

namespace {

constexpr int32_t kScanChunk = 65536;

// The scanner's complaints that show pages not laid out as their comments
// say (an EPS header over several pages among them: the scanner then takes
// the file for plain PostScript), as bits of the scan's record.
constexpr uint32_t kLayoutMessages = 1u << kDscMessagePageInTrailer | 1u << kDscMessagePageOrdinal |
                                     1u << kDscMessagePagesWrong | 1u << kDscMessageBeginEnd |
                                     1u << kDscMessageEpsPages;

DscReply noteMessage(void* callerData, DscScanner*, int32_t code, const char*, uint32_t)
{
    // A code outside 0 to 31 has no bit in the 32-bit word, and shifting by it would be undefined.
    if (code >= 0 && code < 32)
        *static_cast<uint32_t*>(callerData) |= 1u << code;
    return kDscReplyIgnore;
}

struct ScannerRelease {
    void operator()(DscScanner* scanner) const { dscDestroy(scanner); }
};

struct FileClose {
    void operator()(FILE* file) const { std::fclose(file); }
};

// Whether the finished scan lays out pageCount pages as findPageSections
// requires.
bool laidOut(const DscScanner& scan, uint32_t messages, int32_t pageCount, uint64_t size)
{
    if (!scan.isDsc || scan.isEps || scan.epsHeader || !scan.prologClosed || (messages & kLayoutMessages))
        return false;
    if (scan.pageOrder == kDscOrderSpecial || scan.pagesValue != pageCount || int64_t(scan.pageCount) != pageCount)
        return false;
    // The count equals pageCount here, which findPageSections has checked to be at least 1, so
    // pages[0] exists.
    if (scan.pages[0].begin == 0)
        return false;
    // Pages must be numbered 1, 2, 3 and touch: if one ends at byte 400, the next begins at 400.
    // Bytes in a gap would otherwise be dropped from every page's ranges.
    for (uint32_t i = 0; i < scan.pageCount; ++i) {
        const DscPage& page = scan.pages[i];
        if (page.ordinal != int32_t(i + 1) || page.end <= page.begin || page.end > size)
            return false;
        if (i + 1 < scan.pageCount && scan.pages[i + 1].begin != page.end)
            return false;
    }
    return true;
}

void addRange(PageSections* sections, uint32_t begin, uint32_t end)
{
    if (end <= begin)
        return;
    // A range that starts where the last one ended extends it, so 0-100 followed by 100-400 is
    // kept as 0-400.
    if (sections->count > 0 && sections->ranges[sections->count - 1].end == begin) {
        sections->ranges[sections->count - 1].end = end;
        return;
    }
    sections->ranges[sections->count++] = {begin, end};
}

}  // namespace

int32_t findPageSections(const char* path, int32_t pageNumber, int32_t pageCount, PageSections* sections)
{
    sections->count = 0;
    if (pageCount < 1 || pageNumber < 1 || pageNumber > pageCount)
        return kNoPageLayout;
    std::unique_ptr<FILE, FileClose> file(sys::openFileForReading(path));
    if (!file)
        return kErrorReadFailed;
    const int64_t size = sys::fileSizeOf(file.get());
    if (size < 0)
        return kErrorReadFailed;
    // The scanner's offsets are 32 bits wide.
    if (size >= int64_t(UINT32_MAX))
        return kNoPageLayout;

    auto* record = static_cast<DscScanner*>(sys::heapCalloc(1, sizeof(DscScanner)));
    if (!record)
        return kErrorNoMemory;
    // Declared before the scanner's owner, so it is destroyed after the scanner that holds its
    // address.
    uint32_t messages = 0;
    record->wholeDocument = 1;
    record->callerData = &messages;
    record->error = noteMessage;
    std::unique_ptr<DscScanner, ScannerRelease> scan(dscCreate(record));
    if (!scan)
        return kErrorNoMemory;
    std::unique_ptr<char[]> chunk(new (std::nothrow) char[kScanChunk]);
    if (!chunk)
        return kErrorNoMemory;
    for (int64_t at = 0; at < size;) {
        int32_t got = sys::readFileAt(file.get(), at, chunk.get(), kScanChunk);
        if (got < 0)
            return kErrorReadFailed;
        // Ends the loop if the file yields nothing before size is reached; at would otherwise stop
        // advancing.
        if (got == 0)
            break;
        int32_t fed = dscFeed(scan.get(), chunk.get(), uint32_t(got));
        if (fed == -1)
            return kErrorNoMemory;
        // Not DSC, or a reply gave up: there is no layout to follow.
        if (fed == 1)
            return kNoPageLayout;
        at += got;
    }
    int32_t finished = dscFinish(scan.get());
    if (finished == -1)
        return kErrorNoMemory;
    if (finished != 0 || !laidOut(*scan, messages, pageCount, uint64_t(size)))
        return kNoPageLayout;

    // With pages at 100-400, 400-900 and 900-1200 in a file of 1300 bytes, page 2 gives 0-100,
    // 400-900 and 1200-1300; page 1 gives 0-400 and 1200-1300.
    const DscPage* pages = scan->pages;
    const DscPage& page = pages[pageNumber - 1];
    addRange(sections, 0, pages[0].begin);
    addRange(sections, page.begin, page.end);
    addRange(sections, pages[pageCount - 1].end, uint32_t(size));
    return kSuccess;
}

}  // namespace vn
