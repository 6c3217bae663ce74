#include "pdf/page_query.h"

#include "pdf/page_fonts.h"
#include "pdf/pdf_array.h"
#include "pdf/pdf_dictionary.h"
#include "pdf/pdf_document.h"
#include "pdf/pdf_page.h"
#include "pdf/pdf_string.h"
#include "pdf/security_handler.h"
#include "pdf/stream/pdf_stream.h"
#include "pdf/xref_table.h"
#include "platform/raster_size.h"
#include "platform/system_services.h"
#include "vnpdf/results.h"

namespace vn {

namespace {

constexpr double kPerPoint = 0.013888888888888888;  // 1/72

// The bit depth of the image the page's resources name Im1; bitsPerPixel is
// left at -1 when there is none to read. Only Im1 is examined.
void probeImage(const PageAttributes& attributes, int32_t& bitsPerPixel)
{
    if (!attributes.resources.is(ObjectKind::dictionary))
        return;
    const PdfDictionary& resources = *attributes.resources.dictionaryValue();
    OwnedObject xobjects;
    OwnedObject image;
    OwnedObject bits;
    resources.lookup("XObject", *xobjects);
    if (xobjects->is(ObjectKind::dictionary)) {
        const PdfDictionary& named = *xobjects->dictionaryValue();
        named.lookup("Im1", *image);
        // A page that an update appended or inserted names its one image
        // after the page count of that moment.
        if (!image->is(ObjectKind::stream) && named.length == 1) {
            image->release();
            named.lookup(named.entries[0].key, *image);
        }
    }
    if (image->is(ObjectKind::stream)) {
        const PdfObject& dictionary = image->streamValue()->dictionary();
        if (dictionary.is(ObjectKind::dictionary))
            dictionary.dictionaryValue()->lookup("BitsPerComponent", *bits);
    }
    if (bits->is(ObjectKind::integer))
        bitsPerPixel = bits->integerValue();
    if (bitsPerPixel == 8) {
        OwnedObject procSet;
        OwnedObject second;
        resources.lookup("ProcSet", *procSet);
        if (procSet->is(ObjectKind::array) && procSet->arrayValue()->length >= 2)
            procSet->arrayValue()->get(1, *second);
        if (second->matchesName("ImageC"))
            bitsPerPixel = 24;
    }
}

}  // namespace

int32_t queryPdfPage(const char* fileName, PageQueryResult* result, int32_t xResolution, int32_t yResolution,
                     int32_t pageNumber, const char* password, int32_t useCropBox, int32_t* preparedPassword)
{
    if (preparedPassword)
        *preparedPassword = 0;
    if (!result || !fileName)
        return kErrorInvalidRequest;
    result->yOffset = 0;
    result->xOffset = 0;
    result->region = PageRegion{};

    // Only the page described is kept; the others are counted and checked.
    PdfDocument* document = PdfDocument::openForReading(fileName, password, pageNumber < 1 ? 1 : pageNumber);
    if (!document)
        return kErrorNoMemory;
    if (!document->ok) {
        bool refused = password && document->encrypted && !document->overBudget();
        PdfDocument::destroy(document);
        return refused ? kErrorPasswordWrong : kErrorPdfOpen;
    }
    // A document without pages has no page to describe.
    if (document->pageCount() < 1) {
        PdfDocument::destroy(document);
        return kErrorPdfOpen;
    }

    result->pageCount = document->pageCount();
    const SecurityHandler* security = document->xref->security;
    if (preparedPassword)
        *preparedPassword = security && security->passwordPrepared ? 1 : 0;
    if (pageNumber < 1)
        pageNumber = 1;
    if (pageNumber > result->pageCount)
        pageNumber = result->pageCount;
    const PdfPage& page = *document->page(pageNumber);
    const PageAttributes& attributes = page.attributes;

    if (result->bitsPerPixel == -1)
        probeImage(attributes, result->bitsPerPixel);
    if (result->systemFonts == 1)
        result->systemFonts = pageMayNeedSystemFonts(page) ? 1 : 0;
    if (document->overBudget()) {
        PdfDocument::destroy(document);
        return kErrorPdfOpen;
    }

    // Pixel sizes that are no sizes, or that the 32-bit fields of the file
    // information cannot hold, describe no page a caller could allocate.
    const PageRegion region = pageRegion(attributes);
    const PageBox& shown = useCropBox ? region.visible : region.media;
    const float width = float(shown.width() * xResolution * kPerPoint);
    const float height = float(shown.height() * yResolution * kPerPoint);
    if (!region.media.hasArea() || !pixelSizeFits(width) || !pixelSizeFits(height)) {
        PdfDocument::destroy(document);
        return kErrorInvalidRequest;
    }
    result->width = width;
    result->height = height;
    if (region.cropped) {
        result->xOffset = float(region.visible.left * xResolution * kPerPoint);
        result->yOffset = float(region.visible.bottom * yResolution * kPerPoint);
    }
    result->region = region;
    result->rotate = attributes.rotate;

    PdfDocument::destroy(document);
    return kSuccess;
}

}  // namespace vn
