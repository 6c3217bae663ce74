// Any bytes as a PDF file: open the document, read every page's attributes,
// and ask the page query for its pages (with and without a password).
#include <cstdint>

#include "input_file.h"
#include "pdf/page_query.h"
#include "pdf/pdf_document.h"
#include "pdf/pdf_page.h"
#include "pdf/pdf_string.h"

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

    int32_t queried = pages < 1 ? 1 : pages < kMaxQueriedPages ? pages : kMaxQueriedPages;
    for (int32_t n = 1; n <= queried; ++n) {
        vn::PageQueryResult result = {0, 0, 0, -1, 0, 0, 0, n % 2};
        vn::queryPdfPage(path, &result, 300, 200, n, n % 2 ? nullptr : "user", n % 3 != 0);
    }
    return 0;
}
