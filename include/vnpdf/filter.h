// The filter's exports. Each takes one request record and answers a signed
// 32-bit result: 1 for success, a negative code (results.h) for failure.
#pragma once

#include "vnpdf/abi.h"
#include "vnpdf/records.h"

extern "C" {

// Reasons of DllMain.
enum : uint32_t {
    kProcessDetach = 0,
    kProcessAttach = 1,
    kThreadAttach = 2,
    kThreadDetach = 3,
};

typedef int32_t(VN_STDCALL* DllMainFunction)(void* module, uint32_t reason, void* reserved);
typedef int32_t(VN_STDCALL* InfoFunction)(InfoRequest* request);
typedef int32_t(VN_STDCALL* LoadFunction)(LoadRequest* request);
typedef int32_t(VN_STDCALL* SaveFunction)(SaveRequest* request);
typedef int32_t(VN_STDCALL* DeletePageFunction)(DeleteRequest* request);

VN_EXPORT int32_t VN_STDCALL DllMain(void* module, uint32_t reason, void* reserved);
VN_EXPORT int32_t VN_STDCALL fltInfo(InfoRequest* request);
VN_EXPORT int32_t VN_STDCALL fltLoad(LoadRequest* request);
VN_EXPORT int32_t VN_STDCALL fltSave(SaveRequest* request);
VN_EXPORT int32_t VN_STDCALL fltDeletePage(DeleteRequest* request);

}
