/*
 * Describes one page of a file by asking the filter, and prints the answer as text or as one JSON
 * object. runInfo parses the arguments, checks the input, reads the password and loads the filter,
 * and stops at the first step that fails. describeFile then fills an InfoFindings: fltInfo's
 * description first and, for a PDF, the facts of the filter's PDF reader. printJson and printText
 * work from that record alone and run after describeFile has succeeded, so a failed query prints
 * no partial description.
 */
#include "command_table.h"
#include "filter_session.h"
#include "tool_checks.h"
#include "tool_commands.h"

#include "vnpdf/pdf_facts.h"
#include "vnpdf/records.h"
#include "vnpdf/results.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

namespace vntool {

namespace {

// The depths fltInfo takes: 0 leaves the choice to the filter.
constexpr int32_t kInfoDepths[] = {0, 1, 4, 8, 16, 24, 32};

// Both outputs use these words, so changing one also changes the value that readers of the JSON
// see.
const char* xrefFormName(int32_t form)
{
    switch (form) {
    case kPdfXrefClassic:
        return "classic";
    case kPdfXrefStream:
        return "stream";
    case kPdfXrefHybrid:
        return "hybrid";
    case kPdfXrefRebuilt:
        return "rebuilt";
    default:
        return "unknown";
    }
}

// The disagreements of "Perms" by name, for both forms of the output.
struct PermsProblem {
    // Tested against permsMismatch with &, so several rows can apply to one file.
    int32_t bit;
    // Written between quotes without escaping: it must hold no quote, backslash or control
    // character.
    const char* jsonName;
    const char* text;
};
// The names come out in the order of these rows. A bit without a row here is left out of both
// outputs, so a new bit needs a row.
constexpr PermsProblem kPermsProblems[] = {
    {kPdfPermsAbsent, "absent", "no Perms entry of 16 bytes"},
    {kPdfPermsUndecrypted, "undecrypted", "Perms does not decrypt with the file key"},
    {kPdfPermsPermissionsDiffer, "permissions", "its permissions differ from P"},
    {kPdfPermsMetadataDiffers, "metadata", "its metadata flag differs from EncryptMetadata"},
};

// ["permissions", "metadata"], or [] when Perms agrees.
std::string permsJson(int32_t mismatch)
{
    std::string names = "[";
    // A size above 1 means that a name already follows the "[", so a comma is due.
    for (const PermsProblem& problem : kPermsProblems)
        if (mismatch & problem.bit)
            names += std::string(names.size() > 1 ? ", " : "") + "\"" + problem.jsonName + "\"";
    return names + "]";
}

std::string permsText(int32_t mismatch)
{
    if (mismatch == 0)
        return "agrees with P and EncryptMetadata";
    std::string text = "does not agree (the file still opens):";
    // A blank before the first problem and "; " before later ones: two set bits read "...still
    // opens): its permissions differ from P; its metadata flag differs from EncryptMetadata".
    const char* separator = " ";
    for (const PermsProblem& problem : kPermsProblems)
        if (mismatch & problem.bit) {
            text += separator;
            text += problem.text;
            separator = "; ";
        }
    return text;
}

const char* cryptMethodName(int32_t method)
{
    switch (method) {
    case kPdfCryptNone:
        return "none";
    case kPdfCryptRc4:
        return "RC4";
    case kPdfCryptAes128:
        return "AES-128";
    case kPdfCryptAes256:
        return "AES-256";
    default:
        return "unknown";
    }
}

int usage() { return commandUsage("info"); }

// Both outputs print the numeric code beside this name, so a format shown as "unknown" can still
// be told apart.
const char* formatName(int32_t code)
{
    switch (code) {
    case kFormatPdf:
        return "PDF";
    case kFormatPostScript:
        return "PostScript";
    case kFormatEps:
        return "EPS";
    default:
        return "unknown";
    }
}

// The text as a quoted JSON string. Bytes from 0x80 up are copied unchanged, so a UTF-8 name stays
// UTF-8.
std::string jsonText(const char* text)
{
    std::string out = "\"";
    for (const char* p = text; *p; ++p) {
        // With a signed char, bytes from 0x80 up would be negative and fall under the test for
        // control characters.
        unsigned char c = static_cast<unsigned char>(*p);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += char(c);
        } else if (c < 0x20) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
            out += escaped;
        } else {
            out += char(c);
        }
    }
    return out + "\"";
}

// What the command line asks of info.
struct InfoOptions {
    // Both names point to the strings of argv and are not copied.
    const char* fileName = nullptr;
    const char* passwordSource = nullptr;
    int32_t page = 1;
    int32_t xResolution = 72;
    int32_t yResolution = 72;
    int32_t bitsPerPixel = 0;
    bool wholePage = false;
    bool json = false;
};

