// The section state machine: one handler per pair of states, each keeping
// its section's offsets current, storing values through the comment parsers
// and deciding where the next section begins.
#include "dsc/dsc_internal.h"

#include <cstdio>
#include <cstring>

namespace vn {

namespace {

// The keyword a line is matched against: the line itself, or for a "%%+"
// continuation the last line that was not one.
struct KeywordLine {
    const char* text;
    uint32_t length;
    bool continuation;
};

bool keywordIs(const KeywordLine& key, const char* keyword)
{
    return dscTextBegins(key.text, key.length, keyword);
}

uint32_t valuePosition(const KeywordLine& key, uint32_t keywordLength)
{
    return key.continuation ? 3 : keywordLength;
}

// The continuation rule of the header and the trailer.
KeywordLine keywordLine(DscScanner* scanner)
{
    if (dscLineBegins(scanner, "%%+")) {
        const void* end = std::memchr(scanner->lastLine, 0, kDscLastLineSize);
        uint32_t length = end ? uint32_t(static_cast<const char*>(end) - scanner->lastLine) : kDscLastLineSize;
        return {scanner->lastLine, length, true};
    }
    uint32_t n = scanner->lineLength < kDscLastLineSize - 1 ? scanner->lineLength : kDscLastLineSize - 1;
    std::memcpy(scanner->lastLine, scanner->line, n);
    scanner->lastLine[n] = 0;
    return {scanner->line, scanner->lineLength, false};
}

bool isBlankLine(const DscScanner* scanner)
{
    return scanner->lineLength > 0 && dscIsLineEnd(scanner->line[0]);
}

bool isSectionStart(const DscScanner* scanner)
{
    static const char* const kStarts[] = {"%%BeginPreview", "%%BeginDefaults", "%%BeginProlog", "%%BeginSetup",
                                          "%%Page:",        "%%Trailer",       "%%EOF"};
    for (const char* start : kStarts) {
        if (dscLineBegins(scanner, start))
            return true;
    }
    return false;
}

// "%" followed by a space, tab, CR or LF: an ordinary comment.
bool isPlainComment(const DscScanner* scanner)
{
    if (scanner->lineLength < 2 || scanner->line[0] != '%')
        return false;
    char c = scanner->line[1];
    return dscIsBlank(c) || dscIsLineEnd(c);
}

bool beginsPercent(const DscScanner* scanner) { return scanner->lineLength > 0 && scanner->line[0] == '%'; }

void raiseDepth(int32_t* depth)
{
    if (*depth < INT32_MAX)
        ++*depth;
}

void lowerDepth(int32_t* depth)
{
    if (*depth > INT32_MIN)
        --*depth;
}

// The block comments that open and close Font, Feature, Resource and
// ProcSet blocks; fontsAndProcSets is false where only Feature and
// Resource blocks belong.
bool countBlock(DscScanner* scanner, bool fontsAndProcSets)
{
    struct Block {
        const char* keyword;
        int32_t id;
        int32_t* depth;
        bool raises;
        bool everywhere;
    };
    const Block blocks[] = {
        {"%%BeginFont:", kDscIdBeginFont, &scanner->fontDepth, true, false},
        {"%%EndFont", kDscIdEndFont, &scanner->fontDepth, false, false},
        {"%%BeginFeature:", kDscIdBeginFeature, &scanner->featureDepth, true, true},
        {"%%EndFeature", kDscIdEndFeature, &scanner->featureDepth, false, true},
        {"%%BeginResource:", kDscIdBeginResource, &scanner->resourceDepth, true, true},
        {"%%EndResource", kDscIdEndResource, &scanner->resourceDepth, false, true},
        {"%%BeginProcSet:", kDscIdBeginProcSet, &scanner->procSetDepth, true, false},
        {"%%EndProcSet", kDscIdEndProcSet, &scanner->procSetDepth, false, false},
    };
    for (const Block& block : blocks) {
        if ((block.everywhere || fontsAndProcSets) && dscLineBegins(scanner, block.keyword)) {
            scanner->lastId = block.id;
            if (block.raises)
                raiseDepth(block.depth);
            else
                lowerDepth(block.depth);
            return true;
        }
    }
    return false;
}

// Message 12 for every kind of block still open where a section ends.
// Answers kDscStop when a reply gave up.
int32_t checkOpenBlocks(DscScanner* scanner)
{
    struct Kind {
        int32_t depth;
        const char* word;
    };
    const Kind kinds[] = {{scanner->fontDepth, "Font"},
                          {scanner->featureDepth, "Feature"},
                          {scanner->resourceDepth, "Resource"},
                          {scanner->procSetDepth, "ProcSet"}};
    bool stop = false;
    for (const Kind& kind : kinds) {
        if (kind.depth == 0)
            continue;
        char text[512];
        uint32_t n = scanner->lineLength < 254 ? scanner->lineLength : 254;
        std::memcpy(text, scanner->line, n);
        int written = std::snprintf(text + n, sizeof text - n, kDscTextOpenBlock, kind.word, kind.word);
        uint32_t length = n + (written > 0 ? uint32_t(written) : 0);
        if (dscMessage(scanner, kDscMessageBeginEnd, text, length) == kDscReplyGiveUp)
            stop = true;
    }
    return stop ? kDscStop : kDscOk;
}

int32_t sectionEnded(DscScanner* scanner, int32_t otherwise)
{
    return checkOpenBlocks(scanner) == kDscStop ? kDscStop : otherwise;
}

int32_t commentsLine(DscScanner* scanner)
{
    if (!dscLineBegins(scanner, "%%BeginComments")) {
        if (isSectionStart(scanner) || isPlainComment(scanner) || !beginsPercent(scanner) ||
            dscLineBegins(scanner, "%%Begin")) {
            scanner->endComments = dscLineStart(scanner);
            scanner->section = kDscSectionPrePreview;
            return kDscNextSection;
        }
    }
    KeywordLine key = keywordLine(scanner);
    int32_t answer = kDscOk;
    bool matched = true;
    if (keywordIs(key, "%%Pages:")) {
        scanner->lastId = kDscIdPages;
        answer = parsePages(scanner, valuePosition(key, 8));
    } else if (keywordIs(key, "%%Creator:")) {
        scanner->lastId = kDscIdCreator;
        answer = parseText(scanner, &scanner->creator, 10, key.continuation);
    } else if (keywordIs(key, "%%CreationDate:")) {
        scanner->lastId = kDscIdCreationDate;
        answer = parseText(scanner, &scanner->creationDate, 15, key.continuation);
    } else if (keywordIs(key, "%%Title:")) {
        scanner->lastId = kDscIdTitle;
        answer = parseText(scanner, &scanner->title, 8, key.continuation);
    } else if (keywordIs(key, "%%For:")) {
        scanner->lastId = kDscIdFor;
        answer = parseText(scanner, &scanner->forWhom, 6, key.continuation);
    } else if (keywordIs(key, "%%LanguageLevel:")) {
        scanner->lastId = kDscIdLanguageLevel;
        answer = parseLanguageLevel(scanner, valuePosition(key, 16));
    } else if (keywordIs(key, "%%BoundingBox:")) {
        scanner->lastId = kDscIdBoundingBox;
        answer = parseBox(scanner, &scanner->bbox, valuePosition(key, 14));
    } else if (keywordIs(key, "%%HiResBoundingBox:")) {
        scanner->lastId = kDscIdBoundingBox;
        dscRelease(scanner, scanner->bbox);
        scanner->bbox = nullptr;
        answer = parseBox(scanner, &scanner->bbox, valuePosition(key, 19));
    } else if (keywordIs(key, "%%CropBox:")) {
        scanner->lastId = kDscIdBoundingBox;
        dscRelease(scanner, scanner->bbox);
        scanner->bbox = nullptr;
        answer = parseBox(scanner, &scanner->bbox, valuePosition(key, 10));
    } else if (keywordIs(key, "%%Orientation:")) {
        scanner->lastId = kDscIdOrientation;
        answer = parseOrientation(scanner, &scanner->orientation, valuePosition(key, 14));
    } else if (keywordIs(key, "%%PageOrder:")) {
        scanner->lastId = kDscIdPageOrder;
        answer = parsePageOrder(scanner, valuePosition(key, 13));
    } else if (keywordIs(key, "%%DocumentMedia:")) {
        scanner->lastId = kDscIdDocumentMedia;
        answer = parseDocumentMedia(scanner, valuePosition(key, 16));
    } else if (keywordIs(key, "%%DocumentPaperSizes:")) {
        scanner->lastId = kDscIdDocumentPaperSizes;
        answer = parsePaperList(scanner, kDscPaperSizes, valuePosition(key, 21));
    } else if (keywordIs(key, "%%DocumentPaperForms:")) {
        scanner->lastId = kDscIdDocumentPaperForms;
        answer = parsePaperList(scanner, kDscPaperForms, valuePosition(key, 21));
    } else if (keywordIs(key, "%%DocumentPaperColors:")) {
        scanner->lastId = kDscIdDocumentPaperColors;
        answer = parsePaperList(scanner, kDscPaperColours, valuePosition(key, 22));
    } else if (keywordIs(key, "%%DocumentPaperWeights:")) {
        scanner->lastId = kDscIdDocumentPaperWeights;
        answer = parsePaperList(scanner, kDscPaperWeights, valuePosition(key, 23));
    } else if (keywordIs(key, "%%DocumentData:")) {
        scanner->lastId = kDscIdDocumentData;
        answer = parseDocumentData(scanner, valuePosition(key, 15));
    } else if (keywordIs(key, "%%Requirements:")) {
        scanner->lastId = kDscIdRequirements;
    } else if (keywordIs(key, "%%DocumentNeededFonts:")) {
        scanner->lastId = kDscIdDocumentNeededFonts;
    } else if (keywordIs(key, "%%DocumentSuppliedFonts:")) {
        scanner->lastId = kDscIdDocumentSuppliedFonts;
    } else {
        matched = false;
    }
    // A reply that gave up stops the scan; no memory is reported as such.
    if (answer != kDscOk)
        return answer;
    if (!matched && !isPlainComment(scanner)) {
        scanner->lastId = kDscIdUnknown;
        dscReportUnknown(scanner);
    }
    scanner->endComments = dscLineEnd(scanner);
    return kDscOk;
}

// The state before an optional section (preview, defaults, setup): blank
// lines are passed over, the section's opening comment opens it, and any
// other line belongs to what follows.
struct OptionalSection {
    const char* opening;
    int32_t id;
    uint32_t* begin;
    uint32_t* end;
    DscSection open;
    DscSection next;
};

int32_t optionalSectionLine(DscScanner* scanner, const OptionalSection& section)
{
    if (isBlankLine(scanner))
        return kDscOk;
    if (dscLineBegins(scanner, section.opening)) {
        scanner->lastId = section.id;
        *section.begin = dscLineStart(scanner);
        *section.end = dscLineEnd(scanner);
        scanner->section = section.open;
        return kDscOk;
    }
    scanner->section = section.next;
    return kDscNextSection;
}

int32_t previewLine(DscScanner* scanner)
{
    if (scanner->section == kDscSectionPrePreview)
        return optionalSectionLine(scanner, {"%%BeginPreview", kDscIdBeginPreview, &scanner->beginPreview,
                                             &scanner->endPreview, kDscSectionPreview, kDscSectionPreDefaults});
    if (dscLineBegins(scanner, "%%BeginPreview")) {
        // only moves the end
    } else if (isSectionStart(scanner)) {
        scanner->endPreview = dscLineStart(scanner);
        scanner->section = kDscSectionPreDefaults;
        return kDscNextSection;
    } else if (dscLineBegins(scanner, "%%EndPreview")) {
        scanner->lastId = kDscIdEndPreview;
        scanner->endPreview = dscLineEnd(scanner);
        scanner->section = kDscSectionPreDefaults;
        return kDscOk;
    } else if (!beginsPercent(scanner) || dscLineBegins(scanner, "%%")) {
        scanner->lastId = kDscIdUnknown;
        dscReportUnknown(scanner);
    }
    scanner->endPreview = dscLineEnd(scanner);
    return kDscOk;
}

int32_t defaultsLine(DscScanner* scanner)
{
    if (scanner->section == kDscSectionPreDefaults)
        return optionalSectionLine(scanner, {"%%BeginDefaults", kDscIdBeginDefaults, &scanner->beginDefaults,
                                             &scanner->endDefaults, kDscSectionDefaults, kDscSectionPreProlog});
    int32_t answer = kDscOk;
    if (dscLineBegins(scanner, "%%") && !dscLineBegins(scanner, "%%BeginPreview") &&
        !dscLineBegins(scanner, "%%BeginDefaults")) {
        if (isSectionStart(scanner)) {
            scanner->endDefaults = dscLineStart(scanner);
            scanner->section = kDscSectionPreProlog;
            return kDscNextSection;
        }
        if (dscLineBegins(scanner, "%%EndDefaults")) {
            scanner->lastId = kDscIdEndDefaults;
            scanner->endDefaults = dscLineEnd(scanner);
            scanner->section = kDscSectionPreProlog;
            return kDscOk;
        }
        if (dscLineBegins(scanner, "%%PageMedia:")) {
            scanner->lastId = kDscIdPageMedia;
            answer = parseMediumReference(scanner, &scanner->defaultMedia, 12);
        } else if (dscLineBegins(scanner, "%%PageOrientation:")) {
            scanner->lastId = kDscIdPageOrientation;
            answer = parseOrientation(scanner, &scanner->orientation, 18);
        } else if (dscLineBegins(scanner, "%%PageBoundingBox:")) {
            scanner->lastId = kDscIdPageBoundingBox;
            answer = parseBox(scanner, &scanner->pageBbox, 18);
        } else if (dscLineBegins(scanner, "%%ViewingOrientation:")) {
            scanner->lastId = kDscIdViewingOrientation;
            answer = parseViewMatrix(scanner, &scanner->viewMatrix, 21);
        } else {
            scanner->lastId = kDscIdUnknown;
            dscReportUnknown(scanner);
        }
    }
    if (answer != kDscOk)
        return answer;
    scanner->endDefaults = dscLineEnd(scanner);
    return kDscOk;
}

// A line inside the prolog; lastId is left alone unless the line is a
// comment the prolog knows.
int32_t prologContent(DscScanner* scanner)
{
    if (dscLineBegins(scanner, "%%") && !dscLineBegins(scanner, "%%BeginPreview") &&
        !dscLineBegins(scanner, "%%BeginDefaults") && !dscLineBegins(scanner, "%%BeginProlog")) {
        if (isSectionStart(scanner)) {
            scanner->endProlog = dscLineStart(scanner);
            scanner->section = kDscSectionPreSetup;
            return sectionEnded(scanner, kDscNextSection);
        }
        if (dscLineBegins(scanner, "%%EndProlog")) {
            scanner->lastId = kDscIdEndProlog;
            scanner->endProlog = dscLineEnd(scanner);
            scanner->section = kDscSectionPreSetup;
            return sectionEnded(scanner, kDscOk);
        }
        if (!countBlock(scanner, true)) {
            scanner->lastId = kDscIdUnknown;
            dscReportUnknown(scanner);
        }
    }
    scanner->endProlog = dscLineEnd(scanner);
    return kDscOk;
}

int32_t prologLine(DscScanner* scanner)
{
    if (scanner->section == kDscSectionPreProlog) {
        if (isSectionStart(scanner) && !dscLineBegins(scanner, "%%BeginProlog")) {
            scanner->section = kDscSectionPreSetup;
            return kDscNextSection;
        }
        // Any other line opens the prolog, a blank one included.
        scanner->lastId = kDscIdBeginProlog;
        scanner->beginProlog = dscLineStart(scanner);
        scanner->endProlog = dscLineEnd(scanner);
        scanner->section = kDscSectionProlog;
        if (dscLineBegins(scanner, "%%BeginProlog"))
            return kDscOk;
        return prologContent(scanner);
    }
    return prologContent(scanner);
}

int32_t setupLine(DscScanner* scanner)
{
    if (scanner->section == kDscSectionPreSetup)
        return optionalSectionLine(scanner, {"%%BeginSetup", kDscIdBeginSetup, &scanner->beginSetup,
                                             &scanner->endSetup, kDscSectionSetup, kDscSectionPrePage});
    if (dscLineBegins(scanner, "%%") && !dscLineBegins(scanner, "%%BeginPreview") &&
        !dscLineBegins(scanner, "%%BeginDefaults") && !dscLineBegins(scanner, "%%BeginProlog") &&
        !dscLineBegins(scanner, "%%BeginSetup")) {
        if (isSectionStart(scanner)) {
            scanner->endSetup = dscLineStart(scanner);
            scanner->section = kDscSectionPrePage;
            return sectionEnded(scanner, kDscNextSection);
        }
        if (dscLineBegins(scanner, "%%EndSetup")) {
            scanner->lastId = kDscIdEndSetup;
            scanner->endSetup = dscLineEnd(scanner);
            scanner->section = kDscSectionPrePage;
            return sectionEnded(scanner, kDscOk);
        }
        if (countBlock(scanner, false)) {
            // counted
        } else if (dscLineBegins(scanner, "%%Feature:")) {
            scanner->lastId = kDscIdFeature;
        } else if (dscLineBegins(scanner, "%%PaperColor:")) {
            scanner->lastId = kDscIdPaperColor;
        } else if (dscLineBegins(scanner, "%%PaperForm:")) {
            scanner->lastId = kDscIdPaperForm;
        } else if (dscLineBegins(scanner, "%%PaperWeight:")) {
            scanner->lastId = kDscIdPaperWeight;
        } else if (dscLineBegins(scanner, "%%PaperSize:")) {
            scanner->lastId = kDscIdPaperSize;
            parsePaperSize(scanner, &scanner->defaultMedia, 12);
        } else {
            scanner->lastId = kDscIdUnknown;
            dscReportUnknown(scanner);
        }
    }
    scanner->endSetup = dscLineEnd(scanner);
    return kDscOk;
}

// The end of the last section present before the pages.
uint32_t* lastSectionEnd(DscScanner* scanner)
{
    uint32_t* ends[] = {&scanner->endSetup, &scanner->endProlog, &scanner->endDefaults, &scanner->endPreview,
                        &scanner->endComments};
    for (uint32_t* end : ends) {
        if (*end != 0)
            return end;
    }
    return &scanner->beginComments;
}

int32_t pageLine(DscScanner* scanner)
{
    if (scanner->section == kDscSectionPrePage) {
        if (!dscLineBegins(scanner, "%%Page:")) {
            *lastSectionEnd(scanner) = dscLineStart(scanner);
            if (dscLineBegins(scanner, "%%Trailer") || dscLineBegins(scanner, "%%EOF")) {
                scanner->section = kDscSectionPreTrailer;
                return kDscNextSection;
            }
            return kDscOk;
        }
        scanner->section = kDscSectionPage;
    }
    DscPage* last = scanner->pageCount ? &scanner->pages[scanner->pageCount - 1] : nullptr;
    int32_t answer = kDscOk;
    if (!dscLineBegins(scanner, "%%") || dscLineBegins(scanner, "%%BeginPreview") ||
        dscLineBegins(scanner, "%%BeginDefaults") || dscLineBegins(scanner, "%%BeginProlog") ||
        dscLineBegins(scanner, "%%BeginSetup")) {
        // page content
    } else if (dscLineBegins(scanner, "%%Page:")) {
        scanner->lastId = kDscIdPage;
        if (last)
            last->end = dscLineStart(scanner);
        if (checkOpenBlocks(scanner) == kDscStop)
            return kDscStop;
        return parsePage(scanner);
    } else if (dscLineBegins(scanner, "%%Trailer")) {
        if (last)
            last->end = dscLineStart(scanner);
        scanner->section = kDscSectionPreTrailer;
        return sectionEnded(scanner, kDscNextSection);
    } else if (dscLineBegins(scanner, "%%EOF")) {
        if (last)
            last->end = dscLineStart(scanner);
        return sectionEnded(scanner, kDscOk);
    } else if (dscLineBegins(scanner, "%%PageTrailer")) {
        scanner->lastId = kDscIdPageTrailer;
    } else if (dscLineBegins(scanner, "%%BeginPageSetup")) {
        scanner->lastId = kDscIdBeginPageSetup;
    } else if (dscLineBegins(scanner, "%%EndPageSetup")) {
        scanner->lastId = kDscIdEndPageSetup;
    } else if (dscLineBegins(scanner, "%%PaperColor:")) {
        scanner->lastId = kDscIdPaperColor;
    } else if (dscLineBegins(scanner, "%%PaperForm:")) {
        scanner->lastId = kDscIdPaperForm;
    } else if (dscLineBegins(scanner, "%%PaperWeight:")) {
        scanner->lastId = kDscIdPaperWeight;
    } else if (dscLineBegins(scanner, "%%IncludeFont:")) {
        scanner->lastId = kDscIdIncludeFont;
    } else if (dscLineBegins(scanner, "%%PageMedia:")) {
        scanner->lastId = kDscIdPageMedia;
        if (last)
            answer = parseMediumReference(scanner, &last->media, 12);
    } else if (dscLineBegins(scanner, "%%PaperSize:")) {
        scanner->lastId = kDscIdPaperSize;
        if (last)
            answer = parsePaperSize(scanner, &last->media, 12);
    } else if (dscLineBegins(scanner, "%%PageOrientation:")) {
        scanner->lastId = kDscIdPageOrientation;
        if (last)
            answer = parseOrientation(scanner, &last->orientation, 18);
    } else if (dscLineBegins(scanner, "%%PageBoundingBox:")) {
        scanner->lastId = kDscIdPageBoundingBox;
        if (last)
            answer = parseBox(scanner, &last->bbox, 18);
    } else if (dscLineBegins(scanner, "%%ViewingOrientation:")) {
        scanner->lastId = kDscIdViewingOrientation;
        if (last)
            answer = parseViewMatrix(scanner, &last->viewMatrix, 21);
    } else if (!countBlock(scanner, true)) {
        scanner->lastId = kDscIdUnknown;
        dscReportUnknown(scanner);
    }
    if (answer != kDscOk)
        return answer;
    if (last)
        last->end = dscLineEnd(scanner);
    return kDscOk;
}

int32_t trailerLine(DscScanner* scanner)
{
    if (scanner->section == kDscSectionPreTrailer) {
        if (dscLineBegins(scanner, "%%Trailer") || dscLineBegins(scanner, "%%EOF")) {
            scanner->lastId = dscLineBegins(scanner, "%%Trailer") ? kDscIdTrailer : kDscIdEof;
            scanner->beginTrailer = dscLineStart(scanner);
            scanner->endTrailer = dscLineEnd(scanner);
            scanner->section = kDscSectionTrailer;
            return kDscOk;
        }
        if (scanner->beginSetup != 0)
            scanner->endSetup = dscLineEnd(scanner);
        else if (scanner->beginProlog != 0)
            scanner->endProlog = dscLineEnd(scanner);
        return kDscOk;
    }
    KeywordLine key = keywordLine(scanner);
    int32_t answer = kDscOk;
    if (!key.continuation && keywordIs(key, "%%EOF")) {
        scanner->lastId = kDscIdEof;
    } else if (!key.continuation && keywordIs(key, "%%Trailer")) {
        scanner->lastId = kDscIdTrailer;
        scanner->beginTrailer = dscLineStart(scanner);
    } else if (keywordIs(key, "%%Pages:")) {
        scanner->lastId = kDscIdPages;
        answer = parsePages(scanner, valuePosition(key, 8));
    } else if (keywordIs(key, "%%BoundingBox:")) {
        scanner->lastId = kDscIdBoundingBox;
        answer = parseBox(scanner, &scanner->bbox, valuePosition(key, 14));
    } else if (keywordIs(key, "%%Orientation:")) {
        scanner->lastId = kDscIdOrientation;
        answer = parseOrientation(scanner, &scanner->orientation, valuePosition(key, 14));
    } else if (keywordIs(key, "%%PageOrder:")) {
        scanner->lastId = kDscIdPageOrder;
        answer = parsePageOrder(scanner, valuePosition(key, 13));
    } else if (keywordIs(key, "%%DocumentMedia:")) {
        scanner->lastId = kDscIdDocumentMedia;
        answer = parseDocumentMedia(scanner, valuePosition(key, 16));
    } else if (keywordIs(key, "%%DocumentNeededFonts:")) {
        scanner->lastId = kDscIdDocumentNeededFonts;
    } else if (keywordIs(key, "%%DocumentSuppliedFonts:")) {
        scanner->lastId = kDscIdDocumentSuppliedFonts;
    } else if (!key.continuation && keywordIs(key, "%%Page:")) {
        scanner->lastId = kDscIdPage;
        dscReportUnknown(scanner);
        if (scanner->pageCount) {
            DscReply reply = dscLineMessage(scanner, kDscMessagePageInTrailer);
            if (reply == kDscReplyGiveUp)
                return kDscStop;
            if (reply == kDscReplyAccept) {
                scanner->section = kDscSectionPrePage;
                scanner->pages[scanner->pageCount - 1].end = dscLineStart(scanner);
            }
        }
    } else if (keywordIs(key, "%%")) {
        scanner->lastId = kDscIdUnknown;
        dscReportUnknown(scanner);
    }
    if (answer != kDscOk)
        return answer;
    scanner->endTrailer = dscLineEnd(scanner);
    return kDscOk;
}

}  // namespace

int32_t handleSectionLine(DscScanner* scanner)
{
    scanner->lastId = kDscIdNone;
    switch (scanner->section) {
    case kDscSectionComments:
        return commentsLine(scanner);
    case kDscSectionPrePreview:
    case kDscSectionPreview:
        return previewLine(scanner);
    case kDscSectionPreDefaults:
    case kDscSectionDefaults:
        return defaultsLine(scanner);
    case kDscSectionPreProlog:
    case kDscSectionProlog:
        return prologLine(scanner);
    case kDscSectionPreSetup:
    case kDscSectionSetup:
        return setupLine(scanner);
    case kDscSectionPrePage:
    case kDscSectionPage:
        return pageLine(scanner);
    case kDscSectionPreTrailer:
    case kDscSectionTrailer:
        return trailerLine(scanner);
    case kDscSectionType:
    case kDscSectionEof:
    default:
        return kDscOk;
    }
}

}  // namespace vn
