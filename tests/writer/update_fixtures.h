// Pages that tell themselves apart, the update requests, a caller whose
// writes run short, and the peers' and this filter's views of a file: what
// the update tests and the long sequence check after every step.
#pragma once

#include "writer_fixtures.h"

#include <string>
#include <vector>

namespace vn::test {

// The picture of page id: its size and its pixels follow from the id, at a
// depth that cycles through 1, 2, 4, 8 and 24 bits.
struct PageImage {
    int id;
    int width, height, bitsPerPixel;
};
PageImage pageImage(int id);
vnk::Bitmap* makePageBitmap(const PageImage& page);

// The passwords and settings of an encrypted file; readers open it with the
// user password.
struct Protection {
    std::string user, owner;
    uint32_t strongKey;  // 3 for 128-bit keys (also the revision an update asks for), 0 for 40-bit
    uint32_t permissions;
};

// fltSave with a mode: append (page -1), insert before page, replace page.
enum class Update { append, insert, replace };
int32_t savePage(const std::string& path, const PageImage& page, Update update, int32_t pageNumber = -1,
                 void* threadValue = nullptr, const Protection* protection = nullptr);
int32_t deletePage(const std::string& path, int32_t pageNumber, void* threadValue = nullptr);

// The kernel's file functions on a disk that fills up after budget more
// bytes: the write that crosses it writes what still fits and answers that
// count; writes over bytes the file already has still go through.
struct ShortWriteCaller {
    vnk::CallerContext context;
    int64_t budget;
    explicit ShortWriteCaller(int64_t budget);
};

// Everything the file says its pages are, through every reader: qpdf's check
// (clean), its page list (each page identified by its image's size),
// rendering by mutool and Ghostscript (pixels as saved), this filter's own
// document reader and fltInfo. Adds a failure for each disagreement.
// A damaged file (damaged true) need not pass qpdf's check, but must still
// show these pages to every reader. qpdf, mutool and this filter's reader
// look at every page; Ghostscript at the pages of sampledPages (indices from
// 0) and fltInfo at those of infoPages, each at every page when null.
void expectPages(const std::string& path, const std::vector<PageImage>& pages, const std::string& workFolder,
                 const std::string& step, bool damaged = false, const std::vector<size_t>* sampledPages = nullptr,
                 const Protection* protection = nullptr, const std::vector<size_t>* infoPages = nullptr);

}  // namespace vn::test
