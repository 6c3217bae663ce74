/*
 * Runs a scanner record under observation and reduces what happened to values that a test can
 * compare. makeScanner fills in the hooks and passes the record to dscCreate; from then on the
 * hooks reach their HookLog or TestAllocator through the untyped pointer stored in the record, so
 * both objects must outlive it. The feeding helpers drive the scanner, for instance with the same
 * bytes cut in different places. compareRecords then turns two records into a text of their
 * differences, and unknownReports recovers the reports of unknown lines from the recorded debug
 * texts.
 */
#include "dsc_test_support.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>

namespace vn::test {

// Joins the texts in the order of the calls and puts nothing between them, so the result does not
// depend on how the scanner split its output.
std::string HookLog::debugOutput() const
{
    std::string all;
    for (const auto& text : debugTexts)
        all += text;
    return all;
}

int HookLog::count(int32_t code) const
{
    int n = 0;
    for (const auto& message : messages)
        n += message.code == code;
    return n;
}

namespace {

// The text is copied into a string, so the scanner may reuse its buffer after the call.
void recordDebug(void* callerData, const char* text)
{
    static_cast<HookLog*>(callerData)->debugTexts.push_back(text);
}

DscReply recordError(void* callerData, DscScanner*, int32_t code, const char* line, uint32_t lineLength)
{
    HookLog* log = static_cast<HookLog*>(callerData);
    // Copies exactly lineLength bytes, because the line need not end in a null. A null line is
    // stored as empty text, and the flag tells it from a line that really was empty.
    log->messages.push_back({code, line ? std::string(line, lineLength) : std::string(), line != nullptr});
    // Looked up with find, since the index operator would add an entry for every unlisted code and
    // answer with its zero value instead of the default reply.
    auto found = log->replies.find(code);
    return found != log->replies.end() ? found->second : log->defaultReply;
}

}  // namespace

// A call that is made to fail still uses up its number. With failAt 3, calls 1 and 2 succeed and
// call 3 returns null; call 4 succeeds again unless failFrom is set. Failed calls do not raise
// live.
void* testAlloc(size_t size, void* closure)
{
    TestAllocator* allocator = static_cast<TestAllocator*>(closure);
    ++allocator->calls;
    if (allocator->failAt != 0 &&
        (allocator->calls == allocator->failAt || (allocator->failFrom && allocator->calls > allocator->failAt)))
        return nullptr;
    // malloc may answer a request for zero bytes with null, which would look like a failure nobody
    // asked for.
    void* block = std::malloc(size ? size : 1);
    if (block)
        ++allocator->live;
    return block;
}

// Freeing null is allowed and not counted, so live drops only for blocks that were really held; it
// is back at 0 when everything has been released.
void testFree(void* pointer, void* closure)
{
    TestAllocator* allocator = static_cast<TestAllocator*>(closure);
    if (pointer) {
        --allocator->live;
        ++allocator->frees;
    }
    std::free(pointer);
}

// The record is zeroed, so every hook that is not set here stays null. Its memory comes from
// calloc in both branches, which fits the std::free at the end of testFree.
ScannerPtr makeScanner(HookLog* log, TestAllocator* allocator)
{
    DscScanner* scanner;
    if (allocator) {
        // The record is released through the hook by destroy, so it counts
        // as held; it is not one of the allocations made to fail.
        scanner = static_cast<DscScanner*>(std::calloc(1, sizeof(DscScanner)));
        ++allocator->live;
        scanner->alloc = testAlloc;
        scanner->free = testFree;
        scanner->closure = allocator;
    } else {
        scanner = static_cast<DscScanner*>(std::calloc(1, sizeof(DscScanner)));
    }
    if (log) {
        scanner->callerData = log;
        scanner->debugPrint = recordDebug;
        scanner->error = recordError;
    }
    // The hooks are already in place at this point, so they can serve dscCreate itself. If that
    // returns null, the pointer is empty and does not run its deleter.
    return ScannerPtr(dscCreate(scanner));
}

// Gives one result per feed, in order; 10 bytes in chunks of 4 are fed as 4, 4 and 2. Empty input
// makes no feed and returns an empty list.
std::vector<int32_t> feedChunks(DscScanner* scanner, const std::string& bytes, size_t chunk)
{
    std::vector<int32_t> results;
    // The loop advances by chunk, so it must not remain 0, not even for empty input.
    if (chunk == 0)
        chunk = bytes.size() ? bytes.size() : 1;
    for (size_t at = 0; at < bytes.size(); at += chunk) {
        size_t n = bytes.size() - at < chunk ? bytes.size() - at : chunk;
        results.push_back(dscFeed(scanner, bytes.data() + at, uint32_t(n)));
    }
    return results;
}

// The results of the single feeds are dropped, and dscFinish is called whatever they were.
int32_t scanAll(DscScanner* scanner, const std::string& bytes, size_t chunk)
{
    feedChunks(scanner, bytes, chunk);
    return dscFinish(scanner);
}

namespace {

// Collects the differences as text. Each method writes only when its two values differ, so an
// empty string at the end means that everything passed in was equal.
class Differences {
public:
    template <typename T>
    void field(const std::string& name, const T& a, const T& b)
    {
        if (!(a == b))
            out_ << name << ": " << a << " / " << b << "\n";
    }
    // Two NaNs count as equal here, although they never compare equal with the operator; otherwise
    // a record could differ from an identical one.
    void real(const std::string& name, float a, float b)
    {
        if (!(a == b) && !(std::isnan(a) && std::isnan(b)))
            out_ << name << ": " << a << " / " << b << "\n";
    }
    void text(const std::string& name, const char* a, const char* b)
    {
        // Null and the empty string are different values. strcmp is reached only when both
        // pointers are set, because the first half has already dealt with one of them being null.
        if ((a == nullptr) != (b == nullptr) || (a && std::strcmp(a, b) != 0))
            out_ << name << ": " << (a ? a : "(null)") << " / " << (b ? b : "(null)") << "\n";
    }
    void box(const std::string& name, const DscBox* a, const DscBox* b)
    {
        // Once this case is out of the way both pointers are null or both are set, so testing one
        // of them is enough below. The matrix and medium comparisons work the same way.
        if ((a == nullptr) != (b == nullptr)) {
            out_ << name << ": " << (a ? "set" : "null") << " / " << (b ? "set" : "null") << "\n";
            return;
        }
        if (!a)
            return;
        field(name + ".llx", a->llx, b->llx);
        field(name + ".lly", a->lly, b->lly);
        field(name + ".urx", a->urx, b->urx);
        field(name + ".ury", a->ury, b->ury);
    }
    void matrix(const std::string& name, const DscViewMatrix* a, const DscViewMatrix* b)
    {
        if ((a == nullptr) != (b == nullptr)) {
            out_ << name << ": " << (a ? "set" : "null") << " / " << (b ? "set" : "null") << "\n";
            return;
        }
        if (!a)
            return;
        real(name + ".xx", a->xx, b->xx);
        real(name + ".xy", a->xy, b->xy);
        real(name + ".yx", a->yx, b->yx);
        real(name + ".yy", a->yy, b->yy);
    }
    // Compares what the media contain, never their addresses, which differ between two records
    // anyway.
    void medium(const std::string& name, const DscMedia* a, const DscMedia* b)
    {
        if ((a == nullptr) != (b == nullptr)) {
            out_ << name << ": " << (a ? "set" : "null") << " / " << (b ? "set" : "null") << "\n";
            return;
        }
        if (!a)
            return;
        text(name + ".name", a->name, b->name);
        real(name + ".width", a->width, b->width);
        real(name + ".height", a->height, b->height);
        real(name + ".weight", a->weight, b->weight);
        text(name + ".colour", a->colour, b->colour);
        text(name + ".type", a->type, b->type);
        box(name + ".mediaBox", a->mediaBox, b->mediaBox);
    }
    std::string str() const { return out_.str(); }

private:
    std::ostringstream out_;
};

// Where a borrowed medium points: "media[i]", "known:NAME", or "none".
std::string mediumPlace(const DscScanner& scanner, const DscMedia* medium)
{
    // Two records hold their media at different addresses, so a borrowed pointer is turned into a
    // position that can be compared. The document's media are tried first, then the shared table
    // up to its entry with a null name.
    if (!medium)
        return "none";
    for (uint32_t i = 0; i < scanner.mediaCount; ++i) {
        if (scanner.media[i] == medium)
            return "media[" + std::to_string(i) + "]";
    }
    for (const DscMedia* known = knownMedia; known->name; ++known) {
        if (known == medium)
            return std::string("known:") + known->name;
    }
    return "elsewhere";
}

}  // namespace

std::string compareRecords(const DscScanner& a, const DscScanner& b)
{
    Differences d;
    d.field("isDsc", a.isDsc, b.isDsc);
    d.field("hadCtrlD", a.hadCtrlD, b.hadCtrlD);
    d.field("hadPjl", a.hadPjl, b.hadPjl);
    d.field("isEps", a.isEps, b.isEps);
    d.field("isPdf", a.isPdf, b.isPdf);
    d.text("versionLine", a.versionLine, b.versionLine);
    d.field("languageLevel", a.languageLevel, b.languageLevel);
    d.field("documentData", a.documentData, b.documentData);
    d.field("beginComments", a.beginComments, b.beginComments);
    d.field("endComments", a.endComments, b.endComments);
    d.field("beginPreview", a.beginPreview, b.beginPreview);
    d.field("endPreview", a.endPreview, b.endPreview);
    d.field("beginDefaults", a.beginDefaults, b.beginDefaults);
    d.field("endDefaults", a.endDefaults, b.endDefaults);
    d.field("beginProlog", a.beginProlog, b.beginProlog);
    d.field("endProlog", a.endProlog, b.endProlog);
    d.field("prologClosed", a.prologClosed, b.prologClosed);
    d.field("beginSetup", a.beginSetup, b.beginSetup);
    d.field("endSetup", a.endSetup, b.endSetup);
    d.field("beginTrailer", a.beginTrailer, b.beginTrailer);
    d.field("endTrailer", a.endTrailer, b.endTrailer);
    d.field("pageCount", a.pageCount, b.pageCount);
    // Only pages that both records have are compared, which keeps the index within both arrays; a
    // different count has already been noted above. The media list further down is treated alike.
    uint32_t pages = a.pageCount < b.pageCount ? a.pageCount : b.pageCount;
    for (uint32_t i = 0; i < pages; ++i) {
        const DscPage& p = a.pages[i];
        const DscPage& q = b.pages[i];
        std::string name = "pages[" + std::to_string(i) + "]";
        d.field(name + ".ordinal", p.ordinal, q.ordinal);
        d.text(name + ".label", p.label, q.label);
        d.field(name + ".begin", p.begin, q.begin);
        d.field(name + ".end", p.end, q.end);
        d.field(name + ".orientation", p.orientation, q.orientation);
        // Checks the place as well as the content: a page pointing to the wrong one of two
        // identical media shows up only here.
        d.field(name + ".media", mediumPlace(a, p.media), mediumPlace(b, q.media));
        d.medium(name + ".media", p.media, q.media);
        d.box(name + ".bbox", p.bbox, q.bbox);
        d.matrix(name + ".viewMatrix", p.viewMatrix, q.viewMatrix);
    }
    d.field("pagesValue", a.pagesValue, b.pagesValue);
    d.field("pageOrder", a.pageOrder, b.pageOrder);
    d.field("orientation", a.orientation, b.orientation);
    d.matrix("viewMatrix", a.viewMatrix, b.viewMatrix);
    d.field("mediaCount", a.mediaCount, b.mediaCount);
    uint32_t media = a.mediaCount < b.mediaCount ? a.mediaCount : b.mediaCount;
    for (uint32_t i = 0; i < media; ++i)
        d.medium("media[" + std::to_string(i) + "]", a.media[i], b.media[i]);
    d.field("defaultMedia", mediumPlace(a, a.defaultMedia), mediumPlace(b, b.defaultMedia));
    d.box("bbox", a.bbox, b.bbox);
    d.box("pageBbox", a.pageBbox, b.pageBbox);
    if ((a.epsHeader == nullptr) != (b.epsHeader == nullptr)) {
        // Wrapped in strings because plain literals would be compared by address.
        d.field("epsHeader", std::string(a.epsHeader ? "set" : "null"), std::string(b.epsHeader ? "set" : "null"));
    } else if (a.epsHeader) {
        d.field("epsHeader.psBegin", a.epsHeader->psBegin, b.epsHeader->psBegin);
        d.field("epsHeader.psLength", a.epsHeader->psLength, b.epsHeader->psLength);
        d.field("epsHeader.wmfBegin", a.epsHeader->wmfBegin, b.epsHeader->wmfBegin);
        d.field("epsHeader.wmfLength", a.epsHeader->wmfLength, b.epsHeader->wmfLength);
        d.field("epsHeader.tiffBegin", a.epsHeader->tiffBegin, b.epsHeader->tiffBegin);
        d.field("epsHeader.tiffLength", a.epsHeader->tiffLength, b.epsHeader->tiffLength);
        d.field("epsHeader.checksum", a.epsHeader->checksum, b.epsHeader->checksum);
    }
    d.text("title", a.title, b.title);
    d.text("creator", a.creator, b.creator);
    d.text("creationDate", a.creationDate, b.creationDate);
    d.text("forWhom", a.forWhom, b.forWhom);
    d.field("lastId", a.lastId, b.lastId);
    // The cast gives the section as a number, which can be written to the stream.
    d.field("section", int32_t(a.section), int32_t(b.section));
    d.field("epsPsEnd", a.epsPsEnd, b.epsPsEnd);
    d.field("embeddedDepth", a.embeddedDepth, b.embeddedDepth);
    d.field("skipBytes", a.skipBytes, b.skipBytes);
    d.field("skipLines", a.skipLines, b.skipLines);
    d.field("skipPjl", a.skipPjl, b.skipPjl);
    d.field("fontDepth", a.fontDepth, b.fontDepth);
    d.field("featureDepth", a.featureDepth, b.featureDepth);
    d.field("resourceDepth", a.resourceDepth, b.resourceDepth);
    d.field("procSetDepth", a.procSetDepth, b.procSetDepth);
    d.field("endOfInput", a.endOfInput, b.endOfInput);
    d.field("lineNumber", a.lineNumber, b.lineNumber);
    // lastLine serves for its keyword; its line end depends on where a CR LF
    // pair was cut.
    auto keywordOf = [](const char* line) {
        // The length is bounded by the size of the array, so a line that fills it without a final
        // null is not read past its end.
        std::string text(line, strnlen(line, kDscLastLineSize));
        // "%%EOF\r" and "%%EOF\r\n" both become "%%EOF". Without a line end the search finds
        // nothing and the whole text is kept.
        return text.substr(0, text.find_first_of("\r\n"));
    };
    d.field("lastLine", keywordOf(a.lastLine), keywordOf(b.lastLine));
    return d.str();
}

// A report takes two debug texts in a row, the heading with section and line number and then the
// line itself, so the loop looks at pairs and stops one short of the end. The line keeps its line
// end, as in "Defaults|5|%%PageMedia: A4\n".
std::vector<std::string> unknownReports(const HookLog& log)
{
    std::vector<std::string> reports;
    for (size_t i = 0; i + 1 < log.debugTexts.size(); ++i) {
        char section[32];
        int number = 0;
        // A result of 2 means that both section and number were read; other debug texts are
        // skipped. The limit of 31 characters leaves room for the final null in the array.
        if (std::sscanf(log.debugTexts[i].c_str(), "Unknown in %31s section at line %d:", section, &number) == 2) {
            reports.push_back(std::string(section) + "|" + std::to_string(number) + "|" + log.debugTexts[i + 1]);
            // Steps over the text of the line, which could otherwise be taken for a heading
            // itself.
            ++i;
        }
    }
    return reports;
}

std::string dataPath(const std::string& name) { return std::string(VN_TEST_DATA_DIR) + "/dsc/" + name; }

}  // namespace vn::test
