// Any bytes as a PDF file: open the document, read every page's attributes,
// and ask the page query for its pages (with and without a password).
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

#include "pdf/page_query.h"
#include "pdf/pdf_document.h"
#include "pdf/pdf_page.h"
#include "pdf/pdf_string.h"

namespace {

constexpr int32_t kMaxQueriedPages = 16;

std::string writeInput(const uint8_t* data, size_t size)
{
    const char* folder = std::getenv("TMPDIR");
    std::string name = std::string(folder && *folder ? folder : "/tmp") + "/vnpdf-fuzz-XXXXXX";
    int fd = mkstemp(&name[0]);
    if (fd < 0)
        return "";
    bool written = size == 0 || write(fd, data, size) == ssize_t(size);
    close(fd);
    if (!written) {
        unlink(name.c_str());
        return "";
    }
    return name;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::string path = writeInput(data, size);
    if (path.empty())
        return 0;

    vn::PdfString* name = vn::PdfString::create(path.c_str());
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
        vn::PageQueryResult result = {0, 0, 0, -1, 0, 0, 0};
        vn::queryPdfPage(path.c_str(), &result, 300, 200, n, n % 2 ? nullptr : "user", n % 3 != 0);
    }
    unlink(path.c_str());
    return 0;
}
