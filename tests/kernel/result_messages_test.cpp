// Result texts for hosts: every code of the filter has its own.
#include "vnkernel_host.h"

#include "vnpdf/results.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace {

// Texts are compared as std::string contents, so two codes fail even when equal words come from
// separate literals.
TEST(ResultMessages, EveryCodeHasItsOwnMeaning)
{
    // The list is kept by hand: a new result code is only checked once it is added here.
    const int32_t codes[] = {
        vn::kSuccess, vn::kErrorTempCopy, vn::kErrorNoMemory, vn::kErrorShortWrite, vn::kErrorReadFailed,
        vn::kErrorNoFileName, vn::kErrorFileRefused, vn::kErrorOpenFailed, vn::kErrorInvalidRequest,
        vn::kErrorCreateFailed, vn::kErrorLoadOptionRefused, vn::kErrorKernelStop, vn::kErrorHotKeyDisarm,
        vn::kErrorHotKeyCreate, vn::kErrorInterpreterMissing, vn::kErrorPasswordMissing, vn::kErrorPasswordWrong,
        vn::kErrorCodecMissing, vn::kErrorDscScan, vn::kErrorNoFontsFolder, vn::kErrorNotOwnFile,
        vn::kErrorPdfOpen, vn::kErrorInstanceStart, vn::kErrorDeliveryStopped,
    };
    // 123456 stands for a code without a text, and its answer is the fallback that no listed code
    // may give.
    const std::string unknown = vnkResultMessage(123456);
    std::set<std::string> seen;
    for (int32_t code : codes) {
        std::string text = vnkResultMessage(code);
        EXPECT_NE(text, unknown) << code;
        // insert answers false in second when the text is already in the set, so the failure names
        // the later code of a clashing pair.
        EXPECT_TRUE(seen.insert(text).second) << code << " shares its text: " << text;
    }
    EXPECT_EQ(std::string(vnkResultMessage(1)), "success");
    EXPECT_EQ(unknown, "unknown result");
    EXPECT_EQ(std::string(vnkResultMessage(-2)), unknown);
}

}  // namespace
