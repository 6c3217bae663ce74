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
    int32_t bit;
    const char* jsonName;
    const char* text;
};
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

int usage()
{
    std::fputs("usage: vnpdf info FILE [--page N] [--dpi X[,Y]] [--bpp B] [--whole-page] [--json]\n"
               "                      [--password-file FILE|-]\n",
               stderr);
    return kExitUsage;
}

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

std::string jsonText(const char* text)
{
    std::string out = "\"";
    for (const char* p = text; *p; ++p) {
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

}  // namespace

int runInfo(const ToolOptions& options, int argc, char** argv)
{
    const char* fileName = nullptr;
    const char* passwordSource = nullptr;
    int32_t page = 1, xResolution = 72, yResolution = 72, bitsPerPixel = 0;
    bool wholePage = false, json = false;
    for (int i = 0; i < argc; ++i) {
        const char* arg = argv[i];
        bool hasValue = i + 1 < argc;
        if (!std::strcmp(arg, "--page") && hasValue) {
            if (!readNumber("--page", argv[++i], 1, INT32_MAX, &page))
                return kExitUsage;
        } else if (!std::strcmp(arg, "--dpi") && hasValue) {
            if (!readResolution("--dpi", argv[++i], &xResolution, &yResolution))
                return kExitUsage;
        } else if (!std::strcmp(arg, "--bpp") && hasValue) {
            if (!readDepth("--bpp", argv[++i], kInfoDepths, &bitsPerPixel))
                return kExitUsage;
        } else if (!std::strcmp(arg, "--password-file") && hasValue) {
            passwordSource = argv[++i];
        } else if (!std::strcmp(arg, "--whole-page")) {
            wholePage = true;
        } else if (!std::strcmp(arg, "--json")) {
            json = true;
        } else if (arg[0] == '-' && arg[1]) {
            return usage();
        } else if (!fileName) {
            fileName = arg;
        } else {
            return usage();
        }
    }
    if (!fileName)
        return usage();
    if (int status = checkInputFile(fileName))
        return status;
    const std::string filterName = filterFileName(fileName);
    PasswordBuffer password;
    if (passwordSource && !readPasswordFile(passwordSource, kOpenPasswordLimit, password.text, sizeof password.text))
        return kExitUsage;

    vnk::FilterLibrary library{};
    if (!loadFilter(options, &library))
        return kExitFailure;
    vnk::CallerContext caller;
    vnk::initCallerContext(&caller);
    InfoRequest* request = vnk::createInfoRequest(filterName.c_str(), page, xResolution, yResolution, bitsPerPixel, &caller);
    if (!request) {
        reportFailure("building the info request", -1);
        vnk::unloadFilterLibrary(&library);
        return kExitFailure;
    }
    if (wholePage)
        request->flags |= kOptionWholePage;
    static_assert(sizeof request->password == sizeof password.text, "one password field size");
    std::memcpy(request->password, password.text, sizeof request->password);
    int32_t result = library.fltInfo(request);
    wipePassword(request->password, sizeof request->password);
    const FileInfo info = *request->fileInfo;
    vnk::freeInfoRequest(request);
    // What the PDF is made of, from the filter's own PDF reader.
    PdfFactsRequest facts{};
    int32_t factsResult = 0;
    static_assert(sizeof facts.password == sizeof password.text, "one password field size");
    if (result == 1 && info.formatCode == kFormatPdf)
        factsResult = askPdfFacts(library, filterName.c_str(), password.text, &facts);
    std::string cause;
    if (result == vn::kErrorPdfOpen && !password.text[0])
        cause = encryptedFileCause(library, filterName.c_str());
    vnk::unloadFilterLibrary(&library);
    if (result != 1) {
        reportFailure("fltInfo", result, cause.empty() ? failureCause("fltInfo", result, filterName.c_str()) : cause);
        return kExitFailure;
    }
    // Facts lost for want of memory are a description cut short.
    if (factsResult == vn::kErrorNoMemory) {
        reportFailure("fltPdfFacts", factsResult);
        return kExitFailure;
    }

    if (json) {
        std::printf("{\"file\": %s, \"format\": \"%s\", \"formatCode\": %d, \"width\": %d, \"height\": %d, "
                    "\"bitsPerPixel\": %d, \"pageNumber\": %d, \"pageCount\": %d, \"xResolution\": %d, "
                    "\"yResolution\": %d, \"imageSize\": %u",
                    jsonText(fileName).c_str(), formatName(info.formatCode), info.formatCode, info.width,
                    info.height, info.bitsPerPixel, info.pageNumber, info.pageCount, info.xResolution,
                    info.yResolution, uint32_t(info.imageSize));
        if (factsResult == 1) {
            std::printf(", \"pdfVersion\": \"%d.%d\", \"pdfPageCount\": %d, \"xref\": \"%s\", \"rebuilt\": %s, "
                        "\"encrypted\": %s",
                        facts.versionMajor, facts.versionMinor, facts.pageCount, xrefFormName(facts.xrefForm),
                        facts.xrefForm == kPdfXrefRebuilt ? "true" : "false", facts.encrypted ? "true" : "false");
            if (facts.encrypted) {
                std::printf(", \"encryption\": {\"V\": %d, \"R\": %d, \"keyBits\": %d, \"method\": \"%s\"",
                            facts.encryptionVersion, facts.encryptionRevision, facts.keyBits,
                            cryptMethodName(facts.cryptMethod));
                if (facts.permsChecked)
                    std::printf(", \"permsMismatch\": %s", permsJson(facts.permsMismatch).c_str());
                std::printf("}");
            }
        }
        std::printf("}\n");
    } else {
        std::printf("file:          %s\n", printableName(fileName).c_str());
        std::printf("format:        %s (%d)\n", formatName(info.formatCode), info.formatCode);
        std::printf("page:          %d of %d\n", info.pageNumber, info.pageCount);
        std::printf("size:          %d x %d pixels at %d x %d dpi\n", info.width, info.height, info.xResolution,
                    info.yResolution);
        std::printf("bits/pixel:    %d\n", info.bitsPerPixel);
        std::printf("image size:    %u bytes\n", uint32_t(info.imageSize));
        if (factsResult == 1) {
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
        } else if (factsResult < 0) {
            std::printf("PDF facts:     %d (%s)\n", factsResult, vnkResultMessage(factsResult));
        }
    }
    return kExitSuccess;
}

}  // namespace vntool
