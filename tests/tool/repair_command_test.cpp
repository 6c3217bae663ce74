// vnpdf repair: a file of this filter followed by an unfinished update is
// cut back to its stored length; anything else is refused, unchanged.
#include "support/filter_library.h"
#include "support/temp_dir.h"
#include "tool/tool_runner.h"

#include <gtest/gtest.h>

namespace vn::test {
namespace {

using namespace toolrun;

// Runs vnpdf repair on versions of one PDF, cut, extended or altered in memory, and compares exit
// status, message and remaining bytes. The tool itself makes the starting file with a save, an
// append and an insert, read back before and after the insert, so the difference serves as the
// unfinished update. A repaired file must then take the same insert again and end up byte for byte
// equal to the finished one. putBlockValue alters a stored number for one of the refusals.
void putBlockValue(std::string& bytes, size_t offset, uint32_t value)
{
    // Lowest byte first: 99 becomes the bytes 99, 0, 0, 0. The caller must leave four bytes from
    // the offset on, as the index is not checked.
    for (int i = 0; i < 4; ++i)
        bytes[offset + size_t(i)] = char(value >> (8 * i));
}

TEST(RepairCommand, CutsAnUnfinishedUpdateAndRefusesTheRest)
{
    TempDir tmp;
    const std::string made = tmp.file("made.pdf");
    std::string output;
    ASSERT_EQ(run("save " + shellQuoted(samplePng) + " " + shellQuoted(made) + " --bpp 8", &output), 0) << output;
    ASSERT_EQ(run("save " + shellQuoted(samplePng) + " " + shellQuoted(made) + " --bpp 1 --append", &output), 0);
    const std::string before = readFile(made);
    ASSERT_EQ(run("save " + shellQuoted(samplePng) + " " + shellQuoted(made) + " --bpp 4 --insert 1", &output), 0);
    const std::string after = readFile(made);
    // What a kill leaves part way through that insert: the earlier file,
    // block and all, and some of the update's bytes after it.
    const std::string update = after.substr(before.size());
    // One byte too few: cutting cannot bring back what is missing, so repair has to refuse.
    std::string shorter = before.substr(0, before.size() - 1);
    std::string changedNewest = before;
    // The first five characters are "xref" and its carriage return, so this turns the "0" of "0 2"
    // into "1". The search runs from the end to hit the newest section, and the length stays the
    // same.
    changedNewest[before.rfind("xref\r0 2\r") + 5] = '1';
    std::string staleBlock = before;
    putBlockValue(staleBlock, 31, 99);  // xrefSize that no section says

    const struct {
        const char* what;
        std::string bytes;
        int status;
        std::string says;
        std::string left;  // the file afterwards
    } cases[] = {
        {"intact", before, 0, "no unfinished update", before},
        {"the update's first bytes", before + update.substr(0, 30), 0, "removed 30 bytes", before},
        {"all but the block", before + update, 0, "removed " + std::to_string(update.size()) + " bytes", before},
        {"bytes of no update", before + std::string(5000, '\0'), 0, "removed 5000 bytes", before},
        {"shorter than stored", shorter, 1, "-727 (", shorter},
        {"newest section changed", changedNewest + update, 1, "-727 (", changedNewest + update},
        {"block disagrees with the section", staleBlock + "x", 1, "-727 (", staleBlock + "x"},
        {"another program's PDF", readFile(std::string(VN_TEST_DATA_DIR) + "/pdf/ghostscript-two-pages.pdf"), 1,
         "-727 (", readFile(std::string(VN_TEST_DATA_DIR) + "/pdf/ghostscript-two-pages.pdf")},
        {"not a PDF", "hello\n", 1, "-727 (", "hello\n"},
    };
    const std::string pdf = tmp.file("repair.pdf");
    // The same path is written afresh for each case, so no case sees what the one before it left.
    for (const auto& c : cases) {
        TempDir::writeTo(pdf, c.bytes);
        EXPECT_EQ(run("repair " + shellQuoted(pdf), &output), c.status) << c.what << ": " << output;
        EXPECT_NE(output.find(c.says), std::string::npos) << c.what << ": " << output;
        EXPECT_TRUE(readFile(pdf) == c.left) << c.what << ": the file is not as it should be";
        if (c.status == 0) {
            EXPECT_EQ(runCommand("qpdf --check " + shellQuoted(pdf), &output), 0) << c.what << ": " << output;
            EXPECT_EQ(run("save " + shellQuoted(samplePng) + " " + shellQuoted(pdf) + " --bpp 4 --insert 1", &output),
                      0)
                << c.what << ": the next update: " << output;
            // Holds only because the same save onto the same bytes gives the same output; the
            // comparison is with the insert made at the start.
            EXPECT_TRUE(readFile(pdf) == after) << c.what << ": the next update wrote another file";
        } else {
            EXPECT_NE(output.find("left as it was"), std::string::npos) << c.what << ": " << output;
        }
    }
    // A missing file is a failure, status 1, and must not be created by the attempt. A folder, no
    // operand or two operands are usage errors, status 2.
    EXPECT_EQ(run("repair " + shellQuoted(tmp.file("absent.pdf")), &output), 1) << output;
    EXPECT_FALSE(fileExists(tmp.file("absent.pdf")));
    EXPECT_EQ(run("repair " + shellQuoted(tmp.path()), &output), 2) << output;
    EXPECT_EQ(run("repair", &output), 2) << output;
    EXPECT_EQ(run("repair " + shellQuoted(pdf) + " " + shellQuoted(pdf), &output), 2) << output;
    EXPECT_EQ(run("--help", &output), 0);
    EXPECT_NE(output.find("repair FILE"), std::string::npos) << output;
}

}  // namespace
}  // namespace vn::test
