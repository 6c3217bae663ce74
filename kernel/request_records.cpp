// Request records for hosts. Each request sits at the start of a block that
// also remembers what was allocated for it, so that the host may point the
// request's fields elsewhere and the free function still frees the right
// things. Sub-records are allocated one by one, so that a filter reading past
// one of them is caught by the sanitizers.
#include "vnkernel_host.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace vnk {

namespace {

// Builds and frees the four kinds of request by one pattern. A create function takes a zeroed
// block, allocates the sub-records and the name copy, and fills in the request only once all of
// them exist. If one is missing, it hands the partial block to the matching release function,
// which works because calloc left every pointer not yet set null and free ignores null. The host
// sees only the address of the request inside the block, which the free functions turn back into
// the block.
template <typename Record>
Record* zeroed()
{
    return static_cast<Record*>(std::calloc(1, sizeof(Record)));
}

// A copy of name; true when there was none to copy or the copy was made.
bool copyName(const char* name, char** copy)
{
    *copy = nullptr;
    // A null name counts as success with a null copy, so callers can tell "no name given" from
    // strdup running out of memory.
    if (!name)
        return true;
    *copy = strdup(name);
    return *copy != nullptr;
}

// Narrows the pointer to the word that save and delete requests carry; info and load requests keep
// the pointer itself. The step through uintptr_t is needed because C++ rejects a direct cast from
// a pointer to a smaller integer.
ThreadWord threadWord(void* threadValue) { return ThreadWord(reinterpret_cast<uintptr_t>(threadValue)); }

// In this and the other three blocks, request must stay the first member, because the free
// functions cast the request's address straight to the block's. The members after it are the
// owning copies, which host changes to the request do not touch.
struct InfoRequestBlock {
    InfoRequest request;
    char* fileName;
    int32_t file;
    FileInfo* fileInfo;
    PageSelection* pageSelection;
};

struct LoadRequestBlock {
    LoadRequest request;
    char* fileName;
    FileInfo* fileInfo;
    PageSelection* pageSelection;
    uint8_t* loadOptions;
};

struct SaveRequestBlock {
    SaveRequest request;
    char* fileName;
    SaveOptions* options;
};

struct DeleteRequestBlock {
    DeleteRequest request;
    char* fileName;
};

void releaseInfoBlock(InfoRequestBlock* block)
{
    // Handle 0 counts as open; only a negative value means there is nothing to close. The handle
    // comes from the block, so one the host put into request.file is not closed here.
    if (block->file >= 0)
        kernelClose(block->file, 0);
    std::free(block->fileName);
    std::free(block->fileInfo);
    std::free(block->pageSelection);
    std::free(block);
}

void releaseLoadBlock(LoadRequestBlock* block)
{
    std::free(block->fileName);
    std::free(block->fileInfo);
    std::free(block->pageSelection);
    std::free(block->loadOptions);
    std::free(block);
}

void releaseSaveBlock(SaveRequestBlock* block)
{
    std::free(block->fileName);
    std::free(block->options);
    std::free(block);
}

void releaseDeleteBlock(DeleteRequestBlock* block)
{
    std::free(block->fileName);
    std::free(block);
}

constexpr int32_t kOpenFlagsRead = 0;
constexpr int32_t kModeReadPermission = 0x100;

}  // namespace

InfoRequest* createInfoRequest(const char* fileName, int32_t pageNumber, int32_t xResolution,
                               int32_t yResolution, int32_t bitsPerPixel, void* threadValue)
{
    InfoRequestBlock* block = zeroed<InfoRequestBlock>();
    if (!block)
        return nullptr;
    // Must come before the first possible failure: calloc left 0 here, and releaseInfoBlock would
    // take that for an open handle and close it.
    block->file = -1;
    block->fileInfo = zeroed<FileInfo>();
    block->pageSelection = zeroed<PageSelection>();
    if (!copyName(fileName, &block->fileName) || !block->fileInfo || !block->pageSelection) {
        releaseInfoBlock(block);
        return nullptr;
    }
    // Opened last, once nothing else can fail. A file that cannot be opened does not fail the
    // call: the request is still returned, with the negative handle showing it.
    if (block->fileName)
        block->file = kernelOpen(block->fileName, kOpenFlagsRead, kModeReadPermission, 0);
    block->pageSelection->pageNumber = pageNumber;
    InfoRequest& request = block->request;
    request.fileName = block->fileName;
    request.file = block->file;
    request.fileInfo = block->fileInfo;
    request.threadValue = threadValue;
    request.xResolution = xResolution;
    request.yResolution = yResolution;
    request.bitsPerPixel = bitsPerPixel;
    request.pageSelection = block->pageSelection;
    return &block->request;
}