// The command line as info's options: 0, or the exit status after printing
// why.
int parseInfoOptions(int argc, char** argv, InfoOptions* options)
{
    for (int i = 0; i < argc; ++i) {
        const char* arg = argv[i];
        // An option that needs a value but stands last matches none of the value branches and ends
        // in the usage error below.
        bool hasValue = i + 1 < argc;
        if (!std::strcmp(arg, "--page") && hasValue) {
            // Stepping i here takes the value out of the loop, so it is not read as an option or a
            // file name.
            if (!readNumber("--page", argv[++i], 1, INT32_MAX, &options->page))
                return kExitUsage;
        } else if (!std::strcmp(arg, "--dpi") && hasValue) {
            if (!readResolution("--dpi", argv[++i], &options->xResolution, &options->yResolution))
                return kExitUsage;
        } else if (!std::strcmp(arg, "--bpp") && hasValue) {
            if (!readDepth("--bpp", argv[++i], kInfoDepths, &options->bitsPerPixel))
                return kExitUsage;
        } else if (!std::strcmp(arg, "--password-file") && hasValue) {
            options->passwordSource = argv[++i];
        } else if (!std::strcmp(arg, "--whole-page")) {
            options->wholePage = true;
        } else if (!std::strcmp(arg, "--json")) {
            options->json = true;
        } else if (arg[0] == '-' && arg[1]) {
            // Unknown options and options without their value end here. A lone "-" does not: it is
            // taken as a file name.
            return usage();
        } else if (!options->fileName) {
            options->fileName = arg;
        } else {
            return usage();
        }
    }
    return options->fileName ? 0 : usage();
}

// What info found: the filter's description and its PDF reader's facts.
struct InfoFindings {
    FileInfo info{};
    // Meaningful just when factsResult is 1; the printers test that before reading it.
    PdfFactsRequest facts{};
    int32_t factsResult = 0;  // 0: not asked or not there
};

// Describes the page through the session: true, or false after printing
// why.
bool describeFile(const InfoOptions& options, const std::string& filterName, FilterSession* session,
                  InfoFindings* found)
{
    InfoRequest* request = vnk::createInfoRequest(filterName.c_str(), options.page, options.xResolution,
                                                  options.yResolution, options.bitsPerPixel, &session->caller);
    if (!request) {
        reportFailure("building the info request", -1);
        return false;
    }
    if (options.wholePage)
        request->flags |= kOptionWholePage;
    // A reference to the array, not a pointer, keeps its size: this compiles only if the session's
    // field is as large as the request's, which the memcpy below relies on.
    const char (&password)[sizeof InfoRequest::password] = session->password.text;
    std::memcpy(request->password, password, sizeof request->password);
    int32_t result = session->library.fltInfo(request);
    // The request's copy of the password is wiped before the request is freed, whether fltInfo
    // succeeded or not. The session's own copy stays, as the PDF facts need it.
    wipePassword(request->password, sizeof request->password);
    // Copied out now because fileInfo is reached through the request, which is freed next.
    found->info = *request->fileInfo;
    vnk::freeInfoRequest(request);
    // What the PDF is made of, from the filter's own PDF reader.
    static_assert(sizeof found->facts.password == sizeof password, "one password field size");
    if (result == 1 && found->info.formatCode == kFormatPdf)
        found->factsResult = askPdfFacts(session->library, filterName.c_str(), password, &found->facts);
    // When the PDF did not open and no password was given, a missing password is the likeliest
    // reason, so that is looked into first. If it yields no cause, failureCause supplies the
    // general one.
    std::string cause;
    if (result == vn::kErrorPdfOpen && !password[0])
        cause = encryptedFileCause(session->library, filterName.c_str());
    if (result != 1) {
        reportFailure("fltInfo", result, cause.empty() ? failureCause("fltInfo", result, filterName.c_str()) : cause);
        return false;
    }
    // Facts lost for want of memory are a description cut short.
    if (found->factsResult == vn::kErrorNoMemory) {
        reportFailure("fltPdfFacts", found->factsResult);
        return false;
    }
    // Other failures of the facts do not fail the command: the page is described all the same, the
    // text output adds the facts' result code, and the JSON leaves the PDF keys out.
    return true;
}

