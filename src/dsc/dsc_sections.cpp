// The section state machine: one handler per pair of states, each keeping
// its section's offsets current, storing values through the comment parsers
// and deciding where the next section begins.
#include "dsc/dsc_internal.h"

#include <cstdio>
#include <cstring>
#include <string>

namespace vn {

namespace {

// The keyword a line is matched against: the line itself, or for a "%%+"
// continuation the last line that was not one.
struct KeywordLine {
    // Points at the current line in the scanner's buffer or at lastLine, so it is good only until
    // the next line is taken, and length rather than a terminator bounds it. For a continuation it
    // supplies the keyword alone; the value still stands on the current line.
    const char* text;
    uint32_t length;
    bool continuation;
};

bool keywordIs(const KeywordLine& key, const char* keyword)
{
    return dscTextBegins(key.text, key.length, keyword);
}

// Reads a comment's value into the scanner, or into page (the current page,
// null before the first): keywordLength is where the value starts on a line
// of its own, continuation tells a "%%+" line.
typedef int32_t (*CommentReader)(DscScanner* scanner, DscPage* page, uint32_t keywordLength, bool continuation);

// One comment a section knows: the id it leaves in lastId and its reader
// (null for a comment that is only recorded). The keyword's length is taken
// from its text.
struct CommentRule {
    // The length is worked out from the keyword itself, so a table row cannot hold a length that
    // disagrees with its text: "%%Pages:" gives 8, and the value of "%%Pages: 12" is read from
    // offset 8.
    constexpr CommentRule(const char* keyword, int32_t id, CommentReader read)
        : keyword(keyword), length(uint32_t(std::char_traits<char>::length(keyword))), id(id), read(read)
    {
    }
    const char* keyword;
    uint32_t length;
    int32_t id;
    CommentReader read;
};

// The first rule whose keyword begins the text, or null.
template <size_t count>
const CommentRule* findRule(const CommentRule (&rules)[count], const char* text, uint32_t length)
{
    // Matching is by prefix and the first hit wins, so order matters when one keyword begins
    // another: the longer one has to stand before the shorter, or it is never reached.
    for (const CommentRule& rule : rules)
        if (dscTextBegins(text, length, rule.keyword))
            return &rule;
    return nullptr;
}

// Sets lastId and reads the value: kDscOk, or what the reader answered.
int32_t applyRule(DscScanner* scanner, const CommentRule& rule, DscPage* page, bool continuation)
{
    // The id is set before the value is read, so a comment whose reader fails is still named in
    // lastId, unless the scan loop replaces it with kDscIdFinished because the reader answered
    // kDscStop.
    scanner->lastId = rule.id;
    return rule.read ? rule.read(scanner, page, rule.length, continuation) : kDscOk;
}

// A "%%+" line's value starts after those three bytes.
uint32_t valueAt(uint32_t keywordLength, bool continuation) { return continuation ? 3 : keywordLength; }

// The readers of the header and the trailer.
int32_t readPages(DscScanner* s, DscPage*, uint32_t n, bool c) { return parsePages(s, valueAt(n, c)); }
// The four text readers pass the keyword length and the continuation flag on separately instead of
// folding them through valueAt, so that parseText can tell a first line from a "%%+" line.
int32_t readCreator(DscScanner* s, DscPage*, uint32_t n, bool c) { return parseText(s, &s->creator, n, c); }
int32_t readCreationDate(DscScanner* s, DscPage*, uint32_t n, bool c) { return parseText(s, &s->creationDate, n, c); }
int32_t readTitle(DscScanner* s, DscPage*, uint32_t n, bool c) { return parseText(s, &s->title, n, c); }
int32_t readFor(DscScanner* s, DscPage*, uint32_t n, bool c) { return parseText(s, &s->forWhom, n, c); }
int32_t readLanguageLevel(DscScanner* s, DscPage*, uint32_t n, bool c) { return parseLanguageLevel(s, valueAt(n, c)); }
int32_t readBoundingBox(DscScanner* s, DscPage*, uint32_t n, bool c) { return parseBox(s, &s->bbox, valueAt(n, c)); }
// %%HiResBoundingBox and %%CropBox take the place of any box read before.
int32_t replaceBoundingBox(DscScanner* s, DscPage*, uint32_t n, bool c)
{
    // The old box goes before the new value is parsed, so it is lost even when that value turns
    // out to be malformed. The pointer is cleared as well, because otherwise a parse that stores
    // nothing would leave a freed pointer for dscReset to release a second time.
    dscRelease(s, s->bbox);
    s->bbox = nullptr;
    return parseBox(s, &s->bbox, valueAt(n, c));
}
int32_t readOrientation(DscScanner* s, DscPage*, uint32_t n, bool c)
{
    return parseOrientation(s, &s->orientation, valueAt(n, c));
}
// %%PageOrder's value is read from one byte past the colon, as the system
// always has: a value written right after the colon loses its first letter.
int32_t readPageOrder(DscScanner* s, DscPage*, uint32_t n, bool c) { return parsePageOrder(s, valueAt(n + 1, c)); }
int32_t readDocumentMedia(DscScanner* s, DscPage*, uint32_t n, bool c) { return parseDocumentMedia(s, valueAt(n, c)); }
int32_t readPaperSizes(DscScanner* s, DscPage*, uint32_t n, bool c)
{
    return parsePaperList(s, kDscPaperSizes, valueAt(n, c));
}
int32_t readPaperForms(DscScanner* s, DscPage*, uint32_t n, bool c)
{
    return parsePaperList(s, kDscPaperForms, valueAt(n, c));
}
int32_t readPaperColours(DscScanner* s, DscPage*, uint32_t n, bool c)
{
    return parsePaperList(s, kDscPaperColours, valueAt(n, c));
}
int32_t readPaperWeights(DscScanner* s, DscPage*, uint32_t n, bool c)
{
    return parsePaperList(s, kDscPaperWeights, valueAt(n, c));
}
int32_t readDocumentData(DscScanner* s, DscPage*, uint32_t n, bool c) { return parseDocumentData(s, valueAt(n, c)); }

// All three box comments leave the same id, so a caller of dscFeed cannot tell from the answer
// which of them was read. A row with a null reader keeps its comment from being reported as
// unknown but stores nothing.
constexpr CommentRule kHeaderComments[] = {
    {"%%Pages:", kDscIdPages, readPages},
    {"%%Creator:", kDscIdCreator, readCreator},
    {"%%CreationDate:", kDscIdCreationDate, readCreationDate},
    {"%%Title:", kDscIdTitle, readTitle},
    {"%%For:", kDscIdFor, readFor},
    {"%%LanguageLevel:", kDscIdLanguageLevel, readLanguageLevel},
    {"%%BoundingBox:", kDscIdBoundingBox, readBoundingBox},
    {"%%HiResBoundingBox:", kDscIdBoundingBox, replaceBoundingBox},
    {"%%CropBox:", kDscIdBoundingBox, replaceBoundingBox},
    {"%%Orientation:", kDscIdOrientation, readOrientation},
    {"%%PageOrder:", kDscIdPageOrder, readPageOrder},
    {"%%DocumentMedia:", kDscIdDocumentMedia, readDocumentMedia},
    {"%%DocumentPaperSizes:", kDscIdDocumentPaperSizes, readPaperSizes},
    {"%%DocumentPaperForms:", kDscIdDocumentPaperForms, readPaperForms},
    {"%%DocumentPaperColors:", kDscIdDocumentPaperColors, readPaperColours},
    {"%%DocumentPaperWeights:", kDscIdDocumentPaperWeights, readPaperWeights},
    {"%%DocumentData:", kDscIdDocumentData, readDocumentData},
    {"%%Requirements:", kDscIdRequirements, nullptr},
    {"%%DocumentNeededFonts:", kDscIdDocumentNeededFonts, nullptr},
    {"%%DocumentSuppliedFonts:", kDscIdDocumentSuppliedFonts, nullptr},
};

// The trailer's values: what the header may defer with "(atend)".
constexpr CommentRule kTrailerComments[] = {
    {"%%Pages:", kDscIdPages, readPages},
    {"%%BoundingBox:", kDscIdBoundingBox, readBoundingBox},
    {"%%Orientation:", kDscIdOrientation, readOrientation},
    {"%%PageOrder:", kDscIdPageOrder, readPageOrder},
    {"%%DocumentMedia:", kDscIdDocumentMedia, readDocumentMedia},
    {"%%DocumentNeededFonts:", kDscIdDocumentNeededFonts, nullptr},
    {"%%DocumentSuppliedFonts:", kDscIdDocumentSuppliedFonts, nullptr},
};

// The defaults section sets what pages without their own comments take.
int32_t readDefaultMedia(DscScanner* s, DscPage*, uint32_t n, bool)
{
    // This section's readers ignore the continuation flag, because defaultsLine matches the line
    // itself and passes false. A "%%+" line in the defaults finds no rule and is reported as
    // unknown.
    return parseMediumReference(s, &s->defaultMedia, n);
}
int32_t readDefaultOrientation(DscScanner* s, DscPage*, uint32_t n, bool)
{
    return parseOrientation(s, &s->orientation, n);
}
int32_t readDefaultBox(DscScanner* s, DscPage*, uint32_t n, bool) { return parseBox(s, &s->pageBbox, n); }
int32_t readDefaultViewMatrix(DscScanner* s, DscPage*, uint32_t n, bool)
{
    return parseViewMatrix(s, &s->viewMatrix, n);
}

constexpr CommentRule kDefaultsComments[] = {
    {"%%PageMedia:", kDscIdPageMedia, readDefaultMedia},
    {"%%PageOrientation:", kDscIdPageOrientation, readDefaultOrientation},
    {"%%PageBoundingBox:", kDscIdPageBoundingBox, readDefaultBox},
    {"%%ViewingOrientation:", kDscIdViewingOrientation, readDefaultViewMatrix},
};

// The setup's paper size is the default medium; what it answers is not
// looked at.
int32_t readSetupPaperSize(DscScanner* s, DscPage*, uint32_t n, bool)
{
    parsePaperSize(s, &s->defaultMedia, n);
    return kDscOk;
}

constexpr CommentRule kSetupComments[] = {
    {"%%Feature:", kDscIdFeature, nullptr},
    {"%%PaperColor:", kDscIdPaperColor, nullptr},
    {"%%PaperForm:", kDscIdPaperForm, nullptr},
    {"%%PaperWeight:", kDscIdPaperWeight, nullptr},
    {"%%PaperSize:", kDscIdPaperSize, readSetupPaperSize},
};

// A page's own comments; before the first page there is nothing to read into.
int32_t readPageMedia(DscScanner* s, DscPage* page, uint32_t n, bool)
{
    // With no page the value is dropped and kDscOk is answered, yet applyRule has already put the
    // comment's id in lastId. The other page readers behave the same way.
    return page ? parseMediumReference(s, &page->media, n) : kDscOk;
}
int32_t readPagePaperSize(DscScanner* s, DscPage* page, uint32_t n, bool)
{
    return page ? parsePaperSize(s, &page->media, n) : kDscOk;
}
int32_t readPageOrientation(DscScanner* s, DscPage* page, uint32_t n, bool)
{
    return page ? parseOrientation(s, &page->orientation, n) : kDscOk;
}
int32_t readPageBox(DscScanner* s, DscPage* page, uint32_t n, bool)
{
    return page ? parseBox(s, &page->bbox, n) : kDscOk;
}
int32_t readPageViewMatrix(DscScanner* s, DscPage* page, uint32_t n, bool)
{
    return page ? parseViewMatrix(s, &page->viewMatrix, n) : kDscOk;
}

// The keywords without a colon match whatever follows them. pageLine tests for "%%Page:" with its
// colon before it looks here, so "%%PageTrailer" and "%%PageMedia:" are not mistaken for the start
// of a new page.
constexpr CommentRule kPageComments[] = {
    {"%%PageTrailer", kDscIdPageTrailer, nullptr},
    {"%%BeginPageSetup", kDscIdBeginPageSetup, nullptr},
    {"%%EndPageSetup", kDscIdEndPageSetup, nullptr},
    {"%%PaperColor:", kDscIdPaperColor, nullptr},
    {"%%PaperForm:", kDscIdPaperForm, nullptr},
    {"%%PaperWeight:", kDscIdPaperWeight, nullptr},
    {"%%IncludeFont:", kDscIdIncludeFont, nullptr},
    {"%%PageMedia:", kDscIdPageMedia, readPageMedia},
    {"%%PaperSize:", kDscIdPaperSize, readPagePaperSize},
    {"%%PageOrientation:", kDscIdPageOrientation, readPageOrientation},
    {"%%PageBoundingBox:", kDscIdPageBoundingBox, readPageBox},
    {"%%ViewingOrientation:", kDscIdViewingOrientation, readPageViewMatrix},
};

// The continuation rule of the header and the trailer.
KeywordLine keywordLine(DscScanner* scanner)
{
    // A continuation leaves lastLine untouched, so several "%%+" lines in a row all attach to the
    // same comment: after "%%Title: A", both "%%+ B" and "%%+ C" are matched as "%%Title:". The
    // search for the end is bounded by the array, in case it holds no terminator.
    if (dscLineBegins(scanner, "%%+")) {
        const void* end = std::memchr(scanner->lastLine, 0, kDscLastLineSize);
        uint32_t length = end ? uint32_t(static_cast<const char*>(end) - scanner->lastLine) : kDscLastLineSize;
        return {scanner->lastLine, length, true};
    }
    // One byte is kept for the terminator, so a line of 300 bytes is remembered as its first 255.
    // That affects only the keyword a later "%%+" line is matched with, since the current line is
    // returned at its full length.
    uint32_t n = scanner->lineLength < kDscLastLineSize - 1 ? scanner->lineLength : kDscLastLineSize - 1;
    std::memcpy(scanner->lastLine, scanner->line, n);
    scanner->lastLine[n] = 0;
    return {scanner->line, scanner->lineLength, false};
}

bool isBlankLine(const DscScanner* scanner)
{
    // The first byte alone decides, so a line made of spaces or tabs does not count as blank, and
    // neither does an empty one at the end of the input.
    return scanner->lineLength > 0 && dscIsLineEnd(scanner->line[0]);
}

bool isSectionStart(const DscScanner* scanner)
{
    // The colon in "%%Page:" is needed: without it "%%Pages:" in the header and "%%PageTrailer"
    // inside a page would both count as section starts. The other entries have none, so they match
    // with or without a value after them.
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
    // The second byte is read below, so a lone "%" that ends the input without a line end is not a
    // plain comment.
    if (scanner->lineLength < 2 || scanner->line[0] != '%')
        return false;
    char c = scanner->line[1];
    return dscIsBlank(c) || dscIsLineEnd(c);
}

bool beginsPercent(const DscScanner* scanner) { return scanner->lineLength > 0 && scanner->line[0] == '%'; }

void raiseDepth(int32_t* depth)
{
    // Stopping at the limit avoids signed overflow, which is undefined in C++. The lower limit is
    // guarded in the same way because a count may go below zero: a closing comment without its
    // opening one takes it from 0 to -1.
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
    // The table is built for each call because its rows point at the counters of this particular
    // scanner. The first flag says whether the comment opens a block, the second whether it also
    // counts where fontsAndProcSets is false.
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
        // A Font or ProcSet comment met while fontsAndProcSets is false is passed over and the
        // answer is false, so in the setup "%%BeginFont:" changes no depth and ends up reported as
        // unknown.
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
    // A kind is reported for any depth other than 0, so a surplus closing comment, which leaves
    // -1, is raised just like a block left open. The depths are only read here and not set back to
    // 0.
    const Kind kinds[] = {{scanner->fontDepth, "Font"},
                          {scanner->featureDepth, "Feature"},
                          {scanner->resourceDepth, "Resource"},
                          {scanner->procSetDepth, "ProcSet"}};
    bool stop = false;
    for (const Kind& kind : kinds) {
        if (kind.depth == 0)
            continue;
        char text[512];
        // The message text starts with the line that ended the section. Taking at most 254 bytes
        // of it leaves at least 258 of the 512 for the wording that follows.
        uint32_t n = scanner->lineLength < 254 ? scanner->lineLength : 254;
        std::memcpy(text, scanner->line, n);
        int written = std::snprintf(text + n, sizeof text - n, kDscTextOpenBlock, kind.word, kind.word);
        uint32_t length = n + (written > 0 ? uint32_t(written) : 0);
        // A reply that gives up is remembered instead of ending the loop, so the remaining open
        // kinds are still put to the hook before the scan stops.
        if (dscMessage(scanner, kDscMessageBeginEnd, text, length) == kDscReplyGiveUp)
            stop = true;
    }
    return stop ? kDscStop : kDscOk;
}

// Callers store the section's end and the new state first, so the offsets are complete even when a
// reply stops the scan here. They pass kDscNextSection when the line belongs to the following
// section and kDscOk when it closed its own.
int32_t sectionEnded(DscScanner* scanner, int32_t otherwise)
{
    return checkOpenBlocks(scanner) == kDscStop ? kDscStop : otherwise;
}

int32_t commentsLine(DscScanner* scanner)
{
    // "%%BeginComments" needs this exemption because the test for "%%Begin" below would otherwise
    // end the header on it.
    if (!dscLineBegins(scanner, "%%BeginComments")) {
        if (isSectionStart(scanner) || isPlainComment(scanner) || !beginsPercent(scanner) ||
            dscLineBegins(scanner, "%%Begin")) {
            // The header ends here without an "%%EndComments" line, so its end is the start of the
            // current line: a header followed by "/x 1 def" at offset 400 ends at 400. The line is
            // then handed on unchanged, and lastLine does not record it.
            scanner->endComments = dscLineStart(scanner);
            scanner->section = kDscSectionPrePreview;
            return kDscNextSection;
        }
    }
    KeywordLine key = keywordLine(scanner);
    // The rule is found by the key's text, but its reader takes the value from the current line.
    // For "%%Title: A" followed by "%%+ B", the second line finds the title rule through lastLine
    // and its own value starts at offset 3.
    const CommentRule* rule = findRule(kHeaderComments, key.text, key.length);
    int32_t answer = rule ? applyRule(scanner, *rule, nullptr, key.continuation) : kDscOk;
    bool matched = rule != nullptr;
    // A reply that gave up stops the scan; no memory is reported as such.
    if (answer != kDscOk)
        return answer;
    if (!matched && !isPlainComment(scanner)) {
        scanner->lastId = kDscIdUnknown;
        dscReportUnknown(scanner);
    }
    // Reached only when the value was read without trouble; an earlier return leaves the end where
    // the previous line put it.
    scanner->endComments = dscLineEnd(scanner);
    return kDscOk;
}

// The state before an optional section (preview, defaults, setup): blank
// lines are passed over, the section's opening comment opens it, and any
// other line belongs to what follows.
struct OptionalSection {
    const char* opening;
    int32_t id;
    // begin and end point at the scanner's own fields, so opening the section writes its offsets
    // straight into the record.
    uint32_t* begin;
    uint32_t* end;
    DscSection open;
    DscSection next;
};

int32_t optionalSectionLine(DscScanner* scanner, const OptionalSection& section)
{
    // No offset moves for a blank line between sections. joinSections closes such gaps at the end
    // by stretching each section to the start of the next one present.
    if (isBlankLine(scanner))
        return kDscOk;
    if (dscLineBegins(scanner, section.opening)) {
        scanner->lastId = section.id;
        *section.begin = dscLineStart(scanner);
        *section.end = dscLineEnd(scanner);
        scanner->section = section.open;
        return kDscOk;
    }
    // One line can pass through several states this way. When the header is followed at once by
    // "%%Page:", the line goes through the comments, preview, defaults, prolog and setup handlers
    // before pageLine takes it: five handoffs, within the limit of 16 in scanLines.
    scanner->section = section.next;
    return kDscNextSection;
}

int32_t previewLine(DscScanner* scanner)
{
    if (scanner->section == kDscSectionPrePreview)
        return optionalSectionLine(scanner, {"%%BeginPreview", kDscIdBeginPreview, &scanner->beginPreview,
                                             &scanner->endPreview, kDscSectionPreview, kDscSectionPreDefaults});
    // This has to be tested before isSectionStart, whose list includes "%%BeginPreview"; otherwise
    // a repeated opening comment would close the preview.
    if (dscLineBegins(scanner, "%%BeginPreview")) {
        // only moves the end
    } else if (isSectionStart(scanner)) {
        // A section cut off by the next one's opening ends where that line starts, while
        // "%%EndPreview" below belongs to the preview, which then ends just past it. The defaults,
        // prolog and setup follow the same rule.
        scanner->endPreview = dscLineStart(scanner);
        scanner->section = kDscSectionPreDefaults;
        return kDscNextSection;
    } else if (dscLineBegins(scanner, "%%EndPreview")) {
        scanner->lastId = kDscIdEndPreview;
        scanner->endPreview = dscLineEnd(scanner);
        scanner->section = kDscSectionPreDefaults;
        return kDscOk;
    } else if (!beginsPercent(scanner) || dscLineBegins(scanner, "%%")) {
        // Lines with a single "%", the form preview data takes, extend the preview without a
        // report. Only lines without a leading "%" and unrecognised "%%" comments come here, and
        // they still count as part of the preview.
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
    // Lines that are not "%%" comments just extend the section. So do opening comments of this or
    // an earlier section, which isSectionStart would otherwise take as the end of the defaults.
    // The prolog, setup and page handlers repeat this test, each with one more opening comment in
    // the list.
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
        if (const CommentRule* rule = findRule(kDefaultsComments, scanner->line, scanner->lineLength)) {
            answer = applyRule(scanner, *rule, nullptr, false);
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
    // A second "%%BeginProlog" or a late "%%BeginDefaults" skips all of this and is kept as prolog
    // content, leaving beginProlog and the state as they are.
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
            scanner->prologClosed = 1;
            scanner->section = kDscSectionPreSetup;
            return sectionEnded(scanner, kDscOk);
        }
        // All four kinds of block may occur in the prolog. A counted comment has set its own id,
        // so only an uncounted one is marked unknown.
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
        // The start of a later section means there is no prolog: beginProlog stays 0, the mark of
        // an absent section, and the line goes on to the setup.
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
        // The opening line is content as well. If the prolog begins directly with
        // "%%BeginResource:", its depth must rise here, or the matching "%%EndResource" would take
        // the count to -1 and be reported when the section ends.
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
        } else if (const CommentRule* rule = findRule(kSetupComments, scanner->line, scanner->lineLength)) {
            // The answer may be dropped because the one reader in kSetupComments answers kDscOk
            // whatever happens. A reader added there that can fail would need its answer returned,
            // as defaultsLine does.
            applyRule(scanner, *rule, nullptr, false);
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
    // Listed from the latest section back to the header, so the first end that is not 0 is the
    // nearest one before the pages. Without a setup and with endProlog at 900, the answer is the
    // address of endProlog.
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
        // Lines between the last section and the first page have no section of their own. Each one
        // moves the end of the last section present up to its own start, so if endSetup is 1200
        // and further lines start at 1200 and 1221, it finishes at 1221.
        if (!dscLineBegins(scanner, "%%Page:")) {
            *lastSectionEnd(scanner) = dscLineStart(scanner);
            if (dscLineBegins(scanner, "%%Trailer") || dscLineBegins(scanner, "%%EOF")) {
                scanner->section = kDscSectionPreTrailer;
                return kDscNextSection;
            }
            return kDscOk;
        }
        // Control falls through on purpose: the "%%Page:" line that opens the page section is also
        // the one that has to be parsed below.
        scanner->section = kDscSectionPage;
    }
    // Null while no page has been recorded. It is looked up again for every line, because a
    // "%%Page:" line can make another entry the current page.
    DscPage* last = scanner->pageCount ? &scanner->pages[scanner->pageCount - 1] : nullptr;
    int32_t answer = kDscOk;
    if (!dscLineBegins(scanner, "%%") || dscLineBegins(scanner, "%%BeginPreview") ||
        dscLineBegins(scanner, "%%BeginDefaults") || dscLineBegins(scanner, "%%BeginProlog") ||
        dscLineBegins(scanner, "%%BeginSetup")) {
        // page content
    } else if (dscLineBegins(scanner, "%%Page:")) {
        // The order matters here: the previous page gets its end first, then its open blocks are
        // checked, and only then is the new page parsed. A reply that gives up therefore leaves
        // the finished page with the right end and starts no new one.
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
        // The state stays at the page section, so a line that follows is still taken as page
        // content and moves the page's end past this one.
        return sectionEnded(scanner, kDscOk);
    } else if (const CommentRule* rule = findRule(kPageComments, scanner->line, scanner->lineLength)) {
        answer = applyRule(scanner, *rule, last, false);
    } else if (!countBlock(scanner, true)) {
        scanner->lastId = kDscIdUnknown;
        dscReportUnknown(scanner);
    }
    if (answer != kDscOk)
        return answer;
    // The end advances with every line, so input that stops without a trailer still leaves the
    // last page ending after its last complete line.
    if (last)
        last->end = dscLineEnd(scanner);
    return kDscOk;
}

int32_t trailerLine(DscScanner* scanner)
{
    if (scanner->section == kDscSectionPreTrailer) {
        if (dscLineBegins(scanner, "%%Trailer") || dscLineBegins(scanner, "%%EOF")) {
            // "%%EOF" opens a trailer too, so in a document without "%%Trailer" the trailer starts
            // at the "%%EOF" line.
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
    // The continuation tests in this chain matter because the key of a "%%+" line is the earlier
    // line's text. Without them a "%%+" after "%%Trailer" would move beginTrailer to the
    // continuation line; with them it is reported as unknown.
    if (!key.continuation && keywordIs(key, "%%EOF")) {
        scanner->lastId = kDscIdEof;
    } else if (!key.continuation && keywordIs(key, "%%Trailer")) {
        scanner->lastId = kDscIdTrailer;
        // Each further "%%Trailer" moves the start forward, so the last one counts, and
        // joinSections then stretches the last page up to it.
        scanner->beginTrailer = dscLineStart(scanner);
    } else if (const CommentRule* rule = findRule(kTrailerComments, key.text, key.length)) {
        answer = applyRule(scanner, *rule, nullptr, key.continuation);
    } else if (!key.continuation && keywordIs(key, "%%Page:")) {
        scanner->lastId = kDscIdPage;
        dscReportUnknown(scanner);
        // The hook is asked only when pages have been seen. Otherwise the line is merely reported
        // as unknown and the trailer goes on.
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
    // Cleared before each handler call, so a line handed from state to state ends with the id set
    // by the last handler, or kDscIdNone if that one recognised nothing.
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
    // No handler exists for these states. dscFeed leaves its loop while the stream type is still
    // open, so lines are not normally sent here in that state, and one that arrives is accepted
    // without effect.
    case kDscSectionType:
    case kDscSectionEof:
    default:
        return kDscOk;
    }
}

}  // namespace vn
