// The thread's interpreter binding: 128 zero-filled bytes, word 0 of the
// thread's ThreadRecord.
#pragma once

#include "vnpdf/records.h"

#include <cstdint>

constexpr int32_t kInterpreterEntryPointCount = 13;

struct InterpreterBlock {
    void* entryPoints[kInterpreterEntryPointCount];  // in the order of kInterpreterEntryNames
    LoadRequest* request;       // the render in progress
    int32_t deliveryWidth;
    int32_t deliveryRows;
    int32_t deliveryBitCount;
    int32_t status;             // result of the last page delivery
    int32_t xOffset;
    int32_t yOffset;
    void* library;              // the loaded interpreter library, or null
    uint32_t live;              // 1 while an instance exists
    uint32_t delivered;         // 1 once the current page has been delivered
    void* instance;
};

static_assert(sizeof(InterpreterBlock) <= 128, "InterpreterBlock fits its 128 bytes");
