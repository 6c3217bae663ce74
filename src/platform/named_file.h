// Makes a file reachable by a path for readers that open files by name.
#pragma once

#include "vnpdf/records.h"

#include <cstdint>

namespace vn {

constexpr uint32_t kNamedFileSize = kFilterPathSize;

// Whether name is a path (it holds '\', '/' or ':') that readers opening
// files by name reach, rather than a bare name only the redirected I/O knows.
bool namesAPath(const char* name);

// prepareNamedFile's two successes: the name given is the path, or the
// path is a temporary copy's. Every failure is below both.
constexpr int32_t kNamedFileCopied = 1;
constexpr int32_t kNamedFileGivenPath = 2;

// With a path (a name holding '\', '/' or ':'), copies it into pathOut and
// answers kNamedFileGivenPath. A bare name that only the redirected I/O can open is copied
// into a new temporary file (in pieces of a fixed size, through the
// descriptor that created it), alone in a new folder that only the owner
// can change; the file's name goes into pathOut, madeCopy is set and the
// answer is kNamedFileCopied. Otherwise 0 (no temporary file), -1 (memory),
// -7 (the file cannot be read whole) or -10 (it cannot be opened). handle is
// an open redirected handle, or -1 to open the name here (read only).
// The caller deletes a copy with releaseNamedFile.
int32_t prepareNamedFile(const char* name, int32_t handle, char* pathOut, int32_t* madeCopy);

// Copies the file name (opened through the redirected I/O, read only) into a
// new temporary file, for readers that cannot be given the name itself:
// 1 with the copy's name in pathOut and madeCopy set, or the failures of
// prepareNamedFile.
int32_t copyNamedFile(const char* name, char* pathOut, int32_t* madeCopy);

// Deletes the temporary copy and its folder when prepareNamedFile or
// copyNamedFile made one.
void releaseNamedFile(const char* path, int32_t madeCopy);

}  // namespace vn
