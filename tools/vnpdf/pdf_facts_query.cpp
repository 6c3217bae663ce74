// What the filter's own PDF reader says of a file, through the fltPdfFacts
// export that only hosts such as this tool look up.
#include "tool_commands.h"

#include <cstring>

namespace vntool {

int32_t askPdfFacts(const vnk::FilterLibrary& library, const char* fileName,
                    const char (&password)[sizeof PdfFactsRequest::password], PdfFactsRequest* facts)
{
    auto pdfFacts = reinterpret_cast<PdfFactsFunction>(vnk::findFilterExport(&library, "fltPdfFacts"));
    if (!pdfFacts)
        return 0;
    *facts = PdfFactsRequest{};
    facts->fileName = fileName;
    std::memcpy(facts->password, password, sizeof facts->password);
    int32_t result = pdfFacts(facts);
    wipePassword(facts->password, sizeof facts->password);
    return result;
}

std::string encryptedFileCause(const vnk::FilterLibrary& library, const char* fileName)
{
    const char noPassword[sizeof PdfFactsRequest::password] = {};
    PdfFactsRequest facts{};
    // A file encrypted with an empty user password opens without one: its
    // refusal has another cause.
    if (askPdfFacts(library, fileName, noPassword, &facts) >= 0 || !facts.encrypted)
        return "";
    return "the file is encrypted: give its password with --password-file";
}

}  // namespace vntool
