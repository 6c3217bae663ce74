// The update paths over any bytes taken for a file of this writer: the
// own-file check, the page list, the previous section and the password check
// of an append, and a whole deletion. The stored length is made right first,
// so that the bytes reach past the own-file check.
#include "platform/io_context.h"
#include "platform/redirected_io.h"
#include "vnpdf/kernel_services.h"
#include "vnpdf/records.h"
#include "vnkernel_host.h"
#include "writer/page_update.h"
#include "writer/save_context.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>

namespace {

bool writeFile(const std::string& name, const std::string& bytes)
{
    FILE* file = std::fopen(name.c_str(), "wb");
    if (!file)
        return false;
    bool written = bytes.empty() || std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    return std::fclose(file) == 0 && written;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // Page lists of thousands of pages are read whole: keep runs short.
    if (size > 1 << 16)
        return 0;
    static vnk::CallerContext caller = [] {
        vnk::CallerContext context;
        vnk::initCallerContext(&context);
        return context;
    }();
    vn::bindThreadContext(&caller);
    const char* base = std::getenv("TMPDIR");
    std::string name = std::string(base && *base ? base : "/tmp") + "/vnpdf-writer-fuzz-XXXXXX";
    int fd = mkstemp(&name[0]);
    if (fd < 0)
        return 0;
    close(fd);

    std::string bytes(reinterpret_cast<const char*>(data), size);
    if (bytes.size() >= 39)
        for (int i = 0; i < 4; ++i)
            bytes[35 + size_t(i)] = char(uint32_t(bytes.size()) >> (8 * i));
    int32_t page = size ? int32_t(data[0] % 5) - 1 : 1;

    if (writeFile(name, bytes)) {
        auto* request = static_cast<SaveRequest*>(std::calloc(1, sizeof(SaveRequest)));
        if (request) {
            request->fileName = name.c_str();
            if (size > 1 && (data[1] & 1))
                std::strcpy(request->userPassword, "user");
            vn::SaveContext context(request);
            context.mode = size > 2 ? vn::kModeAppend + data[2] % 3 : vn::kModeAppend;
            context.pageNumber = page;
            context.file = vn::redirectedOpen(name.c_str(), kOpenReadWrite, kModeWrite);
            if (context.file != -1 && vn::readExistingFile(context) == 1)
                vn::checkPasswords(context);
        }
        std::free(request);
    }
    if (writeFile(name, bytes)) {
        auto* request = static_cast<DeleteRequest*>(std::calloc(1, sizeof(DeleteRequest)));
        if (request) {
            request->fileName = name.c_str();
            request->pageNumber = page;
            request->threadValue = 0;  // the caller bound above stays
            vn::deletePage(request);
        }
        std::free(request);
    }
    unlink(name.c_str());
    return 0;
}
