// The parsers of value-bearing DSC comments and the table of named paper
// sizes. Each parser reads the current line from a value position and
// stores into the record; none consumes input or changes the section.
#include "dsc/dsc_internal.h"
#include "dsc/dsc_values.h"

#include <cstring>

namespace vn {

// Sizes are in points, 72 to the inch: Letter is 8.5 by 11 inches, so 612 by 792. The row without
// a name ends the table and stops findKnownMedium, so new sizes go before it.
const DscMedia knownMedia[] = {
    {"11x17", 792, 1224, 0, nullptr, nullptr, nullptr},
    {"A3", 842, 1190, 0, nullptr, nullptr, nullptr},
    {"A4", 595, 842, 0, nullptr, nullptr, nullptr},
    {"A5", 421, 595, 0, nullptr, nullptr, nullptr},
    {"B4", 709, 1002, 0, nullptr, nullptr, nullptr},
    {"B5", 501, 709, 0, nullptr, nullptr, nullptr},
    {"Ledger", 1224, 792, 0, nullptr, nullptr, nullptr},
    {"Legal", 612, 1008, 0, nullptr, nullptr, nullptr},
    {"Letter", 612, 792, 0, nullptr, nullptr, nullptr},
    {"Note", 612, 792, 0, nullptr, nullptr, nullptr},
    {nullptr, 0, 0, 0, nullptr, nullptr, nullptr},
};

namespace {

// A medium made without a value for a size or weight.
constexpr float kDefaultWidth = 595;
// With the width above this is A4 upright, as in knownMedia; parsePaperList starts from these
// values when it has to make a medium from a single list entry.
constexpr float kDefaultHeight = 842;
constexpr float kDefaultWeight = 80;
constexpr uint32_t kNameSize = 256;
constexpr uint32_t kReferenceSize = 255;

// What the duplicate and "(atend)" rules leave to do.
enum Verdict { kRead, kKeep, kGiveUp };

// A position past the end gives the end of the line, so a parser may step on by the consumed count
// without checking it first.
const char* at(const DscScanner* scanner, uint32_t position)
{
    return scanner->line + (position < scanner->lineLength ? position : scanner->lineLength);
}

bool valueBegins(const DscScanner* scanner, uint32_t position, const char* word)
{
    return dscTextBegins(at(scanner, position), dscAvailable(scanner, position), word);
}

uint32_t skipBlanks(const DscScanner* scanner, uint32_t position)
{
    while (position < scanner->lineLength && dscIsBlank(scanner->line[position]))
        ++position;
    return position;
}

// A value given before: in the header the first one stays (message 10),
// in the trailer the new one replaces it (message 11).
Verdict duplicateRule(DscScanner* scanner, bool present, bool alsoInPage)
{
    if (!present)
        return kRead;
    // alsoInPage gives page sections the header's rule as well; of the parsers here only parseBox
    // asks for it.
    if (scanner->section == kDscSectionComments || (alsoInPage && scanner->section == kDscSectionPage))
        return dscLineMessage(scanner, kDscMessageDuplicateComment) == kDscReplyGiveUp ? kGiveUp : kKeep;
    if (scanner->section == kDscSectionTrailer)
        return dscLineMessage(scanner, kDscMessageDuplicateTrailer) == kDscReplyGiveUp ? kGiveUp : kRead;
    return kRead;
}

// "(atend)" defers the value to the trailer; a bare "atend" is a mistake
// (message 9). Moves position past the blanks.
Verdict atendRule(DscScanner* scanner, uint32_t* position)
{
    *position = skipBlanks(scanner, *position);
    // The opening bracket keeps the two tests apart, so their order does not matter. Both leave
    // the record as it is, but only the bare word is reported.
    if (valueBegins(scanner, *position, "atend"))
        return dscLineMessage(scanner, kDscMessageAtend) == kDscReplyGiveUp ? kGiveUp : kKeep;
    if (valueBegins(scanner, *position, "(atend)"))
        return kKeep;
    return kRead;
}

// Called only for a verdict other than kRead: keeping the old value counts as success, so the scan
// goes on, and only giving up stops it.
int32_t verdictAnswer(Verdict verdict) { return verdict == kGiveUp ? kDscStop : kDscOk; }

bool sameNameIgnoringCase(const char* a, const char* b)
{
    for (; *a && *b; ++a, ++b) {
        char x = *a >= 'a' && *a <= 'z' ? char(*a - 'a' + 'A') : *a;
        char y = *b >= 'a' && *b <= 'z' ? char(*b - 'a' + 'A') : *b;
        if (x != y)
            return false;
    }
    // Both must end together, so "A4" does not match "A41".
    return *a == 0 && *b == 0;
}

const DscMedia* findDocumentMedium(const DscScanner* scanner, const char* name)
{
    for (uint32_t i = 0; i < scanner->mediaCount; ++i) {
        const DscMedia* medium = scanner->media[i];
        // A medium made from a weight, form or colour list may have no name yet and is passed
        // over; of equal names the first wins.
        if (medium && medium->name && sameNameIgnoringCase(medium->name, name))
            return medium;
    }
    return nullptr;
}

const DscMedia* findKnownMedium(const char* name)
{
    for (const DscMedia* medium = knownMedia; medium->name; ++medium) {
        if (sameNameIgnoringCase(medium->name, name))
            return medium;
    }
    return nullptr;
}

// Up to count reals from position, each read only when the one before
// consumed something. Answers how many were read.
int readReals(const DscScanner* scanner, uint32_t position, double* values, int count)
{
    // A short line leaves the later values unset, so callers use the array only when the answer
    // equals count.
    for (int i = 0; i < count; ++i) {
        uint32_t consumed = 0;
        values[i] = readRealToken(at(scanner, position), dscAvailable(scanner, position), &consumed);
        if (consumed == 0)
            return i;
        position += consumed;
    }
    return count;
}

}  // namespace

int32_t parsePages(DscScanner* scanner, uint32_t position)
{
    // Zero stands for not given, so a stored count of 0 does not make a later comment a duplicate.
    Verdict verdict = duplicateRule(scanner, scanner->pagesValue != 0, false);
    if (verdict != kRead)
        return verdictAnswer(verdict);
    verdict = atendRule(scanner, &position);
    if (verdict != kRead)
        return verdictAnswer(verdict);
    uint32_t consumed = 0;
    int32_t value = readIntToken(at(scanner, position), dscAvailable(scanner, position), &consumed);
    if (consumed == 0)
        return dscLineMessage(scanner, kDscMessageValueMissing) == kDscReplyGiveUp ? kDscStop : kDscOk;
    // The count is stored before the optional order is read, so a line with the count alone is
    // complete, while "%%Pages: 12 -1" sets 12 pages and descending order.
    scanner->pagesValue = value;
    position += consumed;
    // An old-style page order may follow the count.
    int32_t order = readIntToken(at(scanner, position), dscAvailable(scanner, position), &consumed);
    if (consumed != 0 && scanner->pageOrder == 0) {
        if (order == -1)
            scanner->pageOrder = kDscOrderDescend;
        else if (order == 0)
            scanner->pageOrder = kDscOrderSpecial;
        else if (order == 1)
            scanner->pageOrder = kDscOrderAscend;
    }
    return kDscOk;
}

// Serves more than one box comment: target is the slot to fill, which holds a DscBox from
// dscAllocate until dscRelease takes it back for a new value.
int32_t parseBox(DscScanner* scanner, DscBox** target, uint32_t position)
{
    Verdict verdict = duplicateRule(scanner, *target != nullptr, true);
    if (verdict != kRead)
        return verdictAnswer(verdict);
    // The old box goes before the new value is checked, so a deferred or malformed replacement
    // leaves the slot null. The pointer is cleared at once, so that no early return leaves it
    // referring to released memory.
    dscRelease(scanner, *target);
    *target = nullptr;
    verdict = atendRule(scanner, &position);
    if (verdict != kRead)
        return verdictAnswer(verdict);
    double values[4];
    // All four numbers are needed before a box is allocated; with three or fewer the line is
    // reported and, unless the reply is to give up, the scan goes on.
    if (readReals(scanner, position, values, 4) != 4)
        return dscLineMessage(scanner, kDscMessageBboxMalformed) == kDscReplyGiveUp ? kDscStop : kDscOk;
    DscBox* box = static_cast<DscBox*>(dscAllocate(scanner, sizeof(DscBox)));
    if (!box)
        return kDscNoMemory;
    box->llx = roundCoordinate(values[0]);
    box->lly = roundCoordinate(values[1]);
    box->urx = roundCoordinate(values[2]);
    box->ury = roundCoordinate(values[3]);
    *target = box;
    return kDscOk;
}

int32_t parseOrientation(DscScanner* scanner, int32_t* target, uint32_t position)
{
    // Repeats are judged by the document's orientation, whatever the target.
    Verdict verdict = duplicateRule(scanner, scanner->orientation != 0, false);
    if (verdict != kRead)
        return verdictAnswer(verdict);
    verdict = atendRule(scanner, &position);
    if (verdict != kRead)
        return verdictAnswer(verdict);
    if (valueBegins(scanner, position, "Portrait"))
        *target = kDscPortrait;
    else if (valueBegins(scanner, position, "Landscape"))
        *target = kDscLandscape;
    else
        dscReportUnknown(scanner);
    return kDscOk;
}

int32_t parsePageOrder(DscScanner* scanner, uint32_t position)
{
    // A nonzero pageOrder may also come from the number after the count in parsePages, and then
    // counts as given here.
    Verdict verdict = duplicateRule(scanner, scanner->pageOrder != 0, false);
    if (verdict != kRead)
        return verdictAnswer(verdict);
    verdict = atendRule(scanner, &position);
    if (verdict != kRead)
        return verdictAnswer(verdict);
    if (valueBegins(scanner, position, "Ascend"))
        scanner->pageOrder = kDscOrderAscend;
    else if (valueBegins(scanner, position, "Descend"))
        scanner->pageOrder = kDscOrderDescend;
    else if (valueBegins(scanner, position, "Special"))
        scanner->pageOrder = kDscOrderSpecial;
    else
        dscReportUnknown(scanner);
    return kDscOk;
}

// No duplicate or deferral rule applies here: a readable level from 1 to 3 replaces the last one,
// and anything else is reported and leaves the level as it was.
int32_t parseLanguageLevel(DscScanner* scanner, uint32_t position)
{
    uint32_t consumed = 0;
    int32_t level = readIntToken(at(scanner, position), dscAvailable(scanner, position), &consumed);
    if (consumed != 0 && level >= 1 && level <= 3)
        scanner->languageLevel = level;
    else
        dscReportUnknown(scanner);
    return kDscOk;
}

int32_t parseDocumentData(DscScanner* scanner, uint32_t position)
{
    // The word must follow the colon directly.
    if (valueBegins(scanner, position, "Clean7Bit"))
        scanner->documentData = kDscDataClean7Bit;
    else if (valueBegins(scanner, position, "Clean8Bit"))
        scanner->documentData = kDscDataClean8Bit;
    else if (valueBegins(scanner, position, "Binary"))
        scanner->documentData = kDscDataBinary;
    else
        dscReportUnknown(scanner);
    return kDscOk;
}

// Stores a pooled copy of the text in the target. A first comment goes through poolText; a
// continuation is joined to the old text in a local buffer and pooled anew, so the target changes
// only once the new copy exists.
int32_t parseText(DscScanner* scanner, const char** target, uint32_t keywordLength, bool continuation)
{
    // The 3 skips the "%%+" of a continuation line; otherwise keywordLength skips the keyword.
    uint32_t position = skipBlanks(scanner, continuation ? 3 : keywordLength);
    const char* text = at(scanner, position);
    uint32_t available = dscAvailable(scanner, position);
    if (!continuation || !*target) {
        // A continuation with no text before it is taken as the text itself, but an empty one
        // stores nothing.
        if (continuation && (available == 0 || dscIsLineEnd(text[0])))
            return kDscOk;
        const char* copy = poolText(scanner, text, available);
        if (!copy)
            return kDscNoMemory;
        *target = copy;
        return kDscOk;
    }
    // A "%%+" line continues the text given before, after one space.
    uint32_t added = 0;
    while (added < available && !dscIsLineEnd(text[added]))
        ++added;
    if (added == 0)
        return kDscOk;
    char joined[kDscPoolBlockSize];
    uint32_t length = uint32_t(std::strlen(*target));
    // The joined text may take kDscPoolBlockSize - 1 bytes with its space, so an old text beyond
    // this limit stays as it is.
    if (length > kDscPoolBlockSize - 2)
        return kDscOk;
    std::memcpy(joined, *target, length);
    joined[length++] = ' ';
    if (added > kDscPoolBlockSize - 1 - length)
        added = kDscPoolBlockSize - 1 - length;
    std::memcpy(joined + length, text, added);
    const char* copy = poolString(scanner, joined, length + added);
    if (!copy)
        return kDscNoMemory;
    *target = copy;
    return kDscOk;
}

int32_t parseDocumentMedia(DscScanner* scanner, uint32_t position)
{
    // A separate cursor, so that position still marks the value for the tokens below; a comment
    // with nothing but blanks is accepted without a message.
    uint32_t rest = position;
    while (rest < scanner->lineLength && (dscIsBlank(scanner->line[rest]) || dscIsLineEnd(scanner->line[rest])))
        ++rest;
    if (rest >= scanner->lineLength)
        return kDscOk;

    char name[kNameSize], colour[kNameSize], type[kNameSize];
    double numbers[3];
    uint32_t consumed = 0;
    readTextToken(name, kNameSize, at(scanner, position), dscAvailable(scanner, position), &consumed);
    bool complete = consumed != 0;
    if (complete) {
        position += consumed;
        // Width, height and weight in that order, each read from where the last token ended; the
        // first one missing ends the loop and skips the colour and type.
        for (int i = 0; i < 3 && complete; ++i) {
            numbers[i] = readRealToken(at(scanner, position), dscAvailable(scanner, position), &consumed);
            complete = consumed != 0;
            position += consumed;
        }
    }
    if (complete) {
        readTextToken(colour, kNameSize, at(scanner, position), dscAvailable(scanner, position), &consumed);
        complete = consumed != 0;
        position += consumed;
    }
    if (complete) {
        readTextToken(type, kNameSize, at(scanner, position), dscAvailable(scanner, position), &consumed);
        complete = consumed != 0;
    }
    // A medium is added whole or not at all: "%%DocumentMedia: Plain 612 792" lacks a weight and
    // is only reported.
    if (!complete) {
        dscReportUnknown(scanner);
        return kDscOk;
    }
    DscMedia medium = {name, toFloat(numbers[0]), toFloat(numbers[1]), toFloat(numbers[2]), colour, type, nullptr};
    return addMedia(scanner, &medium);
}

// Fills one column of the media table per call: the nth entry of a size, form, colour or weight
// list belongs to the nth medium. The lists may come in any order, and one that is longer than the
// table appends media with defaults. With two media known, a third weight makes a medium without a
// name.
int32_t parsePaperList(DscScanner* scanner, DscPaperList list, uint32_t position)
{
    for (uint32_t i = 0; position < scanner->lineLength && !dscIsLineEnd(scanner->line[position]); ++i) {
        char text[kReferenceSize];
        double weight = 0;
        uint32_t consumed = 0;
        if (list == kDscPaperWeights)
            weight = readRealToken(at(scanner, position), dscAvailable(scanner, position), &consumed);
        else
            readTextToken(text, kReferenceSize, at(scanner, position), dscAvailable(scanner, position), &consumed);
        if (consumed == 0)
            break;
        position += consumed;

        if (i < scanner->mediaCount) {
            DscMedia* medium = scanner->media[i];
            if (list == kDscPaperWeights) {
                medium->weight = toFloat(weight);
            } else {
                // text is overwritten by the next entry, so the medium must point to a pooled copy
                // instead.
                const char* copy = poolString(scanner, text, uint32_t(std::strlen(text)));
                if (!copy)
                    return kDscNoMemory;
                if (list == kDscPaperSizes)
                    medium->name = copy;
                else if (list == kDscPaperForms)
                    medium->type = copy;
                else
                    medium->colour = copy;
            }
        } else {
            DscMedia medium = {nullptr, kDefaultWidth, kDefaultHeight, kDefaultWeight, nullptr, nullptr, nullptr};
            if (list == kDscPaperWeights)
                medium.weight = toFloat(weight);
            else if (list == kDscPaperSizes)
                medium.name = text;
            else if (list == kDscPaperForms)
                medium.type = text;
            else
                medium.colour = text;
            int32_t added = addMedia(scanner, &medium);
            if (added != kDscOk)
                return added;
        }
        // The count is tested again because the entry may just have been added. A known name such
        // as "Legal" sets 612 by 1008; an unknown one leaves the medium's size alone.
        if (list == kDscPaperSizes && i < scanner->mediaCount) {
            if (const DscMedia* known = findKnownMedium(text)) {
                scanner->media[i]->width = known->width;
                scanner->media[i]->height = known->height;
            }
        }
    }
    return kDscOk;
}

int32_t parseMediumReference(DscScanner* scanner, const DscMedia** target, uint32_t position)
{
    char name[kReferenceSize];
    readTextToken(name, kReferenceSize, at(scanner, position), dscAvailable(scanner, position), nullptr);
    // The target points to the scanner's own medium, not to a copy; an unknown name is reported
    // and leaves it unchanged.
    if (const DscMedia* medium = findDocumentMedium(scanner, name))
        *target = medium;
    else
        dscReportUnknown(scanner);
    return kDscOk;
}

int32_t parsePaperSize(DscScanner* scanner, const DscMedia** target, uint32_t position)
{
    char name[kReferenceSize];
    readTextToken(name, kReferenceSize, at(scanner, position), dscAvailable(scanner, position), nullptr);
    // The document's own media come first, so a medium it defines as "A4" with another size wins
    // over the table.
    const DscMedia* medium = findDocumentMedium(scanner, name);
    if (!medium)
        medium = findKnownMedium(name);
    if (medium)
        *target = medium;
    else
        dscReportUnknown(scanner);
    return kDscOk;
}

int32_t parseViewMatrix(DscScanner* scanner, DscViewMatrix** target, uint32_t position)
{
    // Unlike a box in the header, a repeated matrix replaces the old one without a message; a
    // malformed one leaves the slot null.
    dscRelease(scanner, *target);
    *target = nullptr;
    double values[4];
    if (readReals(scanner, skipBlanks(scanner, position), values, 4) != 4) {
        dscReportUnknown(scanner);
        return kDscOk;
    }
    DscViewMatrix* matrix = static_cast<DscViewMatrix*>(dscAllocate(scanner, sizeof(DscViewMatrix)));
    if (!matrix)
        return kDscNoMemory;
    matrix->xx = toFloat(values[0]);
    matrix->xy = toFloat(values[1]);
    matrix->yx = toFloat(values[2]);
    matrix->yy = toFloat(values[3]);
    *target = matrix;
    return kDscOk;
}

int32_t parsePage(DscScanner* scanner)
{
    // The label starts after the 7 characters of "%%Page:".
    constexpr uint32_t kLabelPosition = 7;
    char label[kNameSize];
    uint32_t consumed = 0;
    readTextToken(label, kNameSize, at(scanner, kLabelPosition), dscAvailable(scanner, kLabelPosition), &consumed);
    uint32_t rest = kLabelPosition + consumed;
    int32_t ordinal = readDecimal(at(scanner, rest), dscAvailable(scanner, rest));

    // The first page may have any ordinal but 0; after a stored page 4 the next must be 5. The sum
    // is made in 64 bits so that the largest 32-bit ordinal does not overflow.
    bool inSequence = scanner->pageCount == 0 ||
                      int64_t(ordinal) == int64_t(scanner->pages[scanner->pageCount - 1].ordinal) + 1;
    // On a doubtful line the reply decides: accept leaves the line without adding a page, give up
    // stops the scan, and any other reply adds the page as written.
    if (ordinal == 0 || label[0] == 0 || !inSequence) {
        DscReply reply = dscLineMessage(scanner, kDscMessagePageOrdinal);
        if (reply == kDscReplyAccept)
            return kDscOk;
        if (reply == kDscReplyGiveUp)
            return kDscStop;
    }
    return addPage(scanner, ordinal, label, dscLineStart(scanner));
}

}  // namespace vn
