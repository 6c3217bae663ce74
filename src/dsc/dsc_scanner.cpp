// The scanner's life: creating and resetting the record, the feed loop that
// buffers input and hands lines to the section handlers, and the fix-ups
// applied when the input ends.
#include "dsc/dsc_internal.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace vn {

namespace {

// Consumed bytes are dropped from the buffer only past this fill level.
constexpr uint32_t kCompactLevel = 4096;
// No state passes a line on more often than there are states.
constexpr int kMostHandoffs = 16;

void releaseRecord(DscScanner* scanner)
{
    DscFreeHook release = scanner->free;
    void* closure = scanner->closure;
    if (release)
        release(scanner, closure);
    else
        std::free(scanner);
}

// Lines that the section handlers never see: embedded data and its
// brackets.
bool isDataLine(const DscScanner* scanner)
{
    return dscLineBegins(scanner, "%%BeginData:") || dscLineBegins(scanner, "%%BeginBinary:") ||
           dscLineBegins(scanner, "%%EndDocument") || dscLineBegins(scanner, "%%EndData") ||
           dscLineBegins(scanner, "%%EndBinary");
}

void takeInput(DscScanner* scanner, const char** input, uint32_t* remaining)
{
    if (*remaining == 0)
        return;
    if (scanner->dataLength > kCompactLevel) {
        uint32_t kept = scanner->dataLength - scanner->dataIndex;
        std::memmove(scanner->buffer, scanner->buffer + scanner->dataIndex, kept);
        uint64_t offset = uint64_t(scanner->dataOffset) + scanner->dataIndex;
        scanner->dataOffset = offset > UINT32_MAX ? UINT32_MAX : uint32_t(offset);
        scanner->dataLength = kept;
        // line points into the buffer; what it showed has moved.
        scanner->line = nullptr;
        scanner->lineLength = 0;
        scanner->dataIndex = 0;
    }
    uint32_t room = kDscBufferSize - scanner->dataLength;
    uint32_t n = *remaining < room ? *remaining : room;
    if (n) {
        std::memcpy(scanner->buffer + scanner->dataLength, *input, n);
        scanner->dataLength += n;
        *input += n;
        *remaining -= n;
    }
}

// How one pass over the buffered lines ended.
enum Pass { kPassGoOn, kPassReturnZero };

// Hands every complete line to the handlers. memoryFailed tells whether
// the last line handled ran out of memory.
Pass scanLines(DscScanner* scanner, bool* memoryFailed)
{
    for (;;) {
        // Past the PostScript part of a DOS EPS file no line is read any
        // more, so that the lines counted do not depend on the feeds.
        if (scanner->epsPsEnd != 0 && dscLineEnd(scanner) >= scanner->epsPsEnd)
            break;
        if (!nextLine(scanner))
            break;
        if (scanner->epsPsEnd != 0 && dscLineEnd(scanner) > scanner->epsPsEnd)
            return kPassReturnZero;
        if (scanner->endOfInput)
            return kPassReturnZero;
        if (scanner->embeddedDepth != 0 || scanner->skipLines != 0 || isDataLine(scanner))
            continue;
        if (dscLineBegins(scanner, "%%EndComments")) {
            if (!scanner->wholeDocument) {
                scanner->lastId = kDscIdFinished;
                return kPassGoOn;
            }
            // The header's own end; anywhere else the line is a stray comment.
            if (scanner->section == kDscSectionComments) {
                scanner->lastId = kDscIdNone;
                scanner->endComments = dscLineEnd(scanner);
                scanner->section = kDscSectionPrePreview;
                continue;
            }
        }
        int32_t answer = handleSectionLine(scanner);
        for (int handoffs = 1; answer == kDscNextSection && handoffs < kMostHandoffs; ++handoffs)
            answer = handleSectionLine(scanner);
        *memoryFailed = answer == kDscNoMemory;
        if (answer == kDscStop) {
            scanner->lastId = kDscIdFinished;
            return kPassGoOn;
        }
    }
    return kPassGoOn;
}

}  // namespace

