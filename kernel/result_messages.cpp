// The meaning of each result code, for hosts that report results.
#include "vnkernel_host.h"

#include "vnpdf/results.h"

namespace {

struct ResultMessage {
    int32_t code;
    const char* text;
};

constexpr ResultMessage kMessages[] = {
    {vn::kSuccess, "success"},
    {vn::kErrorTempCopy, "a temporary copy of the input cannot be created"},
    {vn::kErrorNoMemory, "memory exhausted"},
    {vn::kErrorShortWrite, "a write wrote fewer bytes than asked"},
    {vn::kErrorReadFailed, "a read failed, or the file is too short to be recognised"},
    {vn::kErrorNoFileName, "the load request has no file name"},
    {vn::kErrorFileRefused, "file refused: unrecognised format, or an EPS file of the kernel's own writer"},
    {vn::kErrorOpenFailed, "the file cannot be opened"},
    {vn::kErrorInvalidRequest, "invalid request: missing argument, unsupported format or depth, or page out of range"},
    {vn::kErrorCreateFailed, "the file or a temporary file cannot be opened or created"},
    {vn::kErrorLoadOptionRefused, "the load options carry bit 0x20000000, which the filter refuses"},
    {vn::kErrorKernelStop, "loading stopped at the kernel's request"},
    {vn::kErrorHotKeyDisarm, "the hot-key window cannot be disarmed"},
    {vn::kErrorHotKeyCreate, "the hot-key window cannot be created"},
    {vn::kErrorInterpreterMissing, "the interpreter library or one of its entry points is missing"},
    {vn::kErrorPasswordMissing, "the file is encrypted and no password was given"},
    {vn::kErrorPasswordWrong, "the password does not open the file"},
    {vn::kErrorCodecMissing, "a codec library or its procedure is missing"},
    {vn::kErrorDscScan, "the DSC comments could not be read"},
    {vn::kErrorNoFontsFolder, "no fonts folder found"},
    {vn::kErrorNotOwnFile, "the file was not written by this filter, or it changed since"},
    {vn::kErrorPdfOpen, "the PDF cannot be opened, the interpreter failed, or page delivery failed"},
    {vn::kErrorInstanceStart, "the interpreter cannot be started"},
    {vn::kErrorDeliveryStopped, "page delivery stopped at the kernel's request"},
};

}  // namespace

extern "C" const char* vnkResultMessage(int32_t code)
{
    for (const ResultMessage& message : kMessages)
        if (message.code == code)
            return message.text;
    return "unknown result";
}
