// Cutting a file back by name: only a regular file at least that long is
// cut, and only to the length asked for.
#include "platform/system_services.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

namespace vn::test {
namespace {

TEST(FileTruncation, CutsOnlyARegularFileAtLeastThatLong)
{
    TempDir tmp;
    const std::string file = tmp.write("file.bin", "0123456789");
    struct Case {
        const char* what;
        std::string name;
        uint32_t length;
        bool answer;
        std::string left;  // the file's bytes afterwards
    };
    const Case cases[] = {
        {"longer", file, 4, true, "0123"},
        {"as long", file, 4, true, "0123"},
        {"shorter than asked", file, 9, false, "0123"},
        {"to nothing", file, 0, true, ""},
        {"a folder", tmp.path(), 0, false, ""},
        {"missing", tmp.file("missing.bin"), 0, false, ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(sys::truncateFile(c.name.c_str(), c.length), c.answer) << c.what;
        EXPECT_EQ(readFile(file), c.left) << c.what;
    }
    EXPECT_FALSE(fileExists(tmp.file("missing.bin")));
    EXPECT_FALSE(sys::truncateFile(nullptr, 0));
}

}  // namespace
}  // namespace vn::test