void dscReset(DscScanner* scanner)
{
    if (!scanner)
        return;
    if (scanner->pages) {
        for (uint32_t i = 0; i < scanner->pageCount; ++i) {
            dscRelease(scanner, scanner->pages[i].bbox);
            dscRelease(scanner, scanner->pages[i].viewMatrix);
        }
    }
    dscRelease(scanner, scanner->pages);
    dscRelease(scanner, scanner->viewMatrix);
    if (scanner->media) {
        for (uint32_t i = 0; i < scanner->mediaCount; ++i) {
            if (scanner->media[i])
                dscRelease(scanner, scanner->media[i]->mediaBox);
            dscRelease(scanner, scanner->media[i]);
        }
    }
    dscRelease(scanner, scanner->media);
    dscRelease(scanner, scanner->bbox);
    dscRelease(scanner, scanner->pageBbox);
    dscRelease(scanner, scanner->epsHeader);
    releasePool(scanner);

    // Everything but the hooks, closure, callerData, wholeDocument, the buffer
    // and lastLine.
    void* callerData = scanner->callerData;
    std::memset(scanner, 0, offsetof(DscScanner, buffer));
    scanner->callerData = callerData;
    scanner->dataLength = 0;
    scanner->dataIndex = 0;
    scanner->dataOffset = 0;
    scanner->endOfInput = 0;
    scanner->line = nullptr;
    scanner->lineLength = 0;
    scanner->lineEnded = 0;
    scanner->lastWasCr = 0;
    scanner->lineNumber = 1;
    scanner->poolHead = nullptr;
    scanner->poolCurrent = nullptr;
    scanner->section = kDscSectionType;
    scanner->messageClass = kDscMessageClass;
}

DscScanner* dscCreate(DscScanner* scanner)
{
    if (!scanner)
        return nullptr;
    dscReset(scanner);
    // The first pool block: its record, then its data.
    if (startPool(scanner)) {
        scanner->pages = static_cast<DscPage*>(dscAllocate(scanner, kDscPageTableStep * sizeof(DscPage)));
        if (scanner->pages) {
            std::memset(scanner->pages, 0, kDscPageTableStep * sizeof(DscPage));
            scanner->pageCount = 0;
            scanner->pageCapacity = kDscPageTableStep;
            scanner->line = nullptr;
            scanner->dataLength = 0;
            scanner->dataIndex = 0;
            return scanner;
        }
    }
    dscReset(scanner);
    releaseRecord(scanner);
    return nullptr;
}

void dscDestroy(DscScanner* scanner)
{
    if (!scanner)
        return;
    dscReset(scanner);
    releaseRecord(scanner);
}

int32_t dscFeed(DscScanner* scanner, const void* data, uint32_t length)
{
    if (!scanner)
        return kDscNoMemory;
    if (scanner->lastId == kDscIdFinished)
        return kDscIdFinished;
    if (!data && length != 0)
        return kDscNoMemory;
    scanner->lastId = kDscIdNone;
    if (scanner->endOfInput)
        return kDscOk;
    if (length == 0)
        scanner->endOfInput = 1;

    const char* input = static_cast<const char*>(data);
    uint32_t remaining = length;
    bool memoryFailed = false;
    do {
        uint32_t before = dscLineEnd(scanner);
        uint32_t waiting = remaining;
        takeInput(scanner, &input, &remaining);
        if (scanner->section == kDscSectionType) {
            int32_t type = detectStreamType(scanner);
            if (type == kDscNeedMore) {
                if (remaining == waiting && dscLineEnd(scanner) == before)
                    break;
                continue;
            }
            scanner->lastId = type;
            memoryFailed = type == kDscNoMemory;
            if (type == kDscStop) {
                scanner->lastId = kDscIdFinished;
                break;
            }
            // Without a section there is no handler to give lines to; the
            // next feed tries again.
            if (scanner->section == kDscSectionType)
                break;
        }
        if (scanLines(scanner, &memoryFailed) == kPassReturnZero)
            return kDscOk;
        if (remaining == waiting && dscLineEnd(scanner) == before)
            break;
    } while (remaining > 0 && scanner->lastId != kDscIdFinished);

    if (scanner->lastId == kDscIdFinished)
        return kDscIdFinished;
    return memoryFailed ? kDscNoMemory : scanner->lastId;
}

