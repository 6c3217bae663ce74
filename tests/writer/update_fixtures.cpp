/*
 * Ties each test page to one small id from which size, depth and pixels are computed, so the
 * expected picture is built again at check time instead of being kept. Saving and deleting fill a
 * request, hand it to the filter and return its answer, or -1 when the picture or request could
 * not be made. The checking part runs the outside tools in one shell command, reads the text and
 * pictures they leave in the work folder, then asks the filter's own reader and fltInfo. The
 * caller keeps the expected page list in step with its updates.
 */
#include "update_fixtures.h"

#include "pdf/pdf_document.h"
#include "pdf/pdf_page.h"
#include "pdf/pdf_string.h"
#include "platform/io_context.h"
#include "support/peer_pictures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstdio>
#include <cstring>

namespace vn::test {

// Width and height together give the id back, as (height - 3) * 16 + width - 4, so a size alone
// identifies a page. Id 37 is 9 x 5 pixels at kDepths[2], 4 bits. Ids must not be negative.
PageImage pageImage(int id)
{
    static const int kDepths[] = {1, 2, 4, 8, 24};
    return {id, 4 + id % 16, 3 + id / 16, kDepths[id % 5]};
}

// Odd ids are stored top-down and even ones bottom-up, so a run of pages covers both row orders.
// The result is null when no bitmap could be made.
vnk::Bitmap* makePageBitmap(const PageImage& page)
{
    vnk::Bitmap* bitmap = makePicture(page.width, page.height, page.bitsPerPixel,
                                      page.id % 2 ? vnk::kRowOrderTopDown : vnk::kRowOrderBottomUp);
    // The id in the first pixel's value as well, so that equal sizes would
    // still differ.
    if (bitmap && page.bitsPerPixel > 1)
        vnk::setPixelValue(bitmap, 0, vnk::storedRowFromTop(&bitmap->header, 0),
                           page.bitsPerPixel == 24 ? uint32_t(page.id) * 0x010203u : uint32_t(page.id) %
                                                                                        (1u << page.bitsPerPixel));
    return bitmap;
}

// The holder is declared before the request is made and so outlives it; the request is built from
// the bitmap's header. An append sends page -1 whatever pageNumber says.
int32_t savePage(const std::string& path, const PageImage& page, Update update, int32_t pageNumber,
                 void* threadValue, const Protection* protection)
{
    BitmapHolder bitmap(makePageBitmap(page));
    if (!bitmap.get())
        return -1;
    SaveRequest* request = vnk::createSaveRequest(path.c_str(), &bitmap->header, page.bitsPerPixel, 146,
                                                  threadValue ? threadValue : kernelCaller());
    if (!request)
        return -1;
    request->options->flags = update == Update::insert    ? uint32_t(kSaveInsert)
                              : update == Update::replace ? uint32_t(kSaveReplace)
                                                          : 0u;
    request->options->pageNumber = update == Update::append ? -1 : pageNumber;
    if (protection) {
        std::snprintf(request->userPassword, sizeof request->userPassword, "%s", protection->user.c_str());
        std::snprintf(request->ownerPassword, sizeof request->ownerPassword, "%s", protection->owner.c_str());
        request->strongKey = protection->strongKey;
        request->permissions = protection->permissions;
    }
    int32_t result = filterLibrary().fltSave(request);
    vnk::freeSaveRequest(request);
    return result;
}

int32_t deletePage(const std::string& path, int32_t pageNumber, void* threadValue)
{
    DeleteRequest* request =
        vnk::createDeleteRequest(path.c_str(), pageNumber, threadValue ? threadValue : kernelCaller());
    if (!request)
        return -1;
    int32_t result = filterLibrary().fltDeletePage(request);
    vnk::freeDeleteRequest(request);
    return result;
}

namespace {

int32_t VN_STDCALL budgetWrite(int32_t handle, const void* buffer, uint32_t count, ThreadWord data)
{
    auto* caller = reinterpret_cast<ShortWriteCaller*>(uintptr_t(data));
    int32_t position = kernelSeek(handle, 0, 1, 0);
    // Seeking to the end is how the size is found, so the old position must be restored before
    // writing, or the data would land at the end of the file.
    int32_t size = kernelSeek(handle, 0, 2, 0);
    if (position < 0 || size < 0 || kernelSeek(handle, position, 0, 0) != position)
        return -1;
    // Only bytes past the present end use up the budget. With size 100, position 90, count 30 and
    // budget 5, growth is 20, which is 15 too many, so 15 bytes are allowed.
    int64_t growth = std::max<int64_t>(0, int64_t(position) + count - size);
    uint32_t allowed = growth <= caller->budget ? count : uint32_t(count - (growth - caller->budget));
    if (allowed == 0)
        return 0;
    int32_t written = kernelWrite(handle, buffer, allowed, 0);
    // Charged by what was really written: in that example 90 + 15 - 100 takes 5 and leaves 0. A
    // write starting at the end then returns 0, while one inside the file has growth 0 and still
    // passes.
    if (written > 0)
        caller->budget -= std::max<int64_t>(0, int64_t(position) + written - size);
    return written;
}

// qpdf's page list from its --show-pages --with-images text: the size of
// each page's image, page by page.
std::vector<PageImage> qpdfPages(const std::string& text)
{
    std::vector<PageImage> pages;
    size_t at = 0;
    while ((at = text.find("\npage ", at)) != std::string::npos) {
        at += 6;
        // A page without an image keeps -1 x -1, which matches no expected size, yet it still
        // counts as a page.
        PageImage page = {0, -1, -1, 0};
        size_t next = text.find("\npage ", at);
        size_t image = text.find(" 0 R, ", at);
        // An image found after the next page mark belongs to a later page. On the last page next
        // is npos, the largest value, so an image that was found passes and a missing one does
        // not.
        if (image < next)
            std::sscanf(text.c_str() + image + 6, "%d x %d", &page.width, &page.height);
        pages.push_back(page);
    }
    return pages;
}

// Compares colours, not stored values, so a 1-bit source can match a 24-bit rendering. Each side
// maps rows by its own header, so their row orders may differ. The source must not be null.
bool samePixels(vnk::Bitmap* source, vnk::Bitmap* rendered)
{
    if (!rendered || rendered->header.width != source->header.width ||
        rendered->header.height != source->header.height)
        return false;
    for (int32_t y = 0; y < source->header.height; ++y)
        for (int32_t x = 0; x < source->header.width; ++x) {
            vnk::BitmapColour a = vnk::pixelColour(source, x, vnk::storedRowFromTop(&source->header, y));
            vnk::BitmapColour b = vnk::pixelColour(rendered, x, vnk::storedRowFromTop(&rendered->header, y));
            if (a.red != b.red || a.green != b.green || a.blue != b.blue)
                return false;
        }
    return true;
}

}  // namespace

// The context holds this object's address, so the object must outlive its use, and a copy would
// still charge the original's budget.
ShortWriteCaller::ShortWriteCaller(int64_t budget) : budget(budget)
{
    vnk::initCallerContext(&context);
    context.write = budgetWrite;
    context.writeData = ThreadWord(reinterpret_cast<uintptr_t>(this));
}

// Calls running at the same time need separate work folders, since the names of the files written
// there are fixed.
void expectPages(const std::string& path, const std::vector<PageImage>& pages, const std::string& workFolder,
                 const std::string& step, bool damaged, const std::vector<size_t>* sampledPages,
                 const Protection* protection, const std::vector<size_t>* infoPages)
{
    const std::string password = protection ? protection->user : "";
    // The four peer runs at once, each into its own files.
    const std::string check = workFolder + "/check.txt";
    const std::string mutoolPattern = workFolder + "/m%d.png";
    const std::string gsPattern = workFolder + "/g%d.png";
    std::vector<size_t> rendered;
    std::string pageList;
    for (size_t i = 0; i < pages.size(); ++i)
        if (!sampledPages || std::find(sampledPages->begin(), sampledPages->end(), i) != sampledPages->end()) {
            // The indices stay ascending and without repeats however sampledPages is ordered: {4,
            // 0, 4} gives the page list 1,5.
            rendered.push_back(i);
            pageList += (pageList.empty() ? "" : ",") + std::to_string(i + 1);
        }
    std::string q = shellQuoted(path);
    PeerDrawing everyPage;
    everyPage.password = password;
    everyPage.pages = "";
    PeerDrawing sampled = everyPage;
    sampled.pages = pageList;
    const std::string qpdf = "qpdf --password=" + shellQuoted(password) + " ";
    // One qpdf run checks the file and lists its pages with their images.
    std::string command = "(" + qpdf + "--check --show-pages --with-images " + q + " > " + shellQuoted(check) +
                          " 2>&1; echo \"exit $?\" >> " + shellQuoted(check) + ") & "
        "(" + mutoolDrawCommand(path, mutoolPattern, everyPage) + " >/dev/null 2>&1 || echo mutool failed) & ";
    if (!rendered.empty())
        command += "(" + ghostscriptDrawCommand(path, gsPattern, sampled) + " >/dev/null 2>&1 || echo gs failed) & ";
    std::string output;
    // The mutool and Ghostscript groups print only on failure, so empty output means both
    // succeeded; qpdf's exit code goes to the check file instead. Without the wait, files could be
    // read before they are finished.
    runCommand(command + "wait", &output);
    EXPECT_EQ(output, "") << step;

    std::string checked = readFile(check);
    if (!damaged) {
        EXPECT_TRUE(checked.size() > 7 && checked.substr(checked.size() - 7) == "exit 0\n") << step << "\n" << checked;
        EXPECT_EQ(checked.find("WARNING"), std::string::npos) << step << "\n" << checked;
    }
    std::vector<PageImage> seen = qpdfPages(checked);
    EXPECT_EQ(seen.size(), pages.size()) << step << ": qpdf's page count";
    for (size_t i = 0; i < pages.size() && i < seen.size(); ++i)
        EXPECT_TRUE(seen[i].width == pages[i].width && seen[i].height == pages[i].height)
            << step << ": qpdf's page " << i + 1 << " is not page id " << pages[i].id;

    for (size_t i = 0; i < pages.size(); ++i) {
        BitmapHolder source(makePageBitmap(pages[i]));
        std::vector<std::string> pngs = {workFolder + "/m" + std::to_string(i + 1) + ".png"};
        // Ghostscript's pictures are looked up by place in the sampled list, not by page number:
        // with pages 1 and 5 sampled, page 5 is in g2.png. A page not sampled yields
        // rendered.size() and is checked in mutool's picture alone.
        size_t at = size_t(std::find(rendered.begin(), rendered.end(), i) - rendered.begin());
        if (at < rendered.size())
            pngs.push_back(workFolder + "/g" + std::to_string(at + 1) + ".png");
        for (const std::string& png : pngs) {
            BitmapHolder picture(readPicture(png));
            EXPECT_TRUE(samePixels(source.get(), picture.get()))
                << step << ": " << png << " does not show page id " << pages[i].id;
            // The next call uses the same names, so a picture left behind could pass for one that
            // a tool failed to draw.
            std::remove(png.c_str());
        }
    }

    // This filter's document reader: the page count and every media box.
    PdfString* name = PdfString::create(path.c_str());
    PdfString* user = password.empty() ? nullptr : PdfString::create(password.c_str());
    PdfDocument* document = PdfDocument::open(name, nullptr, user, 0, 0);
    PdfString::destroy(user);
    ASSERT_NE(document, nullptr);
    EXPECT_TRUE(document->ok) << step;
    EXPECT_EQ(document->pageCount(), int32_t(pages.size())) << step << ": own reader's page count";
    // Bounded by both counts, so a wrong page count, already reported above, cannot index past the
    // expected pages.
    for (int32_t n = 1; document->ok && n <= document->pageCount() && n <= int32_t(pages.size()); ++n) {
        const double* box = document->page(n)->attributes.mediaBox;
        EXPECT_TRUE(box[0] == 0 && box[1] == 0 && box[2] == pages[size_t(n - 1)].width &&
                    box[3] == pages[size_t(n - 1)].height)
            << step << ": own reader's page " << n;
    }
    PdfDocument::destroy(document);

    // fltInfo: page count, size at 72 dots per inch and the probed depth.
    // Each call reads the whole file, so long runs ask for a few pages.
    for (size_t i = 0; i < pages.size(); ++i) {
        if (infoPages && std::find(infoPages->begin(), infoPages->end(), i) == infoPages->end())
            continue;
        // A PDF unit is 1/72 inch by default, so at 72 dots per inch a media box 9 units wide
        // answers 9 pixels, the picture's own width.
        InfoRequest* request = vnk::createInfoRequest(path.c_str(), int32_t(i + 1), 72, 72, 0, kernelCaller());
        ASSERT_NE(request, nullptr);
        std::snprintf(request->password, sizeof request->password, "%s", password.c_str());
        int32_t result = filterLibrary().fltInfo(request);
        const FileInfo info = *request->fileInfo;
        vnk::freeInfoRequest(request);
        // Only an unchanged file of this writer has its image's depth probed.
        int expectedBits = damaged ? 24 : pages[i].bitsPerPixel == 2 ? 4 : pages[i].bitsPerPixel;
        // A 2-bit page is expected to answer 4: id 6 has kDepths[1], 2 bits, and so expects 4. In
        // a damaged file each page expects 24.
        EXPECT_TRUE(result == 1 && info.pageCount == int32_t(pages.size()) && info.width == pages[i].width &&
                    info.height == pages[i].height && info.bitsPerPixel == expectedBits)
            << step << ": fltInfo of page " << i + 1 << " answers " << result << ", " << info.width << " x "
            << info.height << " at " << info.bitsPerPixel << " bits of " << info.pageCount << " pages";
    }
}

}  // namespace vn::test
