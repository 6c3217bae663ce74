#include "platform/named_file.h"

#include "platform/redirected_io.h"
#include "platform/system_services.h"
#include "vnpdf/kernel_services.h"
#include "vnpdf/results.h"

#include <cstring>

namespace vn {

namespace {

bool isPath(const char* name)
{
    return std::strpbrk(name, "\\/:") != nullptr;
}

// Copies the whole file behind handle into a new temporary file.
int32_t copyToTemporary(int32_t handle, char* pathOut, int32_t* madeCopy)
{
    int32_t size = redirectedSeek(handle, 0, kSeekEnd);
    if (size < 0 || redirectedSeek(handle, 0, kSeekStart) != 0)
        return kErrorReadFailed;
    auto* contents = static_cast<char*>(kernelAlloc(uint32_t(size)));
    if (!contents)
        return kErrorNoMemory;
    if (!redirectedReadExact(handle, contents, uint32_t(size))) {
        kernelFree(contents);
        return kErrorReadFailed;
    }
    char folder[sys::kMaxPath];
    char name[sys::kMaxPath];
    int32_t file = -1;
    if (sys::tempPath(folder, sizeof folder) && sys::tempFileName(folder, "tmp", 0, name))
        file = sys::createFile(name);
    if (file < 0) {
        kernelFree(contents);
        return kErrorTempCopy;
    }
    *madeCopy = 1;
    int32_t written = sys::writeFile(file, contents, uint32_t(size));
    sys::closeFile(file);
    kernelFree(contents);
    std::memcpy(pathOut, name, std::strlen(name) + 1);
    if (written != size) {
        // A copy that lost bytes would be read as a different file.
        sys::deleteFile(name);
        *madeCopy = 0;
        pathOut[0] = '\0';
        return kErrorTempCopy;
    }
    return 1;
}

}  // namespace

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
    if (isPath(name)) {
        size_t length = std::strlen(name);
        if (length >= kNamedFileSize) {
            result = kErrorOpenFailed;
        } else {
            std::memcpy(pathOut, name, length + 1);
            result = 2;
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
        sys::deleteFile(path);
}

}  // namespace vn