void freeInfoRequest(InfoRequest* request)
{
    if (request)
        releaseInfoBlock(reinterpret_cast<InfoRequestBlock*>(request));
}

LoadRequest* createLoadRequest(const char* fileName, const FileInfo* fileInfo, KernelBitmap* bitmap,
                               int32_t pageNumber, int32_t xResolution, int32_t yResolution,
                               void* threadValue)
{
    LoadRequestBlock* block = zeroed<LoadRequestBlock>();
    if (!block)
        return nullptr;
    block->fileInfo = zeroed<FileInfo>();
    block->pageSelection = zeroed<PageSelection>();
    // Allocated as raw bytes because the size comes from kLoadOptionsSize, not from a record type.
    block->loadOptions = static_cast<uint8_t*>(std::calloc(1, kLoadOptionsSize));
    if (!copyName(fileName, &block->fileName) || !block->fileInfo || !block->pageSelection ||
        !block->loadOptions) {
        releaseLoadBlock(block);
        return nullptr;
    }
    // The request gets its own copy, so the caller's record may change or go away afterwards. With
    // null, the zeros from calloc stay.
    if (fileInfo)
        std::memcpy(block->fileInfo, fileInfo, sizeof(FileInfo));
    block->pageSelection->pageNumber = pageNumber;
    LoadRequest& request = block->request;
    request.fileName = block->fileName;
    // Borrowed from the caller: releaseLoadBlock does not free it, so the bitmap must outlive the
    // use of the request. The same holds for the bitmap of a save request.
    request.bitmap = bitmap;
    request.rowCallback = rowCallback;
    request.fileInfo = block->fileInfo;
    request.loadOptions = block->loadOptions;
    request.xResolution = xResolution;
    request.yResolution = yResolution;
    request.threadValue = threadValue;
    request.pageSelection = block->pageSelection;
    request.getResourceDirectory = getResourceDirectory;
    return &block->request;
}

void freeLoadRequest(LoadRequest* request)
{
    if (request)
        releaseLoadBlock(reinterpret_cast<LoadRequestBlock*>(request));
}

SaveRequest* createSaveRequest(const char* fileName, KernelBitmap* bitmap, int32_t bitsPerPixel,
                               int32_t formatCode, void* threadValue)
{
    SaveRequestBlock* block = zeroed<SaveRequestBlock>();
    if (!block)
        return nullptr;
    block->options = zeroed<SaveOptions>();
    if (!copyName(fileName, &block->fileName) || !block->options) {
        releaseSaveBlock(block);
        return nullptr;
    }
    // Set explicitly because the zeroed record would otherwise hold page number 0 instead of -1,
    // the value for appending.
    block->options->pageNumber = -1;
    SaveRequest& request = block->request;
    request.fileName = block->fileName;
    request.bitmap = bitmap;
    request.bitsPerPixel = uint32_t(bitsPerPixel);
    request.formatCode = uint32_t(formatCode);
    request.prepareBitmap = prepareBitmap;
    request.releaseBitmap = releaseBitmap;
    request.getRows = getRows;
    request.saveToFile = saveToFile;
    request.saveToMemory = saveToMemory;
    request.threadValue = threadWord(threadValue);
    request.options = block->options;
    return &block->request;
}

void freeSaveRequest(SaveRequest* request)
{
    if (request)
        releaseSaveBlock(reinterpret_cast<SaveRequestBlock*>(request));
}

DeleteRequest* createDeleteRequest(const char* fileName, int32_t pageNumber, void* threadValue)
{
    DeleteRequestBlock* block = zeroed<DeleteRequestBlock>();
    if (!block)
        return nullptr;
    if (!copyName(fileName, &block->fileName)) {
        releaseDeleteBlock(block);
        return nullptr;
    }
    DeleteRequest& request = block->request;
    request.fileName = block->fileName;
    request.pageNumber = pageNumber;
    request.threadValue = threadWord(threadValue);
    return &block->request;
}

void freeDeleteRequest(DeleteRequest* request)
{
    if (request)
        releaseDeleteBlock(reinterpret_cast<DeleteRequestBlock*>(request));
}

}  // namespace vnk
