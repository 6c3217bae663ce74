#include "tool_commands.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "vnpdf/pdf_facts.h"

namespace vntool {

namespace {

constexpr uint32_t kWholePage = 0x01;
constexpr int32_t kPdfFormat = 146;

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
    return 2;
}

const char* formatName(int32_t code)
{
    switch (code) {
    case 146:
        return "PDF";
    case 222:
        return "PostScript";
    case 16:
        return "EPS";
    default:
        return "unknown";
    }
}

// Reads the first line of the file (or of standard input for "-") into the
// password field, which holds 63 bytes and a NUL. False after printing why.
bool readPassword(const char* source, char* password, size_t size)
{
    FILE* file = std::strcmp(source, "-") ? std::fopen(source, "rb") : stdin;
    if (!file) {
        std::fprintf(stderr, "vnpdf: cannot open the password file %s\n", source);
        return false;
    }
    char line[256];
    bool got = std::fgets(line, sizeof line, file) != nullptr;
    if (file != stdin)
        std::fclose(file);
    if (!got)
        line[0] = '\0';
    line[std::strcspn(line, "\r\n")] = '\0';
    bool fits = std::strlen(line) < size;
    if (fits)
        std::strcpy(password, line);
    else
        std::fprintf(stderr, "vnpdf: the password is longer than %zu bytes\n", size - 1);
    std::memset(line, 0, sizeof line);
    return fits;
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
            page = std::atoi(argv[++i]);
        } else if (!std::strcmp(arg, "--dpi") && hasValue) {
            const char* value = argv[++i];
            xResolution = yResolution = std::atoi(value);
            if (const char* comma = std::strchr(value, ','))
                yResolution = std::atoi(comma + 1);
            if (xResolution <= 0 || yResolution <= 0) {
                std::fprintf(stderr, "vnpdf: --dpi takes positive numbers, not %s\n", value);
                return 2;
            }
        } else if (!std::strcmp(arg, "--bpp") && hasValue) {
            bitsPerPixel = std::atoi(argv[++i]);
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

    vnk::FilterLibrary library{};
    if (!loadFilter(options, &library))
        return 1;
    vnk::CallerContext caller;
    vnk::initCallerContext(&caller);
    InfoRequest* request = vnk::createInfoRequest(fileName, page, xResolution, yResolution, bitsPerPixel, &caller);
    if (!request) {
        reportFailure("building the info request", -1);
        vnk::unloadFilterLibrary(&library);
        return 1;
    }
    if (wholePage)
        request->flags |= kWholePage;
    int32_t result = 1;
    if (passwordSource && !readPassword(passwordSource, request->password, sizeof request->password))
        result = 0;
    if (result == 1)
        result = library.fltInfo(request);
    const FileInfo info = *request->fileInfo;
    // What the PDF is made of, from the filter's own PDF reader.
    PdfFactsRequest facts{};
    int32_t factsResult = 0;
    auto pdfFacts = reinterpret_cast<PdfFactsFunction>(vnk::findFilterExport(&library, "fltPdfFacts"));
    if (result == 1 && info.formatCode == kPdfFormat && pdfFacts) {
        facts.fileName = fileName;
        static_assert(sizeof facts.password == sizeof request->password, "one password field size");
        std::memcpy(facts.password, request->password, sizeof facts.password);
        factsResult = pdfFacts(&facts);
        std::memset(facts.password, 0, sizeof facts.password);
    }
    std::memset(request->password, 0, sizeof request->password);
    vnk::freeInfoRequest(request);
    vnk::unloadFilterLibrary(&library);
    if (result == 0 && passwordSource)
        return 1;
    if (result != 1) {
        reportFailure("fltInfo", result);
        return 1;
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
            if (facts.encrypted)
                std::printf(", \"encryption\": {\"V\": %d, \"R\": %d, \"keyBits\": %d, \"method\": \"%s\"}",
                            facts.encryptionVersion, facts.encryptionRevision, facts.keyBits,
                            cryptMethodName(facts.cryptMethod));
        }
        std::printf("}\n");
    } else {
        std::printf("file:          %s\n", fileName);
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
            else
                std::printf("encrypted:     no\n");
        } else if (factsResult < 0) {
            std::printf("PDF facts:     %d (%s)\n", factsResult, vnkResultMessage(factsResult));
        }
    }
    return 0;
}

}  // namespace vntool
