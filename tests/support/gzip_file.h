// The bytes of a gzip file, such as the manuals that packages install.
#pragma once

#include <cstddef>
#include <string>

namespace vn::test {

// Reads the file's uncompressed bytes into bytes, stopping at its end or once
// limit bytes or more are read; false when it does not open or its data is
// damaged (bytes then holds what was read).
bool readGzipFile(const std::string& path, std::string* bytes, size_t limit = std::string::npos);

// The same, answering the bytes: empty when the file does not open.
std::string gunzipped(const std::string& path, size_t limit = std::string::npos);

}  // namespace vn::test
