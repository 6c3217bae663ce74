// Inside the DSC scanner: the pieces its files share. Nothing here is meant
// for callers of the scanner; they use dsc_scanner.h.
#pragma once

#include "dsc/dsc_scanner.h"

#include <cstdint>

namespace vn {

// Answers of the scanner's inner steps.
constexpr int32_t kDscOk = 0;
constexpr int32_t kDscStop = 1;          // a reply gave up, or scanning is over
constexpr int32_t kDscNoMemory = -1;
constexpr int32_t kDscNextSection = 10;  // the line opens the next section
constexpr int32_t kDscNeedMore = 11;     // wait for more input

// Diagnostics texts, byte for byte.
extern const char kDscTextOutOfMemory[];
extern const char kDscTextSetupWarning[];
extern const char kDscTextMisplacedTrailer[];
extern const char kDscTextExtendLastPage[];
extern const char kDscTextUnknownLine[];    // format: section word, line number
extern const char kDscTextOpenBlock[];      // format: block word twice
extern const char* const kDscSectionWords[15];

// Memory through the record's hooks.
void* dscAllocate(DscScanner* scanner, size_t size);
void dscRelease(DscScanner* scanner, void* pointer);

// The error hook's answer, 1 without a hook; answers other than 0 and 2
// count as 1.
DscReply dscMessage(DscScanner* scanner, int32_t code, const char* line, uint32_t lineLength);
// The error hook on the current line.
DscReply dscLineMessage(DscScanner* scanner, int32_t code);
void dscDebug(DscScanner* scanner, const char* text);
// Reports the current line as unknown through debugPrint.
void dscReportUnknown(DscScanner* scanner);

// Stream offsets of the current line (already consumed from the buffer).
uint32_t dscLineStart(const DscScanner* scanner);
uint32_t dscLineEnd(const DscScanner* scanner);

// Prefix tests on the current line; keywords are compared case-sensitively
// over their full length.
bool dscLineBegins(const DscScanner* scanner, const char* keyword);
bool dscTextBegins(const char* text, uint32_t length, const char* keyword);
bool dscIsBlank(char c);       // space or tab
bool dscIsLineEnd(char c);     // CR or LF
// Characters of the current line from position on; 0 when position is past it.
uint32_t dscAvailable(const DscScanner* scanner, uint32_t position);

// The string pool: a NUL-terminated copy of n bytes, or null.
char* poolString(DscScanner* scanner, const char* text, uint32_t n);
// Like poolString, cut at the first CR or LF and kept to the longest string
// a pool block holds.
char* poolText(DscScanner* scanner, const char* text, uint32_t n);
// Makes the first pool block (block record, then its data); false when
// memory runs out.
bool startPool(DscScanner* scanner);
void releasePool(DscScanner* scanner);

// Tables of the record. Both answer 0, or -1 when memory runs out.
// addPage copies the label into the pool and starts and ends the page at
// offset; when the label cannot be stored no page is added. addMedia copies
// the medium's strings and box.
int32_t addPage(DscScanner* scanner, int32_t ordinal, const char* label, uint32_t offset);
int32_t addMedia(DscScanner* scanner, const DscMedia* medium);

// The next complete line into line and lineLength; false when there is none
// yet (or a reply to a "%%BeginData:" problem gave up).
bool nextLine(DscScanner* scanner);

// Recognises the stream type from its first bytes: kDscNeedMore, 0, 1 (not
// DSC), kDscIdHeader or -1.
int32_t detectStreamType(DscScanner* scanner);

// The handler of the current section for the current line: 0, kDscStop,
// kDscNoMemory or kDscNextSection.
int32_t handleSectionLine(DscScanner* scanner);

// Comment parsers. Each reads the current line and answers 0, 1 (a reply
// gave up) or -1 (no memory).
int32_t parsePages(DscScanner* scanner, uint32_t position);
int32_t parseBox(DscScanner* scanner, DscBox** target, uint32_t position);
int32_t parseOrientation(DscScanner* scanner, int32_t* target, uint32_t position);
int32_t parsePageOrder(DscScanner* scanner, uint32_t position);
int32_t parseLanguageLevel(DscScanner* scanner, uint32_t position);
int32_t parseDocumentData(DscScanner* scanner, uint32_t position);
// keywordLength: the keyword's length on its own line; continuation lines
// are appended to the text stored before.
int32_t parseText(DscScanner* scanner, const char** target, uint32_t keywordLength, bool continuation);
int32_t parseDocumentMedia(DscScanner* scanner, uint32_t position);

enum DscPaperList : int32_t { kDscPaperSizes, kDscPaperForms, kDscPaperColours, kDscPaperWeights };
int32_t parsePaperList(DscScanner* scanner, DscPaperList list, uint32_t position);
int32_t parseMediumReference(DscScanner* scanner, const DscMedia** target, uint32_t position);
int32_t parsePaperSize(DscScanner* scanner, const DscMedia** target, uint32_t position);
int32_t parseViewMatrix(DscScanner* scanner, DscViewMatrix** target, uint32_t position);
int32_t parsePage(DscScanner* scanner);

}  // namespace vn
