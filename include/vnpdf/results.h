// Result codes of the filter's operations: 1 is success, negative values
// are failures; a callee's failure is passed up unchanged.
#pragma once

#include <cstdint>

namespace vn {

// Gives the filter's operations one set of result codes, a macro that hands a failure up the call
// chain, and a table that puts each code into words. VN_TRY evaluates its expression once and
// returns from the enclosing function on any value but 1. So 0 counts as a failure, and so does a
// positive count such as 2, which makes the macro fit only calls that report success as exactly 1.
// A new code needs both a constant and a row in kResultMeanings.
constexpr int32_t kSuccess = 1;
// Zero is a failure too, so a test for negative values alone lets it pass as success; compare with
// kSuccess or test for less than 1.
constexpr int32_t kErrorTempCopy = 0;
constexpr int32_t kErrorNoMemory = -1;
constexpr int32_t kErrorShortWrite = -5;
constexpr int32_t kErrorReadFailed = -7;
constexpr int32_t kErrorNoFileName = -8;
constexpr int32_t kErrorFileRefused = -9;
constexpr int32_t kErrorOpenFailed = -10;
constexpr int32_t kErrorInvalidRequest = -13;
constexpr int32_t kErrorCreateFailed = -14;
constexpr int32_t kErrorLoadOptionRefused = -16;
constexpr int32_t kErrorKernelStop = -29;
constexpr int32_t kErrorHotKeyDisarm = -312;
constexpr int32_t kErrorHotKeyCreate = -313;
constexpr int32_t kErrorInterpreterMissing = -408;
constexpr int32_t kErrorPasswordMissing = -721;
constexpr int32_t kErrorPasswordWrong = -722;
constexpr int32_t kErrorCodecMissing = -723;
constexpr int32_t kErrorDscScan = -725;
constexpr int32_t kErrorNoFontsFolder = -726;
constexpr int32_t kErrorNotOwnFile = -727;
constexpr int32_t kErrorPdfOpen = -728;
constexpr int32_t kErrorInstanceStart = -729;
// It has a row in the table below like the other codes, although a host does not receive it from
// an export.
constexpr int32_t kErrorDeliveryStopped = -1780;  // internal: never returned by an export

}  // namespace vn

// Returns from the calling function with any result but kSuccess.
#define VN_TRY(expression)              \
    do {                                \
        int32_t result_ = (expression); \
        if (result_ != ::vn::kSuccess)  \
            return result_;             \
    } while (0)

namespace vn {

// What each code means, in the words a host shows its user.
struct ResultMeaning {
    // The key to search by. The codes have gaps and run downwards, so a code cannot serve as an
    // index into the table.
    int32_t code;
    const char* text;
};

// Holds one row for each constant above, in the same order. The texts are string literals, so a
// pointer taken from a row stays valid and must not be freed.
constexpr ResultMeaning kResultMeanings[] = {
    {kSuccess, "success"},
    {kErrorTempCopy, "a temporary copy of the input cannot be created"},
    {kErrorNoMemory, "memory exhausted"},
    {kErrorShortWrite, "a write wrote fewer bytes than asked"},
    {kErrorReadFailed, "a read failed, or the file is too short to be recognised"},
    {kErrorNoFileName, "the load request has no file name"},
    {kErrorFileRefused, "file refused: unrecognised format, or an EPS file of the kernel's own writer"},
    {kErrorOpenFailed, "the file cannot be opened"},
    {kErrorInvalidRequest, "invalid request: missing argument, unsupported format or depth, or page out of range"},
    {kErrorCreateFailed, "the file or a temporary file cannot be opened or created"},
    {kErrorLoadOptionRefused, "the load options carry bit 0x20000000, which the filter refuses"},
    {kErrorKernelStop, "loading stopped at the kernel's request"},
    {kErrorHotKeyDisarm, "the hot-key window cannot be disarmed"},
    {kErrorHotKeyCreate, "the hot-key window cannot be created"},
    {kErrorInterpreterMissing, "the interpreter library or one of its entry points is missing"},
    {kErrorPasswordMissing, "the file is encrypted and no password was given"},
    {kErrorPasswordWrong, "the password does not open the file"},
    {kErrorCodecMissing, "a codec library or its procedure is missing"},
    {kErrorDscScan, "the DSC comments could not be read"},
    {kErrorNoFontsFolder, "no fonts folder found"},
    {kErrorNotOwnFile, "the file was not written by this filter, or it changed since"},
    {kErrorPdfOpen, "the PDF cannot be opened, the interpreter failed, or page delivery failed"},
    {kErrorInstanceStart, "the interpreter cannot be started"},
    {kErrorDeliveryStopped, "page delivery stopped at the kernel's request"},
};

}  // namespace vn
