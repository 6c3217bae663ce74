// Truncated and bit-flipped copies of the sample files through the page
// query: each answers a page or refuses the file, and never faults (the
// sanitizer build checks the reads and the memory).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pdf/page_query.h"
#include "support/pdf_fixtures.h"
#include "support/temp_dir.h"
#include "vnpdf/results.h"

namespace vn {
namespace {

// Both tests find the encrypted files by the "rc4" in their names and open them with the password
// "user"; an encrypted file under another name would be opened without one and fail its first
// assertion in the truncation test.
const char* const kFiles[] = {
    "page-tree.pdf",        "image-page.pdf",           "incremental-update.pdf", "one-based-xref.pdf",
    "damaged-startxref.pdf", "ghostscript-two-pages.pdf", "qpdf-linearized.pdf",    "qpdf-rc4-40.pdf",
    "qpdf-rc4-128.pdf",
};

int32_t query(const std::string& path, const char* password, PageQueryResult& result)
{
    // The -1 in the fourth field asks for the image depth probe and the 1 in the last for the
    // system font answer, so a damaged file is also read through its resources, not just its page
    // tree.
    result = {0, 0, 0, -1, 0, 0, 0, 1};
    return queryPdfPage(path.c_str(), &result, 300, 300, 2, password, 1);
}

void expectCleanAnswer(int32_t status, const PageQueryResult& result, bool passwordGiven, const std::string& what)
{
    // A success must still carry sane values, as damage can leave a file readable but changed. A
    // wrong password counts as a clean answer only where one was given: the same status for a
    // plain file is a failure.
    if (status == kSuccess) {
        EXPECT_GE(result.pageCount, 1) << what;
        EXPECT_GE(result.rotate, 0) << what;
        EXPECT_LT(result.rotate, 360) << what;
    } else if (!(status == kErrorPdfOpen || (passwordGiven && status == kErrorPasswordWrong) ||
                 // a page box changed into one without area describes no page
                 status == kErrorInvalidRequest)) {
        ADD_FAILURE() << what << ": status " << status;
    }
}

TEST(DamagedInput, EveryTruncationAnswersCleanly)
{
    test::TempDir dir;
    for (const char* name : kFiles) {
        std::string bytes = test::readFile(std::string(VN_TEST_DATA_DIR) + "/pdf/" + name);
        ASSERT_FALSE(bytes.empty()) << name;
        const char* password = std::string(name).find("rc4") != std::string::npos ? "user" : nullptr;
        // The answer for the undamaged copy, against which the cuts near the end are compared.
        PageQueryResult whole;
        ASSERT_EQ(query(dir.write("whole.pdf", bytes), password, whole), kSuccess) << name;
        for (size_t length = 0; length < bytes.size(); ++length) {
            PageQueryResult result;
            int32_t status = query(dir.write("cut.pdf", bytes.substr(0, length)), password, result);
            expectCleanAnswer(status, result, password != nullptr, std::string(name) + " cut at " + std::to_string(length));
            // Losing the end-of-file marker loses nothing that is read.
            if (length >= bytes.size() - 6) {
                // These cuts drop one to six bytes, and six is the length of "%%EOF" with a line
                // feed.
                EXPECT_EQ(status, kSuccess) << name << " cut at " << length;
                EXPECT_EQ(result.pageCount, whole.pageCount) << name << " cut at " << length;
            }
        }
    }
}

TEST(DamagedInput, BitFlipsAndReplacedBytesAnswerCleanly)
{
    test::TempDir dir;
    // A fixed seed gives the same edits on every run, so a failing round can be repeated. It must
    // not be zero, since shifts and exclusive-ors of zero stay zero. The state runs on from file
    // to file, so a change to the order of kFiles changes the edits of the files after it.
    uint32_t state = 0x2545F491u;
    auto next = [&state]() {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        return state;
    };
    for (const char* name : kFiles) {
        std::string bytes = test::readFile(std::string(VN_TEST_DATA_DIR) + "/pdf/" + name);
        const char* password = std::string(name).find("rc4") != std::string::npos ? "user" : nullptr;
        for (int round = 0; round < 400; ++round) {
            std::string mutated = bytes;
            int edits = 1 + int(next() % 6);
            for (int e = 0; e < edits; ++e) {
                size_t at = next() % mutated.size();
                // One draw picks the kind of edit: flip a single bit, or replace the whole byte. A
                // replacement can equal the old byte and a second flip can undo the first, so a
                // round may leave the file whole, and success is a valid answer.
                if (next() & 1)
                    mutated[at] = char(mutated[at] ^ (1 << (next() % 8)));
                else
                    mutated[at] = char(next());
            }
            PageQueryResult result;
            int32_t status = query(dir.write("flipped.pdf", mutated), password, result);
            expectCleanAnswer(status, result, password != nullptr, std::string(name) + " round " + std::to_string(round));
        }
    }
}

}  // namespace
}  // namespace vn