// One object on one line, written piece by piece. The file name is the one string from outside and
// goes through jsonText; the others come from fixed words in this file and need no escaping.
void printJson(const char* fileName, const InfoFindings& found)
{
    const FileInfo& info = found.info;
    const PdfFactsRequest& facts = found.facts;
    std::printf("{\"file\": %s, \"format\": \"%s\", \"formatCode\": %d, \"width\": %d, \"height\": %d, "
                "\"bitsPerPixel\": %d, \"pageNumber\": %d, \"pageCount\": %d, \"xResolution\": %d, "
                "\"yResolution\": %d, \"imageSize\": %u",
                jsonText(fileName).c_str(), formatName(info.formatCode), info.formatCode, info.width, info.height,
                info.bitsPerPixel, info.pageNumber, info.pageCount, info.xResolution, info.yResolution,
                uint32_t(info.imageSize));
    // Without facts these keys are absent, not null, so a reader of the JSON must test for them.
    if (found.factsResult == 1) {
        // pdfPageCount is the PDF reader's count, pageCount above is fltInfo's. "rebuilt" repeats
        // one case of "xref" as a true or false value.
        std::printf(", \"pdfVersion\": \"%d.%d\", \"pdfPageCount\": %d, \"xref\": \"%s\", \"rebuilt\": %s, "
                    "\"encrypted\": %s",
                    facts.versionMajor, facts.versionMinor, facts.pageCount, xrefFormName(facts.xrefForm),
                    facts.xrefForm == kPdfXrefRebuilt ? "true" : "false", facts.encrypted ? "true" : "false");
        if (facts.encrypted) {
            // The brace opened here is closed after the optional permsMismatch, for example {"V":
            // 5, "R": 6, "keyBits": 256, "method": "AES-256", "permsMismatch": []}.
            std::printf(", \"encryption\": {\"V\": %d, \"R\": %d, \"keyBits\": %d, \"method\": \"%s\"",
                        facts.encryptionVersion, facts.encryptionRevision, facts.keyBits,
                        cryptMethodName(facts.cryptMethod));
            // No key means that Perms was not checked; an empty list means that it was checked and
            // agrees.
            if (facts.permsChecked)
                std::printf(", \"permsMismatch\": %s", permsJson(facts.permsMismatch).c_str());
            std::printf("}");
        }
    }
    std::printf("}\n");
}

void printText(const char* fileName, const InfoFindings& found)
{
    const FileInfo& info = found.info;
    const PdfFactsRequest& facts = found.facts;
    // The name passes through printableName here, while the JSON form escapes it by its own rules.
    std::printf("file:          %s\n", printableName(fileName).c_str());
    std::printf("format:        %s (%d)\n", formatName(info.formatCode), info.formatCode);
    std::printf("page:          %d of %d\n", info.pageNumber, info.pageCount);
    std::printf("size:          %d x %d pixels at %d x %d dpi\n", info.width, info.height, info.xResolution,
                info.yResolution);
    std::printf("bits/pixel:    %d\n", info.bitsPerPixel);
    std::printf("image size:    %u bytes\n", uint32_t(info.imageSize));
    if (found.factsResult == 1) {
        std::printf("PDF version:   %d.%d\n", facts.versionMajor, facts.versionMinor);
        std::printf("xref:          %s%s\n", xrefFormName(facts.xrefForm),
                    facts.xrefForm == kPdfXrefRebuilt ? " (the table was damaged)" : "");
        if (facts.encrypted)
            std::printf("encrypted:     yes, V %d R %d, %d-bit %s\n", facts.encryptionVersion,
                        facts.encryptionRevision, facts.keyBits, cryptMethodName(facts.cryptMethod));
        if (facts.encrypted && facts.permsChecked)
            std::printf("perms:         %s\n", permsText(facts.permsMismatch).c_str());
        if (!facts.encrypted)
            std::printf("encrypted:     no\n");
    } else if (found.factsResult < 0) {
        // A negative result means that the facts were asked for and failed; 0, as for PostScript
        // and EPS, prints nothing about them.
        std::printf("PDF facts:     %d (%s)\n", found.factsResult, vnkResultMessage(found.factsResult));
    }
}

}  // namespace

int runInfo(const ToolOptions& toolOptions, int argc, char** argv)
{
    InfoOptions options;
    if (int status = parseInfoOptions(argc, argv, &options))
        return status;
    if (int status = checkInputFile(options.fileName))
        return status;
    // The filter gets this form of the name; the output shows the name as it was typed.
    const std::string filterName = filterFileName(options.fileName);
    FilterSession session;
    // Read before the library is loaded, so a bad password file ends as a usage error without the
    // filter being touched.
    if (!readSessionPassword(&session, options.passwordSource, kOpenPasswordLimit))
        return kExitUsage;
    if (!openFilterSession(toolOptions, &session))
        return kExitFailure;
    InfoFindings found;
    bool described = describeFile(options, filterName, &session, &found);
    if (!described)
        return kExitFailure;
    if (options.json)
        printJson(options.fileName, found);
    else
        printText(options.fileName, found);
    return kExitSuccess;
}

}  // namespace vntool
