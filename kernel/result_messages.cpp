// The meaning of each result code, for hosts that report results.
#include "vnkernel_host.h"

#include "vnpdf/results.h"

extern "C" const char* vnkResultMessage(int32_t code)
{
    for (const vn::ResultMeaning& meaning : vn::kResultMeanings)
        if (meaning.code == code)
            return meaning.text;
    return "unknown result";
}
