#include "platform/named_file.h"

#include "platform/heap.h"
#include "platform/redirected_io.h"
#include "platform/system_services.h"
#include "vnpdf/kernel_services.h"
#include "vnpdf/results.h"

#include <cstring>

namespace vn {

namespace {

// The copy moves through a buffer of this size, whatever the file's size.
constexpr uint32_t kCopyBufferSize = 64 * 1024;

// Copies size bytes from the start of the file behind handle into file.
int32_t copyContents(int32_t handle, uint32_t size, int32_t file)
{
    auto* buffer = static_cast<char*>(kernelAlloc(kCopyBufferSize));
    if (!buffer) {
        sys::noteOutOfMemory();
        return kErrorNoMemory;
    }
    int32_t result = kSuccess;
    for (uint32_t left = size; left > 0 && result == kSuccess;) {
        uint32_t count = left < kCopyBufferSize ? left : kCopyBufferSize;
        if (!redirectedReadExact(handle, buffer, count))
            result = kErrorReadFailed;
        else if (sys::writeFile(file, buffer, count) != int32_t(count))
            result = kErrorTempCopy;  // a copy that lost bytes would be read as a different file
        left -= count;
    }
    kernelFree(buffer);
    return result;
}

// Copies the whole file behind handle into a new temporary file in a folder
// of its own that only the owner can change, written through the descriptor
// that created it: the readers open it by name later, and no other user can
// put another file under that name in between.
int32_t copyToTemporary(int32_t handle, char* pathOut, int32_t* madeCopy)
{
    int32_t size = redirectedSeek(handle, 0, kSeekEnd);
    if (size < 0 || redirectedSeek(handle, 0, kSeekStart) != 0)
        return kErrorReadFailed;
    char folder[sys::kMaxPath];
    char name[sys::kMaxPath];
    int32_t file = -1;
    if (sys::tempPath(folder, sizeof folder))
        file = sys::createPrivateTempFile(folder, "tmp", name);
    if (file < 0)
        return kErrorTempCopy;
    int32_t result = copyContents(handle, uint32_t(size), file);
    sys::closeFile(file);
    if (result != kSuccess) {
        sys::deletePrivateTempFile(name);
        return result;
    }
    *madeCopy = 1;
    std::memcpy(pathOut, name, std::strlen(name) + 1);
    return kNamedFileCopied;
}

}  // namespace

bool namesAPath(const char* name) { return std::strpbrk(name, "\\/:") != nullptr; }

int32_t prepareNamedFile(const char* name, int32_t handle, char* pathOut, int32_t* madeCopy)
{
    *madeCopy = 0;
    pathOut[0] = '\0';
    if (!name)
        return kErrorOpenFailed;
    bool opened = false;
    if (handle == -1) {
        handle = redirectedOpen(name, kOpenReadOnly, kModeRead);
        if (handle == -1)
            return kErrorOpenFailed;
        opened = true;
    }
    int32_t result;
    if (namesAPath(name)) {
        size_t length = std::strlen(name);
        if (length >= kNamedFileSize) {
            result = kErrorOpenFailed;
        } else {
            std::memcpy(pathOut, name, length + 1);
            result = kNamedFileGivenPath;
        }
    } else {
        result = copyToTemporary(handle, pathOut, madeCopy);
    }
    if (opened)
        redirectedClose(handle);
    return result;
}

int32_t copyNamedFile(const char* name, char* pathOut, int32_t* madeCopy)
{
    *madeCopy = 0;
    pathOut[0] = '\0';
    if (!name)
        return kErrorOpenFailed;
    int32_t handle = redirectedOpen(name, kOpenReadOnly, kModeRead);
    if (handle == -1)
        return kErrorOpenFailed;
    int32_t result = copyToTemporary(handle, pathOut, madeCopy);
    redirectedClose(handle);
    return result;
}

void releaseNamedFile(const char* path, int32_t madeCopy)
{
    if (madeCopy && path && *path)
        sys::deletePrivateTempFile(path);
}

}  // namespace vn
