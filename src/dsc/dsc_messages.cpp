// The scanner's voice: its diagnostics texts, the words of its sections, the
// message classes, and the calls of the debugPrint and error hooks.
#include "dsc/dsc_internal.h"

#include <cstdio>
#include <cstring>

namespace vn {

// Constant tables of texts, section words and message classes, and the way from the scanner to the
// caller's two optional hooks. Problems go through dscMessage, whose answer the scanner's parsers
// act on, while plain text goes to debugPrint, which gives nothing back. Both hooks receive
// callerData first.
const int32_t kDscMessageClass[kDscMessageCount] = {1, 1, 1, 2, 2, 2, 2, 2, 1, 1, 0, 0, 1, 0, 0, 1};

const char kDscTextOutOfMemory[] = "Out of memory\n";
const char kDscTextSetupWarning[] = "Warning: code included between setup and first page\n";
const char kDscTextMisplacedTrailer[] = "Ignoring earlier misplaced trailer\n";
const char kDscTextExtendLastPage[] = "and extending pLast page to start of trailer\n";
const char kDscTextUnknownLine[] = "Unknown in %s section at line %d:\n  ";
// The doubled signs print as "%%Begin" and "%%End". Each word is cut at 40 characters, so the
// result needs at most 99 bytes with its NUL.
const char kDscTextOpenBlock[] = "\n%%%%Begin%.40s: / %%%%End%.40s\n";

// Indexed directly by the section number, so the order must follow the section values up to
// kDscSectionEof.
const char* const kDscSectionWords[15] = {
    "Type",     "Comments", "pre-Preview", "Preview", "pre-Defaults", "Defaults",    "pre-Prolog", "Prolog",
    "pre-Setup", "Setup",   "pre-Page",    "Page",    "pre-Trailer",  "Trailer",     "EOF",
};

namespace {

// The longest part of a line a report shows.
constexpr uint32_t kReportedLineLength = 254;

}  // namespace

DscReply dscMessage(DscScanner* scanner, int32_t code, const char* line, uint32_t lineLength)
{
    if (!scanner->error)
        return kDscReplyIgnore;
    DscReply reply = scanner->error(scanner->callerData, scanner, code, line, lineLength);
    // Folding stray answers into ignore leaves callers only three replies to tell apart.
    if (reply != kDscReplyAccept && reply != kDscReplyGiveUp)
        return kDscReplyIgnore;
    return reply;
}

DscReply dscLineMessage(DscScanner* scanner, int32_t code)
{
    return dscMessage(scanner, code, scanner->line, scanner->line ? scanner->lineLength : 0);
}

void dscDebug(DscScanner* scanner, const char* text)
{
    if (scanner->debugPrint)
        scanner->debugPrint(scanner->callerData, text);
}

void dscReportUnknown(DscScanner* scanner)
{
    if (!scanner->debugPrint)
        return;
    int32_t section = scanner->section;
    const char* word = section >= 0 && section <= kDscSectionEof ? kDscSectionWords[section] : "";
    // The longest section word has 12 characters, so even an 11-character number gives 56 bytes
    // with the NUL.
    char heading[96];
    std::snprintf(heading, sizeof heading, kDscTextUnknownLine, word, int(scanner->lineNumber));
    scanner->debugPrint(scanner->callerData, heading);

    char text[kReportedLineLength + 1];
    uint32_t n = 0;
    if (scanner->line) {
        // The line points into the input buffer and has no NUL of its own, hence the bounded copy.
        n = scanner->lineLength < kReportedLineLength ? scanner->lineLength : kReportedLineLength;
        std::memcpy(text, scanner->line, n);
    }
    text[n] = 0;
    scanner->debugPrint(scanner->callerData, text);
}

}  // namespace vn
