// Any bytes as a PDF file: open the document, read every page's attributes,
// and ask the page query for its pages (with and without a password). The
// query keeps only the page it describes and counts the others, mostly
// without parsing them: without a password it must answer what a document
// that parses and keeps every page says.
#include <cstdint>
#include <cstdlib>

#include "input_file.h"
#include "pdf/page_query.h"
#include "pdf/pdf_document.h"
#include "pdf/pdf_page.h"
#include "pdf/pdf_string.h"
#include "vnpdf/results.h"

namespace {

constexpr int32_t kMaxQueriedPages = 16;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    vn::fuzz::InputFile input(data, size);
    if (!input.ok())
        return 0;
    const char* path = input.name();

    vn::PdfString* name = vn::PdfString::create(path);
    vn::PdfString* password = vn::PdfString::create("user");
    vn::PdfDocument* document = vn::PdfDocument::open(name, password, password, 1, 0);
    if (!document)
        vn::PdfString::destroy(name);
    int32_t pages = 0;
    if (document && document->ok) {
        pages = document->pageCount();
        volatile double sum = 0;
        for (int32_t n = 1; n <= pages; ++n) {
            const vn::PageAttributes& attributes = document->page(n)->attributes;
            sum = sum + attributes.mediaBox[2] + attributes.cropBox[3] + attributes.rotate;
        }
    }
    vn::PdfDocument::destroy(document);
    vn::PdfString::destroy(password);

    vn::PdfDocument* every = vn::PdfDocument::openForReading(path, nullptr);
    int32_t everyPages = every && every->ok ? every->pageCount() : 0;
    int32_t queried = pages < 1 ? 1 : pages < kMaxQueriedPages ? pages : kMaxQueriedPages;
    for (int32_t n = 1; n <= queried; ++n) {
        vn::PageQueryResult result = {0, 0, 0, -1, 0, 0, 0, n % 2};
        bool withPassword = n % 2 == 0;
        int32_t status = vn::queryPdfPage(path, &result, 300, 200, n, withPassword ? "user" : nullptr, n % 3 != 0);
        // The query keeps only its page and counts the others from their
        // text: it must answer as the parse of every page does. A page it
        // refuses for its size (-13) has no counterpart in the parse.
        if (withPassword || !every || status == vn::kErrorInvalidRequest)
            continue;
        if ((status == 1) != (everyPages > 0))
            std::abort();
        if (status != 1)
            continue;
        const vn::PageAttributes& page = every->page(n < everyPages ? n : everyPages)->attributes;
        if (result.pageCount != everyPages || result.rotate != page.rotate)
            std::abort();
    }
    vn::PdfDocument::destroy(every);
    return 0;
}
