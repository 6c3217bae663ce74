// Reading a file opened by name with the runtime library, by position and
// whatever its size: the PDF reader's access to the document's file.
#pragma once

#include <cstdint>
#include <cstdio>

namespace vn::sys {

// Opens the file for reading in byte mode, files beyond 2 GiB included.
// Null when it cannot be opened.
FILE* openFileForReading(const char* name);

// The file's size in bytes, or -1 when it cannot be told.
int64_t fileSizeOf(FILE* file);

// Up to count bytes from offset, without moving the file position the
// runtime library keeps. Answers the bytes read: 0 at or past the end, -1
// when the read fails.
int32_t readFileAt(FILE* file, int64_t offset, void* buffer, int32_t count);

}  // namespace vn::sys
