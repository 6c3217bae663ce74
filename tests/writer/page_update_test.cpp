// Appending, inserting, replacing and deleting pages by incremental update:
// the bytes each update adds, the refusals that leave a file as it was, and
// a write that runs short part way through.
#include "update_fixtures.h"

#include "vnpdf/results.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

namespace vn::test {
namespace {

// The newest section: its offset, the text from "xref" to the end.
std::string newestSection(const std::string& bytes, int* offset)
{
    size_t at = bytes.rfind("startxref\r");
    *offset = at == std::string::npos ? -1 : std::atoi(bytes.c_str() + at + 10);
    return *offset < 0 ? std::string() : bytes.substr(size_t(*offset));
}

// The first (or second) /ID string of every trailer, in the order of the file.
std::vector<std::string> identifiers(const std::string& bytes, size_t element = 0)
{
    std::vector<std::string> found;
    for (size_t at = bytes.find("/ID[<"); at != std::string::npos; at = bytes.find("/ID[<", at + 1))
        found.push_back(bytes.substr(at + 5 + 34 * element, 32));
    return found;
}

// Every trailer carries the file's one identifier, in both strings.
void expectOneIdentifier(const std::string& bytes, size_t trailers, const std::string& step)
{
    std::vector<std::string> found = identifiers(bytes);
    EXPECT_EQ(found.size(), trailers) << step;
    for (size_t element : {0, 1})
        for (const std::string& id : identifiers(bytes, element))
            EXPECT_EQ(id, found[0]) << step;
}

std::string entry(size_t offset)
{
    char text[32];
    std::snprintf(text, sizeof text, "%010zu 00000 n\r\n", offset);
    return text;
}

// A file of pages saved one after another: the first new, the others appended.
std::string savedFile(const TempDir& tmp, const std::vector<int>& ids, const char* name = "pages.pdf")
{
    std::string path = tmp.file(name);
    std::remove(path.c_str());
    for (int id : ids)
        EXPECT_EQ(savePage(path, pageImage(id), Update::append), kSuccess) << id;
    return path;
}

TEST(PageUpdate, AppendToOnePageFileAddsGroupElevenToSeventeen)
{
    TempDir tmp;
    std::string path = savedFile(tmp, {1});
    const std::string before = readFile(path);
    int firstSection = 0;
    {
        size_t at = before.rfind("startxref\n");
        firstSection = std::atoi(before.c_str() + at + 10);
    }
    ASSERT_EQ(savePage(path, pageImage(2), Update::append), kSuccess);
    const std::string bytes = readFile(path);

    // The old file stays as it was, but for the OwnFileBlock.
    EXPECT_EQ(bytes.substr(40, before.size() - 40), before.substr(40));
    EXPECT_EQ(bytes.substr(0, 23), before.substr(0, 23));
    EXPECT_EQ(blockValue(bytes, 27), 11u) << "lastGroupFirst";
    EXPECT_EQ(blockValue(bytes, 31), 18u) << "xrefSize";
    EXPECT_EQ(blockValue(bytes, 35), bytes.size()) << "fileLength";

    // Object 1, the group, then the tail: object 3, the section, the trailer.
    const size_t info = before.size();
    const std::string infoText = "1 0 obj\r<< \r/Producer ()\r>> \rendobj\r";
    EXPECT_EQ(bytes.substr(info, infoText.size()), infoText);
    EXPECT_EQ(bytes.substr(info + infoText.size(), 9), "11 0 obj\n") << "the group follows";
    EXPECT_NE(bytes.find("/Im2 14 0 R\n", info), std::string::npos) << "imageIndex is the new page count";
    const size_t pages = blockValue(bytes, 23);
    const std::string pagesText = "3 0 obj\r<<\r/Type /Pages\r/Count 2\r/Kids [4 0 R 11 0 R ]\r>>\rendobj\r";
    EXPECT_EQ(bytes.substr(pages, pagesText.size()), pagesText);
    const std::string imageLength = "15 0 obj\n" + std::to_string(pageImage(2).height *
                                                             ((pageImage(2).width * pageImage(2).bitsPerPixel + 7) / 8)) +
                                    "\nendobj\n";
    EXPECT_EQ(bytes.substr(pages - imageLength.size(), imageLength.size()), imageLength)
        << "object 3 follows the group";

    int offset = 0;
    std::string section = newestSection(bytes, &offset);
    std::string expected = "xref\r0 2\r0000000000 65535 f\r\n" + entry(info) + "3 1 \r" + entry(pages) + "11 7 \r";
    EXPECT_EQ(size_t(offset), pages + pagesText.size());
    for (int n = 11; n <= 17; ++n) {
        size_t at = bytes.find(std::to_string(n) + " 0 obj\n", info);
        ASSERT_NE(at, std::string::npos) << n;
        expected += entry(at);
    }
    expected += "trailer\r<<\r/Size 18\r/Info 1 0 R \r/Root 2 0 R \r/Prev " + std::to_string(firstSection) +
                " \r>>\rstartxref\r" + std::to_string(offset) + "\r%%EOF\r";
    EXPECT_EQ(section, expected);

    // A second append: the group from 18, /Prev at the first append's section.
    ASSERT_EQ(savePage(path, pageImage(3), Update::append), kSuccess);
    const std::string third = readFile(path);
    EXPECT_EQ(blockValue(third, 27), 18u);
    EXPECT_EQ(blockValue(third, 31), 25u);
    int thirdOffset = 0;
    std::string thirdSection = newestSection(third, &thirdOffset);
    EXPECT_NE(thirdSection.find("/Size 25\r"), std::string::npos);
    EXPECT_NE(thirdSection.find("/Prev " + std::to_string(offset) + " \r"), std::string::npos);
    EXPECT_NE(third.find("/Kids [4 0 R 11 0 R 18 0 R ]\r", blockValue(third, 23)), std::string::npos);
}

TEST(PageUpdate, InsertPlacesThePageBeforeItsNumber)
{
    const struct {
        int32_t pageNumber;
        const char* kids;
    } cases[] = {
        {1, "[18 0 R 4 0 R 11 0 R ]"},  {2, "[4 0 R 18 0 R 11 0 R ]"}, {3, "[4 0 R 11 0 R 18 0 R ]"},
        {5, "[4 0 R 11 0 R 18 0 R ]"},  {0, "[18 0 R 4 0 R 11 0 R ]"}, {-5, "[18 0 R 4 0 R 11 0 R ]"},
    };
    TempDir tmp;
    for (const auto& c : cases) {
        std::string path = savedFile(tmp, {1, 2});
        ASSERT_EQ(savePage(path, pageImage(3), Update::insert, c.pageNumber), kSuccess) << c.pageNumber;
        std::string bytes = readFile(path);
        uint32_t pages = blockValue(bytes, 23);
        std::string text = std::string("3 0 obj\r<<\r/Type /Pages\r/Count 3\r/Kids ") + c.kids + "\r>>\rendobj\r";
        EXPECT_EQ(bytes.substr(pages, text.size()), text) << c.pageNumber;
        EXPECT_NE(bytes.find("/Im3 21 0 R\n"), std::string::npos) << c.pageNumber;
    }
}

TEST(PageUpdate, ReplaceRewritesThePageObjectAndFreesItsContents)
{
    TempDir tmp;
    std::string path = savedFile(tmp, {1, 2, 3});
    const std::string before = readFile(path);
    ASSERT_EQ(savePage(path, pageImage(4), Update::replace, 2), kSuccess);
    const std::string bytes = readFile(path);

    EXPECT_EQ(blockValue(bytes, 23), blockValue(before, 23)) << "object 3 stays";
    EXPECT_EQ(blockValue(bytes, 27), 25u);
    EXPECT_EQ(blockValue(bytes, 31), 32u);
    const PageImage page = pageImage(4);
    const size_t info = before.size();
    EXPECT_EQ(bytes.substr(info + 36, 9), "25 0 obj\n") << "the group follows object 1";
    const size_t replaced = bytes.rfind("11 0 obj\r");
    const std::string pageText = "11 0 obj\r<<\r/Type /Page\r/MediaBox [ 0 0 " + std::to_string(page.width) + " " +
                                 std::to_string(page.height) +
                                 " ]\r/Parent 3 0 R\r/Resources <<\r/XObject <<\r/Im1 28 0 R\r>>\r"
                                 "/ProcSet [ /PDF /Image" + (page.bitsPerPixel > 8 ? "C" : "I") +
                                 " ]\r>>\r/Contents 26 0 R\r>>\rendobj\r";
    EXPECT_EQ(bytes.substr(replaced, pageText.size()), pageText);
    EXPECT_EQ(bytes.substr(replaced + pageText.size(), 5), "xref\r") << "the section follows the page";

    int offset = 0;
    std::string section = newestSection(bytes, &offset);
    std::string expected = "xref\r0 2\r0000000000 65535 f\r\n" + entry(info) + "11 2\r" + entry(replaced) +
                           "0000000000 00001 f\r\n25 7\r";
    for (int n = 25; n <= 31; ++n)
        expected += entry(bytes.find(std::to_string(n) + " 0 obj\n", info));
    int previous = 0;
    newestSection(before, &previous);
    expected += "trailer\r<<\r/Size 32\r/Info 1 0 R\r/Root 2 0 R\r/Prev " + std::to_string(previous) +
                "\r>>\rstartxref\r" + std::to_string(offset) + "\r%%EOF\r";
    EXPECT_EQ(section, expected);
}

TEST(PageDeletion, DeletesOnePageAndKeepsNumbering)
{
    TempDir tmp;
    std::string path = savedFile(tmp, {1, 2, 3});
    const std::string before = readFile(path);
    ASSERT_EQ(deletePage(path, 2), kSuccess);
    const std::string bytes = readFile(path);
    EXPECT_EQ(blockValue(bytes, 27), 18u) << "lastGroupFirst stays";
    EXPECT_EQ(blockValue(bytes, 31), 25u) << "xrefSize stays";
    EXPECT_EQ(blockValue(bytes, 35), bytes.size());
    const size_t info = before.size();
    const size_t pages = info + 36;
    EXPECT_EQ(blockValue(bytes, 23), pages);
    const std::string pagesText = "3 0 obj\r<<\r/Type /Pages\r/Count 2\r/Kids [4 0 R 18 0 R ]\r>>\rendobj\r";
    const size_t section = pages + pagesText.size();
    EXPECT_EQ(bytes.substr(info), "1 0 obj\r<< \r/Producer ()\r>> \rendobj\r" + pagesText +
                                  "xref\r0 2\r0000000000 65535 f\r\n" + entry(info) + "3 1 \r" + entry(pages) +
                                  "11 1 \r0000000000 00001 f\r\n"
                                  "trailer\r<<\r/Size 25\r/Info 1 0 R \r/Root 2 0 R \r/Prev " +
                                  std::to_string(std::atoi(before.c_str() + before.rfind("startxref\r") + 10)) +
                                  " \r>>\rstartxref\r" + std::to_string(section) + "\r%%EOF\r");

    // A second deletion sees the shorter list; its /Prev is the first deletion's section.
    ASSERT_EQ(deletePage(path, 1), kSuccess);
    const std::string twice = readFile(path);
    EXPECT_NE(twice.find("/Count 1\r/Kids [18 0 R ]\r", blockValue(twice, 23)), std::string::npos);
    EXPECT_NE(twice.find("/Prev " + std::to_string(section) + " \r", bytes.size()), std::string::npos);
    // An append after deletions numbers on from the newest group.
    ASSERT_EQ(savePage(path, pageImage(4), Update::append), kSuccess);
    const std::string appended = readFile(path);
    EXPECT_NE(appended.find("/Count 2\r/Kids [18 0 R 25 0 R ]\r", blockValue(appended, 23)), std::string::npos);
    expectPages(path, {pageImage(3), pageImage(4)}, tmp.path(), "after two deletions and an append");
}

TEST(PageDeletion, PageOutsideTheFileDeletesTheLast)
{
    TempDir tmp;
    for (int32_t page : {0, -3, 9}) {
        std::string path = savedFile(tmp, {1, 2, 3});
        ASSERT_EQ(deletePage(path, page), kSuccess) << page;
        std::string bytes = readFile(path);
        EXPECT_NE(bytes.find("/Count 2\r/Kids [4 0 R 11 0 R ]\r", blockValue(bytes, 23)), std::string::npos)
            << page;
        EXPECT_NE(bytes.find("18 1 \r0000000000 00001 f\r\n"), std::string::npos) << page;
    }
}

// Every refusal answers before the first byte is written.
TEST(PageUpdate, RefusalsLeaveTheFileByteForByte)
{
    TempDir tmp;
    const std::string three = readFile(savedFile(tmp, {1, 2, 3}, "three.pdf"));
    const std::string one = readFile(savedFile(tmp, {5}, "one.pdf"));
    std::string notOpening = one;
    // An own header and a right length over a body no reader opens.
    for (size_t i = 40; i < notOpening.size(); ++i)
        notOpening[i] = notOpening[i] == 'o' ? 'O' : notOpening[i] == 'x' ? 'X' : notOpening[i];
    std::string otherMarker = three;
    otherMarker.replace(10, 12, "abcdefghijkl");
    std::string foreign = "%PDF-1.2\n%\xE2\xE3\xCF\xD3\n" + three.substr(23);
    // Own files changed without a change of length, whose chain of sections
    // then reads only through a rebuild: the subsection of a one-page file's
    // only section numbered from 2 (objects past its /Size), and a type byte
    // other than n or f in the oldest section of a three-page file (for an
    // object no newer section lists). An
    // update's /Prev would name the broken section.
    auto changed = [](std::string bytes, const char* text, size_t at, char by) {
        size_t found = bytes.find(text);
        EXPECT_NE(found, std::string::npos) << text;
        bytes[found + at] = by;
        return bytes;
    };
    const std::string damagedNewest = changed(one, "xref\n0 11\n", 5, '2');
    const std::string damagedOldest = changed(three, "xref\n0 11\n", 10 + 2 * 20 + 17, 'x');  // object 2's

    enum Operation { append, insert, replace, remove };
    const struct {
        const char* what;
        std::string bytes;
        Operation operation;
        int32_t page;
        int32_t result;
    } cases[] = {
        {"append after a byte was added", three + " ", append, -1, kErrorNotOwnFile},
        {"delete after a byte was added", three + "\n", remove, 1, kErrorNotOwnFile},
        {"insert into a cut file", three.substr(0, three.size() - 1), insert, 1, kErrorNotOwnFile},
        {"append to another marker", otherMarker, append, -1, kErrorNotOwnFile},
        {"delete from a foreign file", foreign, remove, 1, kErrorNotOwnFile},
        {"replace page 0", three, replace, 0, kErrorInvalidRequest},
        {"replace page 4 of 3", three, replace, 4, kErrorInvalidRequest},
        {"replace page -2", three, replace, -2, kErrorInvalidRequest},
        {"delete the only page", one, remove, 1, kErrorInvalidRequest},
        {"append to a file that does not open", notOpening, append, -1, kErrorPdfOpen},
        {"append on a broken newest section", damagedNewest, append, -1, kErrorNotOwnFile},
        {"replace on a broken newest section", damagedNewest, replace, 1, kErrorNotOwnFile},
        {"append on a broken oldest section", damagedOldest, append, -1, kErrorNotOwnFile},
        {"insert on a broken oldest section", damagedOldest, insert, 1, kErrorNotOwnFile},
        {"replace on a broken oldest section", damagedOldest, replace, 2, kErrorNotOwnFile},
        {"delete on a broken oldest section", damagedOldest, remove, 2, kErrorNotOwnFile},
        {"too short for the header", three.substr(0, 20), append, -1, kErrorReadFailed},
    };
    for (const auto& c : cases) {
        std::string path = tmp.write("refused.pdf", c.bytes);
        int32_t result = c.operation == remove
                             ? deletePage(path, c.page)
                             : savePage(path, pageImage(9),
                                        c.operation == append   ? Update::append
                                        : c.operation == insert ? Update::insert
                                                                : Update::replace,
                                        c.page);
        EXPECT_EQ(result, c.result) << c.what;
        EXPECT_TRUE(readFile(path) == c.bytes) << c.what << ": the file changed";
    }
    // The damaged files still open, through a rebuild, with their pages.
    // Both still open in this reader, through a rebuild, with their pages
    // (the one-page file in no other: qpdf and mutool find no page tree).
    for (const std::string* damaged : {&damagedNewest, &damagedOldest}) {
        std::string path = tmp.write("damaged.pdf", *damaged);
        InfoRequest* request = vnk::createInfoRequest(path.c_str(), 1, 72, 72, 0, kernelCaller());
        ASSERT_NE(request, nullptr);
        EXPECT_EQ(filterLibrary().fltInfo(request), kSuccess);
        EXPECT_EQ(request->fileInfo->pageCount, damaged == &damagedNewest ? 1 : 3);
        EXPECT_EQ(request->fileInfo->width, pageImage(damaged == &damagedNewest ? 5 : 1).width);
        vnk::freeInfoRequest(request);
    }

    // A name that does not exist: deletion leaves an empty file of that name.
    std::string missing = tmp.file("missing.pdf");
    EXPECT_EQ(deletePage(missing, 1), kErrorReadFailed);
    EXPECT_TRUE(fileExists(missing));
    EXPECT_EQ(readFile(missing), "");
}

// The newest group's objects end just below the reader's largest object
// number: an update that would number past it is refused, since no reader of
// this filter would open the file it left.
TEST(PageUpdate, UpdatesStopAtTheReadersLargestObjectNumber)
{
    TempDir tmp;
    const std::string one = readFile(savedFile(tmp, {1}, "one.pdf"));
    auto withBlock = [&](uint32_t xrefSize) {
        std::string bytes = one;
        for (int b = 0; b < 4; ++b) {
            bytes[27 + size_t(b)] = char((xrefSize - 7) >> (8 * b));
            bytes[31 + size_t(b)] = char(xrefSize >> (8 * b));
        }
        return bytes;
    };
    const std::string path = tmp.file("numbered.pdf");
    const std::string past = withBlock(8388602);
    TempDir::writeTo(path, past);
    EXPECT_EQ(savePage(path, pageImage(2), Update::append), kErrorInvalidRequest);
    EXPECT_TRUE(readFile(path) == past);

    // The last update that fits names objects up to 8,388,607.
    TempDir::writeTo(path, withBlock(8388601));
    ASSERT_EQ(savePage(path, pageImage(2), Update::append), kSuccess);
    const std::string bytes = readFile(path);
    EXPECT_NE(bytes.find("/Size 8388608\r"), std::string::npos);
    EXPECT_NE(bytes.find("\n8388607 0 obj\n"), std::string::npos);
    InfoRequest* request = vnk::createInfoRequest(path.c_str(), 2, 72, 72, 0, kernelCaller());
    EXPECT_EQ(filterLibrary().fltInfo(request), kSuccess);
    EXPECT_EQ(request->fileInfo->pageCount, 2);
    EXPECT_EQ(request->fileInfo->width, pageImage(2).width);
    vnk::freeInfoRequest(request);
    std::string output;
    EXPECT_EQ(runCommand("qpdf --check " + shellQuoted(path), &output), 0) << output;
    EXPECT_EQ(output.find("WARNING"), std::string::npos) << output;
}

// The password check of an encrypted file's update: only the file's own
// passwords and settings pass, since the new page's streams must decrypt
// with the key of the file's object 4.
TEST(PageUpdate, EncryptedFilesTakeOnlyTheirOwnPasswordsAndSettings)
{
    TempDir tmp;
    const Protection strong = {"user", "owner", 3, 0x3C};
    const Protection weak = {"user", "owner", 0, 0x3C};
    const std::string path = tmp.file("encrypted.pdf");
    ASSERT_EQ(savePage(path, pageImage(1), Update::append, -1, nullptr, &strong), kSuccess);
    const std::string strongFile = readFile(path);
    std::remove(path.c_str());
    ASSERT_EQ(savePage(path, pageImage(1), Update::append, -1, nullptr, &weak), kSuccess);
    const std::string weakFile = readFile(path);
    const std::string plainFile = readFile(savedFile(tmp, {1}, "plain.pdf"));

    const struct {
        const char* what;
        const std::string& bytes;
        Protection protection;
        int32_t result;
    } cases[] = {
        {"no password", strongFile, {"", "", 3, 0x3C}, kErrorPasswordMissing},
        {"a wrong user password", strongFile, {"wrong", "", 3, 0x3C}, kErrorPasswordWrong},
        {"a wrong owner password", strongFile, {"", "wrong", 3, 0x3C}, kErrorPasswordWrong},
        {"strongKey 1, which is no revision", strongFile, {"user", "owner", 1, 0x3C}, kErrorPasswordWrong},
        {"strongKey 2 for a revision 3 file", strongFile, {"user", "owner", 2, 0x3C}, kErrorPasswordWrong},
        {"strongKey 0: a 40-bit key for a 128-bit file", strongFile, {"user", "owner", 0, 0x3C},
         kErrorPasswordWrong},
        {"other permissions", strongFile, {"user", "owner", 3, 0x4}, kErrorPasswordWrong},
        {"the user password alone", strongFile, {"user", "", 3, 0x3C}, kErrorPasswordWrong},
        {"strongKey 3 for a revision 2 file", weakFile, {"user", "owner", 3, 0x3C}, kErrorPasswordWrong},
        {"no password for a 40-bit file", weakFile, {"", "", 0, 0}, kErrorPasswordMissing},
        {"a password for a plain file", plainFile, {"user", "owner", 0, 0x3C}, kErrorInvalidRequest},
        {"the file's own, 128-bit", strongFile, strong, kSuccess},
        {"the file's own, 40-bit", weakFile, weak, kSuccess},
    };
    for (const auto& c : cases) {
        TempDir::writeTo(path, c.bytes);
        EXPECT_EQ(savePage(path, pageImage(2), Update::append, -1, nullptr, &c.protection), c.result) << c.what;
        if (c.result != kSuccess) {
            EXPECT_TRUE(readFile(path) == c.bytes) << c.what << ": the file changed";
            continue;
        }
        // The update's trailer names object 4 and the file's identifier.
        std::string bytes = readFile(path);
        EXPECT_NE(bytes.find("/Root 2 0 R \r/Encrypt 4 0 R\r/ID[<"), std::string::npos) << c.what;
        expectOneIdentifier(bytes, 2, c.what);
        expectPages(path, {pageImage(1), pageImage(2)}, tmp.path(), c.what, false, nullptr, &c.protection);
    }
}

// A deletion has no passwords, but its trailer carries the previous one's
// /Encrypt and /ID: without them readers would take the streams as plain.
TEST(PageDeletion, EncryptedFileStaysEncrypted)
{
    TempDir tmp;
    for (const Protection& protection : {Protection{"user", "owner", 3, 0}, Protection{"", "owner", 0, 0}}) {
        const std::string path = tmp.file("encrypted.pdf");
        std::remove(path.c_str());
        for (int id : {1, 2, 3})
            ASSERT_EQ(savePage(path, pageImage(id), Update::append, -1, nullptr, &protection), kSuccess);
        ASSERT_EQ(deletePage(path, 2), kSuccess);
        std::string bytes = readFile(path);
        EXPECT_NE(bytes.find("/Root 2 0 R \r/Encrypt 4 0 R\r/ID[<"), bytes.rfind("trailer\r"));
        expectPages(path, {pageImage(1), pageImage(3)}, tmp.path(), "deleted", false, nullptr, &protection);
        // And the next deletion finds them in the deletion's own trailer.
        ASSERT_EQ(deletePage(path, 1), kSuccess);
        expectPages(path, {pageImage(3)}, tmp.path(), "deleted twice", false, nullptr, &protection);
        ASSERT_EQ(savePage(path, pageImage(4), Update::insert, 1, nullptr, &protection), kSuccess);
        expectPages(path, {pageImage(4), pageImage(3)}, tmp.path(), "inserted after", false, nullptr, &protection);
        expectOneIdentifier(readFile(path), 6, "every update");
    }
}

// Files written while every file had the same identifier (two pages each,
// 128-bit and 40-bit, passwords "user" and "owner", permissions 0x3C) take
// every update with that identifier, and keep opening with their passwords.
TEST(PageUpdate, FilesOfTheEarlierFixedIdentifierStillUpdate)
{
    const std::string kFixedIdentifier = "766e7064662d7261737465722d696431";
    const struct {
        const char* name;
        Protection protection;
    } files[] = {
        {"old-identifier-128.pdf", {"user", "owner", 3, 0x3C}},
        {"old-identifier-40.pdf", {"user", "owner", 0, 0x3C}},
    };
    TempDir tmp;
    for (const auto& file : files) {
        SCOPED_TRACE(file.name);
        const std::string path = tmp.file("old.pdf");
        TempDir::writeTo(path, readFile(std::string(VN_TEST_DATA_DIR "/writer/") + file.name));
        const Protection* protection = &file.protection;
        ASSERT_EQ(identifiers(readFile(path)), std::vector<std::string>(2, kFixedIdentifier));
        expectPages(path, {pageImage(1), pageImage(2)}, tmp.path(), "as stored", false, nullptr, protection);

        ASSERT_EQ(savePage(path, pageImage(3), Update::append, -1, nullptr, protection), kSuccess);
        expectPages(path, {pageImage(1), pageImage(2), pageImage(3)}, tmp.path(), "appended", false, nullptr,
                    protection);
        ASSERT_EQ(savePage(path, pageImage(4), Update::replace, 1, nullptr, protection), kSuccess);
        expectPages(path, {pageImage(4), pageImage(2), pageImage(3)}, tmp.path(), "replaced", false, nullptr,
                    protection);
        ASSERT_EQ(deletePage(path, 2), kSuccess);
        expectPages(path, {pageImage(4), pageImage(3)}, tmp.path(), "deleted", false, nullptr, protection);
        EXPECT_EQ(identifiers(readFile(path)), std::vector<std::string>(5, kFixedIdentifier));
        const std::string zeros(32, '0');
        EXPECT_EQ(identifiers(readFile(path), 1),
                  std::vector<std::string>({zeros, zeros, kFixedIdentifier, kFixedIdentifier, kFixedIdentifier}));

        // The owner password opens it too.
        std::string output;
        EXPECT_EQ(runCommand("qpdf --check --password=owner " + shellQuoted(path), &output), 0) << output;
        EXPECT_EQ(output.find("WARNING"), std::string::npos) << output;
    }
}

// A full disk part way through an update: the call answers -5 and leaves
// the file as it was, byte for byte (the tail cut off, the block as before),
// so that the same update, once there is room, writes the same file as an
// update that never failed.
TEST(PageUpdate, ShortWriteLeavesTheFileAsItWasAndTheNextUpdateWorks)
{
    TempDir tmp;
    const std::string before = readFile(savedFile(tmp, {1, 2, 3}));
    const std::string path = tmp.file("pages.pdf");
    const PageImage big = {40, 300, 200, 24};
    enum Operation { append, insert, replace, remove };
    auto run = [&](Operation operation, void* caller) {
        switch (operation) {
        case append:
            return savePage(path, big, Update::append, -1, caller);
        case insert:
            return savePage(path, big, Update::insert, 1, caller);
        case replace:
            return savePage(path, big, Update::replace, 2, caller);
        default:
            return deletePage(path, 2, caller);
        }
    };
    const std::vector<PageImage> updated[] = {
        {pageImage(1), pageImage(2), pageImage(3), big},
        {big, pageImage(1), pageImage(2), pageImage(3)},
        {pageImage(1), big, pageImage(3)},
        {pageImage(1), pageImage(3)},
    };
    for (Operation operation : {append, insert, replace, remove}) {
        TempDir::writeTo(path, before);
        ASSERT_EQ(run(operation, nullptr), kSuccess);
        const std::string after = readFile(path);
        expectPages(path, updated[operation], tmp.path(), "operation " + std::to_string(operation));
        const size_t update = after.size() - before.size();
        // Where the tail starts: the new page tree root, or the rewritten page.
        const size_t tail = operation == replace ? after.rfind("11 0 obj\r") : blockValue(after, 23);
        std::vector<size_t> cuts = {0, 1, 20, tail - before.size(), tail - before.size() + 8,
                                    tail - before.size() + 40, update - 20, update - 1};
        if (operation != remove)
            cuts.insert(cuts.end(), {60, 300, update / 2, tail - before.size() - 1});
        for (size_t cut : cuts) {
            const std::string step = "operation " + std::to_string(operation) + " cut after " + std::to_string(cut);
            TempDir::writeTo(path, before);
            ShortWriteCaller caller{int64_t(cut)};
            EXPECT_EQ(run(operation, &caller.context), kErrorShortWrite) << step;
            EXPECT_TRUE(readFile(path) == before) << step << ": the failed update left "
                                                  << readFile(path).size() - before.size() << " bytes or a changed block";
            EXPECT_EQ(run(operation, nullptr), kSuccess) << step << ": the next update";
            EXPECT_TRUE(readFile(path) == after) << step << ": the next update wrote another file";
        }
    }
}

}  // namespace
}  // namespace vn::test
