// The DSC scanner: reads the Document Structuring Conventions comments of a
// PostScript or EPS stream handed to it in chunks of any size, and fills a
// DscScanner record with what it finds. It never interprets PostScript.
//
// Calling order: the caller allocates a zero-filled DscScanner (with calloc,
// or through its own alloc hook when it installs one, since the record is
// released through the free hook), may set callerData, the hooks and
// wholeDocument, then
// dscCreate, any number of dscFeed, dscFinish, reads the fields, dscDestroy.
// The record owns everything it points to except defaultMedia and the pages'
// media, which borrow from media or from knownMedia. Strings live in the
// record's string pool until the record is reset.
//
// The scanner stands alone: it uses the C runtime only and prints nothing
// itself; diagnostics go to the debugPrint hook, problems to the error hook.
#pragma once

#include <cstddef>
#include <cstdint>

namespace vn {

// Sections of a DSC document, in the order a document passes them.
enum DscSection : int32_t {
    kDscSectionType = 0,
    kDscSectionComments = 1,
    kDscSectionPrePreview = 2,
    kDscSectionPreview = 3,
    kDscSectionPreDefaults = 4,
    kDscSectionDefaults = 5,
    kDscSectionPreProlog = 6,
    kDscSectionProlog = 7,
    kDscSectionPreSetup = 8,
    kDscSectionSetup = 9,
    kDscSectionPrePage = 10,
    kDscSectionPage = 11,
    kDscSectionPreTrailer = 12,
    kDscSectionTrailer = 13,
    kDscSectionEof = 14,
};

// The answer of the error hook.
enum DscReply : int32_t {
    kDscReplyAccept = 0,  // apply the correction the message proposes
    kDscReplyIgnore = 1,  // the answer when no hook is installed
    kDscReplyGiveUp = 2,  // stop scanning; the operation reports 1
};

// Message codes passed to the error hook. Codes 1, 2, 13 and 14 are never
// raised; they keep their place in the message-class table.
enum DscMessage : int32_t {
    kDscMessageBboxMalformed = 0,     // a bounding box does not hold four numbers
    kDscMessagePageInTrailer = 3,     // "%%Page:" in the trailer after pages were seen
    kDscMessagePageOrdinal = 4,       // page ordinal 0, empty label, or out of sequence
    kDscMessagePagesWrong = 5,        // at finish: page count differs from "%%Pages:"
    kDscMessageEpsNoBbox = 6,         // at finish: EPS without bounding box
    kDscMessageEpsPages = 7,          // at finish: EPS with more than one page
    kDscMessageNoMedia = 8,           // at finish: several media, none the default
    kDscMessageAtend = 9,             // "atend" written without parentheses
    kDscMessageDuplicateComment = 10, // a header comment repeated
    kDscMessageDuplicateTrailer = 11, // a trailer comment replaces an earlier value
    kDscMessageBeginEnd = 12,         // a section ends with blocks still open
    kDscMessageValueMissing = 15,     // a required number is missing
};

constexpr int32_t kDscMessageCount = 16;

// One class per message code, offered to the error hook with the record;
// the scanner itself never reads it.
extern const int32_t kDscMessageClass[kDscMessageCount];

// Identifiers of the comment a line was recognised as; dscFeed answers the
// identifier of the last line it handled.
enum DscCommentId : int32_t {
    kDscIdNone = 0,  // nothing recognised, or an ordinary "% " comment
    kDscIdFinished = 1,
    kDscIdUnknown = 100,
    kDscIdHeader = 200,
    kDscIdPages = 203,
    kDscIdCreator = 204,
    kDscIdCreationDate = 205,
    kDscIdTitle = 206,
    kDscIdFor = 207,
    kDscIdLanguageLevel = 208,
    kDscIdBoundingBox = 209,
    kDscIdOrientation = 210,
    kDscIdPageOrder = 211,
    kDscIdDocumentMedia = 212,
    kDscIdDocumentPaperSizes = 213,
    kDscIdDocumentPaperForms = 214,
    kDscIdDocumentPaperColors = 215,
    kDscIdDocumentPaperWeights = 216,
    kDscIdDocumentData = 217,
    kDscIdRequirements = 218,
    kDscIdDocumentNeededFonts = 219,
    kDscIdDocumentSuppliedFonts = 220,
    kDscIdBeginPreview = 301,
    kDscIdEndPreview = 302,
    kDscIdBeginDefaults = 401,
    kDscIdEndDefaults = 402,
    kDscIdBeginProlog = 501,
    kDscIdEndProlog = 502,
    kDscIdBeginFont = 503,
    kDscIdEndFont = 504,
    kDscIdBeginFeature = 505,
    kDscIdEndFeature = 506,
    kDscIdBeginResource = 507,
    kDscIdEndResource = 508,
    kDscIdBeginProcSet = 509,
    kDscIdEndProcSet = 510,
    kDscIdBeginSetup = 601,
    kDscIdEndSetup = 602,
    kDscIdFeature = 603,
    kDscIdPaperColor = 604,
    kDscIdPaperForm = 605,
    kDscIdPaperWeight = 606,
    kDscIdPaperSize = 607,
    kDscIdPage = 700,
    kDscIdPageTrailer = 701,
    kDscIdBeginPageSetup = 702,
    kDscIdEndPageSetup = 703,
    kDscIdPageMedia = 704,
    kDscIdPageOrientation = 705,
    kDscIdPageBoundingBox = 706,
    kDscIdIncludeFont = 707,
    kDscIdViewingOrientation = 708,
    kDscIdTrailer = 800,
    kDscIdEof = 900,
};

// Values of documentData, pageOrder and the orientation fields.
constexpr int32_t kDscDataClean7Bit = 1;
constexpr int32_t kDscDataClean8Bit = 2;
constexpr int32_t kDscDataBinary = 3;
constexpr int32_t kDscOrderAscend = 1;
constexpr int32_t kDscOrderDescend = 2;
constexpr int32_t kDscOrderSpecial = 3;
constexpr int32_t kDscPortrait = 1;
constexpr int32_t kDscLandscape = 2;

constexpr uint32_t kDscBufferSize = 8192;
constexpr uint32_t kDscLastLineSize = 256;
constexpr uint32_t kDscPoolBlockSize = 4096;
constexpr uint32_t kDscPageTableStep = 128;

struct DscBox {
    int32_t llx;
    int32_t lly;
    int32_t urx;
    int32_t ury;
};

struct DscViewMatrix {
    float xx;
    float xy;
    float yx;
    float yy;
};

// A medium. A medium made without a size or weight gets 595 x 842 points and
// weight 80.
struct DscMedia {
    const char* name;  // may be null
    float width;       // PostScript points
    float height;
    float weight;
    const char* colour;  // may be null
    const char* type;    // may be null
    DscBox* mediaBox;    // owned; no comment sets it
};

struct DscPage {
    int32_t ordinal;         // the number after the label in "%%Page:"
    const char* label;
    uint32_t begin;          // offset of the "%%Page:" line
    uint32_t end;            // offset just past the page's last line
    int32_t orientation;     // as DscScanner.orientation; 0 when not given
    const DscMedia* media;   // borrowed
    DscBox* bbox;            // owned
    DscViewMatrix* viewMatrix;  // owned
};

// The binary header of a DOS EPS file.
struct DscEpsHeader {
    uint32_t psBegin;
    uint32_t psLength;
    uint32_t wmfBegin;
    uint32_t wmfLength;
    uint32_t tiffBegin;
    uint32_t tiffLength;
    uint32_t checksum;  // 16-bit value
};

// One block of the string pool; data holds capacity bytes, allocated apart.
struct DscStringBlock {
    uint32_t used;
    uint32_t capacity;
    char* data;
    DscStringBlock* next;
};

struct DscScanner;

typedef void* (*DscAllocHook)(size_t size, void* closure);
typedef void (*DscFreeHook)(void* pointer, void* closure);
typedef void (*DscDebugHook)(void* callerData, const char* text);
// line is null and lineLength 0 for messages about the whole document.
typedef DscReply (*DscErrorHook)(void* callerData, DscScanner* scanner, int32_t code, const char* line,
                                 uint32_t lineLength);

// One scanned stream. Offsets are byte offsets in the fed stream; 0 means
// the section is absent. A begin is the first byte of the section's first
// line, an end the byte just past its last line.
struct DscScanner {
    int32_t isDsc;    // the first line begins "%!PS-Adobe"
    int32_t hadCtrlD;
    int32_t hadPjl;
    int32_t isEps;
    int32_t isPdf;
    const char* versionLine;
    int32_t languageLevel;
    int32_t documentData;
    uint32_t beginComments;
    uint32_t endComments;
    uint32_t beginPreview;
    uint32_t endPreview;
    uint32_t beginDefaults;
    uint32_t endDefaults;
    uint32_t beginProlog;
    uint32_t endProlog;
    uint32_t beginSetup;
    uint32_t endSetup;
    uint32_t beginTrailer;
    uint32_t endTrailer;
    DscPage* pages;  // owned; pageCount entries used
    uint32_t pageCount;
    int32_t pagesValue;  // "%%Pages:"; 0 = not given
    int32_t pageOrder;
    int32_t orientation;
    DscViewMatrix* viewMatrix;  // owned
    uint32_t mediaCount;
    DscMedia** media;  // owned, media and array
    const DscMedia* defaultMedia;  // borrowed from media or knownMedia
    DscBox* bbox;     // owned
    DscBox* pageBbox; // owned
    DscEpsHeader* epsHeader;  // owned
    const char* title;
    const char* creator;
    const char* creationDate;
    const char* forWhom;
    const int32_t* messageClass;  // kDscMessageClass
    void* callerData;             // passed first to every hook but the memory hooks
    int32_t lastId;               // DscCommentId of the last line handled
    DscSection section;
    uint32_t epsPsEnd;     // end of the PostScript part of a DOS EPS; 0 = none
    uint32_t pageCapacity;
    int32_t embeddedDepth;
    uint32_t skipBytes;
    uint32_t skipLines;    // lines still to skip, plus one
    int32_t skipPjl;
    int32_t fontDepth;
    int32_t featureDepth;
    int32_t resourceDepth;
    int32_t procSetDepth;
    int32_t prologClosed;  // 1 once an "%%EndProlog" line has ended the prolog
    char buffer[kDscBufferSize];
    uint32_t dataLength;
    uint32_t dataIndex;
    uint32_t dataOffset;   // stream offset of buffer[0]
    int32_t endOfInput;
    const char* line;      // the current line, inside buffer, not NUL-terminated
    uint32_t lineLength;   // with its CR/LF
    int32_t lineEnded;
    int32_t lastWasCr;
    uint32_t lineNumber;
    DscStringBlock* poolHead;
    DscStringBlock* poolCurrent;
    char lastLine[kDscLastLineSize];  // the last comment line that was no "%%+" line
    DscAllocHook alloc;   // null: malloc
    DscFreeHook free;     // null: free
    void* closure;        // second argument of alloc and free
    DscDebugHook debugPrint;
    DscErrorHook error;
    // Non-zero: "%%EndComments" ends the header and scanning goes on to the
    // end of the input, through the prolog, setup, pages and trailer. Kept
    // by dscReset, like the hooks.
    int32_t wholeDocument;
};

// Prepares a zero-filled (or previously used) record: resets it, makes the
// first pool block and a page table of 128 entries. Answers the record, or
// null when an allocation fails; the record itself is then released through
// the free hook.
DscScanner* dscCreate(DscScanner* scanner);

// Appends length bytes and scans every complete line; length 0 signals the
// end of the input. Answers 1 when scanning has finished (not DSC,
// "%%EndComments" without wholeDocument, or a reply gave up), -1 for a null
// record, null data with a length, or when the last line handled ran out of
// memory, otherwise the DscCommentId of the last line handled (0 when none).
int32_t dscFeed(DscScanner* scanner, const void* data, uint32_t length);

// Ends the input and applies the fix-ups of a complete document. Answers 0
// when done, 1 when a reply stopped it, -1 when out of memory.
int32_t dscFinish(DscScanner* scanner);

// Releases everything the record owns and clears it; the hooks, closure and
// callerData stay. The record must pass dscCreate again before it is fed.
void dscReset(DscScanner* scanner);

// Resets the record and releases it through the free hook; null is ignored.
void dscDestroy(DscScanner* scanner);

// Named paper sizes, ended by a row without name. defaultMedia and page
// media may point here.
extern const DscMedia knownMedia[];

}  // namespace vn