namespace {

// Closes the ends the scan left open: the setup runs to the first page, the
// last page to the trailer, and every section ends where the next present
// one begins.
void joinSections(DscScanner* scanner, DscPage* pages, uint32_t count)
{
    if (count && pages[0].begin != scanner->endSetup && scanner->endSetup != scanner->beginSetup) {
        scanner->endSetup = pages[0].begin;
        dscDebug(scanner, kDscTextSetupWarning);
    }
    if (count && scanner->beginTrailer != 0 && pages[count - 1].end != scanner->beginTrailer) {
        dscDebug(scanner, kDscTextMisplacedTrailer);
        dscDebug(scanner, kDscTextExtendLastPage);
        pages[count - 1].end = scanner->beginTrailer;
    }

    uint32_t* last = &scanner->endComments;
    struct Range {
        uint32_t* begin;
        uint32_t* end;
    };
    const Range sections[] = {{&scanner->beginPreview, &scanner->endPreview},
                              {&scanner->beginDefaults, &scanner->endDefaults},
                              {&scanner->beginProlog, &scanner->endProlog},
                              {&scanner->beginSetup, &scanner->endSetup}};
    for (const Range& range : sections) {
        if (*range.begin != 0)
            *last = *range.begin;
        if (*range.end > *range.begin)
            last = range.end;
    }
    for (uint32_t i = 0; i < count; ++i) {
        if (pages[i].begin != 0)
            *last = pages[i].begin;
        if (pages[i].end > pages[i].begin)
            last = &pages[i].end;
    }
    if (scanner->beginTrailer != 0)
        *last = scanner->beginTrailer;
}

// Puts what the whole document shows against its comments to the message
// hook: the page count, the rules of EPS files, the default medium.
// kDscOk, or kDscStop when the scan ends here.
int32_t checkDocument(DscScanner* scanner, uint32_t count)
{
    if (scanner->pagesValue == 0 && count == 1)
        scanner->pagesValue = 1;
    if (int64_t(count) != int64_t(scanner->pagesValue)) {
        DscReply reply = dscMessage(scanner, kDscMessagePagesWrong, nullptr, 0);
        if (reply == kDscReplyAccept)
            scanner->pagesValue = count > uint32_t(INT32_MAX) ? INT32_MAX : int32_t(count);
        else if (reply == kDscReplyGiveUp)
            return kDscStop;
    }
    if (scanner->isEps && !scanner->bbox) {
        DscReply reply = dscMessage(scanner, kDscMessageEpsNoBbox, nullptr, 0);
        if (reply == kDscReplyIgnore) {
            scanner->isEps = 0;
            return kDscStop;
        }
        if (reply == kDscReplyGiveUp)
            return kDscStop;
    }
    if (scanner->isEps && (count > 1 || scanner->pagesValue > 1)) {
        DscReply reply = dscMessage(scanner, kDscMessageEpsPages, nullptr, 0);
        if (reply == kDscReplyIgnore)
            scanner->isEps = 0;
        else if (reply == kDscReplyGiveUp)
            return kDscStop;
    }
    if (scanner->mediaCount == 1 && !scanner->defaultMedia)
        scanner->defaultMedia = scanner->media[0];
    if (scanner->mediaCount != 0 && !scanner->defaultMedia) {
        DscReply reply = dscMessage(scanner, kDscMessageNoMedia, nullptr, 0);
        if (reply == kDscReplyAccept)
            scanner->defaultMedia = scanner->media[0];
        else if (reply == kDscReplyGiveUp)
            return kDscStop;
    }
    return kDscOk;
}

// Gives every page without a label its number as one: kDscOk, or
// kDscNoMemory.
int32_t labelPages(DscScanner* scanner, DscPage* pages, uint32_t count)
{
    for (uint32_t i = 0; i < count; ++i) {
        if (pages[i].label && pages[i].label[0] != 0)
            continue;
        char number[16];
        std::snprintf(number, sizeof number, "%d", int(i + 1));
        const char* label = poolString(scanner, number, uint32_t(std::strlen(number)));
        if (!label)
            return kDscNoMemory;
        pages[i].label = label;
    }
    return kDscOk;
}

}  // namespace

int32_t dscFinish(DscScanner* scanner)
{
    if (!scanner)
        return kDscNoMemory;
    if (scanner->lastId == kDscIdFinished)
        return kDscOk;
    dscFeed(scanner, nullptr, 0);

    DscPage* pages = scanner->pages;
    uint32_t count = pages ? scanner->pageCount : 0;
    joinSections(scanner, pages, count);
    int32_t result = checkDocument(scanner, count);
    if (result != kDscOk)
        return result;
    return labelPages(scanner, pages, count);
}

}  // namespace vn
