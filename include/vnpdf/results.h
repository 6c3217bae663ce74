// Result codes of the filter's operations: 1 is success, negative values
// are failures; a callee's failure is passed up unchanged.
#pragma once

#include <cstdint>

namespace vn {

constexpr int32_t kSuccess = 1;
constexpr int32_t kErrorTempCopy = 0;             // a temporary copy of the input cannot be created
constexpr int32_t kErrorNoMemory = -1;            // memory exhausted
constexpr int32_t kErrorShortWrite = -5;          // a write wrote fewer bytes than asked
constexpr int32_t kErrorReadFailed = -7;          // a read failed, or too few bytes for recognition
constexpr int32_t kErrorNoFileName = -8;          // the load request has no file name
constexpr int32_t kErrorFileRefused = -9;         // own EPS file or unrecognised format
constexpr int32_t kErrorOpenFailed = -10;         // the file cannot be opened
constexpr int32_t kErrorInvalidRequest = -13;     // invalid argument, format code, bit depth or page
constexpr int32_t kErrorCreateFailed = -14;       // the file or a temporary file cannot be opened or created
constexpr int32_t kErrorLoadOptionRefused = -16;  // load option bit 0x20000000 is set
constexpr int32_t kErrorKernelStop = -29;         // the kernel's row callback asked to stop
constexpr int32_t kErrorHotKeyDisarm = -312;      // the hot-key window cannot be disarmed
constexpr int32_t kErrorHotKeyCreate = -313;      // the hot-key window cannot be created
constexpr int32_t kErrorInterpreterMissing = -408;
constexpr int32_t kErrorPasswordMissing = -721;   // encrypted file, no password given
constexpr int32_t kErrorPasswordWrong = -722;     // the password does not open the file
constexpr int32_t kErrorCodecMissing = -723;
constexpr int32_t kErrorDscScan = -725;           // the DSC scanner reported an error
constexpr int32_t kErrorNoFontsFolder = -726;
constexpr int32_t kErrorNotOwnFile = -727;        // not a file of this writer, or its length changed
constexpr int32_t kErrorPdfOpen = -728;           // not a usable PDF, run refused, or delivery failed
constexpr int32_t kErrorInstanceStart = -729;
constexpr int32_t kErrorDeliveryStopped = -1780;  // internal: delivery stopped at the kernel's request

}  // namespace vn
