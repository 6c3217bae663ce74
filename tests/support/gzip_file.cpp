/*
 * Reads a gzip file through zlib in 64 KB chunks; gunzipped is the same read without the success
 * flag.
 */
#include "support/gzip_file.h"

#include <zlib.h>

namespace vn::test {

bool readGzipFile(const std::string& path, std::string* bytes, size_t limit)
{
    bytes->clear();
    gzFile file = gzopen(path.c_str(), "rb");
    if (!file)
        return false;
    char chunk[65536];
    int got = 0;
    // The limit is tested between chunks and cuts nothing off, so the result can pass it by up to
    // 65535 bytes.
    while (bytes->size() < limit && (got = gzread(file, chunk, sizeof chunk)) > 0)
        bytes->append(chunk, size_t(got));
    gzclose(file);
    return got >= 0;
}

std::string gunzipped(const std::string& path, size_t limit)
{
    std::string bytes;
    readGzipFile(path, &bytes, limit);
    return bytes;
}

}  // namespace vn::test
