// vnpdf delete says which page went.
#include "support/filter_library.h"
#include "tool/tool_runner.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

namespace vn::test {
namespace {

using namespace toolrun;

TEST(DeleteCommand, SaysWhichPageWent)
{
    TempDir tmp;
    std::string output;
    const std::string pdf = tmp.file("pages.pdf");
    const std::string save = "save " + shellQuoted(samplePng) + " " + shellQuoted(pdf) + " --bpp 1";
    ASSERT_EQ(run(save, &output), 0) << output;
    // With the first save this makes three pages, the count both cases below start from.
    for (int page = 2; page <= 3; ++page)
        ASSERT_EQ(run(save + " --append", &output), 0) << output;
    // The cases run in order on the same file. Page 99 of three falls back to the last, page 3,
    // and leaves two; page 1 of those two then leaves one.
    const struct {
        const char* page;
        std::string says;
        const char* left;
    } cases[] = {
        {"99", "deleted page 3 of " + pdf + ", the last page: there is no page 99\n", "2\n"},
        {"1", "deleted page 1 of " + pdf + "\n", "1\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.page);
        ASSERT_EQ(run("delete " + shellQuoted(pdf) + " --page " + c.page, &output), 0) << output;
        // The whole output is compared, so an extra line fails too.
        EXPECT_EQ(output, c.says);
        ASSERT_EQ(runCommand("qpdf --show-npages " + shellQuoted(pdf), &output), 0);
        EXPECT_EQ(output, c.left);
    }
}

}  // namespace
}  // namespace vn::test
