/*
 * Exercises the value types under the parser: PdfString's buffer, PdfArray's growth,
 * PdfDictionary's lookup and the ownership rules of PdfObject. Copying an object that holds an
 * array shares the array and raises its refCount, while copying a string or keyword duplicates the
 * bytes. Adding to a container hands the element over. Objects are released by hand, so the order
 * of release calls is part of what is tested.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "pdf/pdf_array.h"
#include "pdf/pdf_dictionary.h"
#include "pdf/pdf_object.h"
#include "pdf/pdf_string.h"
#include "support/pdf_fixtures.h"

namespace vn {
namespace {

// The buffer holds length + 1 bytes for the closing NUL, rounded up to a multiple of 8 as far as
// 256 and of 256 beyond. Length 248 needs 249 bytes and gets 256; length 256 needs 257 and gets
// 512.
TEST(PdfString, BufferSizesGrowInStepsOf8Then256)
{
    struct Case {
        int32_t length;
        size_t buffer;
    };
    const Case cases[] = {{0, 8}, {7, 8}, {8, 16}, {247, 248}, {248, 256}, {255, 256}, {256, 512},
                          {511, 512}, {512, 768}, {1000, 1024}};
    for (const Case& c : cases)
        EXPECT_EQ(PdfString::bufferSize(c.length), c.buffer) << c.length;
}

TEST(PdfString, CreatesCopiesAndAppends)
{
    PdfString* empty = PdfString::create();
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(empty->length, 0);
    EXPECT_EQ(empty->chars[0], '\0');

    // 255 characters and the NUL fill the 256-byte buffer exactly, so appending one more byte
    // forces it to grow.
    std::string bytes(255, 'x');
    PdfString* string = PdfString::create(bytes.c_str());
    ASSERT_NE(string, nullptr);
    ASSERT_TRUE(string->append("y"));
    EXPECT_EQ(string->length, 256);
    EXPECT_EQ(std::string(string->chars), bytes + "y");

    // Bytes with NUL inside survive create, copy and append.
    const char withNul[] = {'a', '\0', 'b'};
    PdfString* binary = PdfString::create(withNul, 3);
    ASSERT_TRUE(binary->appendBytes(withNul, 3));
    PdfString* copy = PdfString::copyOf(*binary);
    EXPECT_EQ(copy->length, 6);
    // Seven bytes are compared: the six of the contents and the NUL that must follow them.
    EXPECT_EQ(0, std::memcmp(copy->chars, "a\0ba\0b", 7));
    EXPECT_NE(copy->chars, binary->chars);

    // reserve keeps the contents and the length.
    ASSERT_TRUE(empty->append("abc"));
    ASSERT_TRUE(empty->reserve(5000));
    EXPECT_EQ(empty->length, 3);
    EXPECT_STREQ(empty->chars, "abc");
    // This overwrites the terminator, so from here on the buffer is no longer a C string and is
    // only destroyed.
    std::memset(empty->chars + 3, 'z', 4996);  // the whole reserved room is writable

    PdfString::destroy(empty);
    PdfString::destroy(string);
    PdfString::destroy(binary);
    PdfString::destroy(copy);
    PdfString::destroy(nullptr);
}

TEST(PdfObject, ReleaseLeavesNoneAndIsHarmlessTwice)
{
    PdfObject fresh;
    EXPECT_TRUE(fresh.is(ObjectKind::none));
    fresh.release();
    EXPECT_TRUE(fresh.is(ObjectKind::none));

    PdfObject name;
    name.setName(duplicateText("Type"));
    EXPECT_TRUE(name.matchesName("Type"));
    EXPECT_FALSE(name.matchesCmd("Type"));
    name.release();
    // The first release set the kind to none, so the second finds no text left to free.
    name.release();
    EXPECT_TRUE(name.is(ObjectKind::none));

    PdfObject emptyString;
    // A string object may hold a null pointer; release must cope with it and still reset the kind.
    emptyString.kind = ObjectKind::string;
    emptyString.payload.string = nullptr;
    emptyString.release();
    EXPECT_TRUE(emptyString.is(ObjectKind::none));
}

TEST(PdfObject, CopiesOfContainersShareThemUntilTheLastRelease)
{
    PdfObject array;
    array.setNewArray();
    PdfObject element;
    element.setName(duplicateText("Inner"));
    ASSERT_TRUE(array.arrayValue()->add(element));
    // add took the element over and left none behind, so the test has nothing to release here.
    EXPECT_TRUE(element.is(ObjectKind::none));

    PdfObject copy;
    array.copy(copy);
    EXPECT_EQ(copy.arrayValue(), array.arrayValue());
    EXPECT_EQ(array.arrayValue()->refCount, 2);
    copy.release();
    ASSERT_EQ(array.arrayValue()->refCount, 1);

    // The first holder still reads the array after the copy is gone.
    PdfObject got;
    array.arrayValue()->get(0, got);
    EXPECT_EQ(test::describe(got), "/Inner");
    got.release();
    // An index past the end yields a null object, not an error.
    array.arrayValue()->get(5, got);
    EXPECT_TRUE(got.is(ObjectKind::null));
    got.release();
    array.release();

    PdfObject dictionary;
    dictionary.setNewDictionary();
    PdfObject inner;
    array.setNewArray();
    // The count goes to 2 here; add moves inner's share into the dictionary without changing it,
    // releasing array leaves 1, and the lookup below hands out a second share again.
    array.copy(inner);
    ASSERT_TRUE(dictionary.dictionaryValue()->add(duplicateText("A"), inner));
    array.release();  // the dictionary's count keeps the array alive
    PdfObject found;
    dictionary.dictionaryValue()->lookup("A", found);
    EXPECT_TRUE(found.is(ObjectKind::array));
    EXPECT_EQ(found.arrayValue()->refCount, 2);
    found.release();
    dictionary.release();
}

TEST(PdfObject, CopiedStringsAndNamesAreIndependent)
{
    PdfObject string;
    string.setString(PdfString::create("abc"));
    PdfObject copy;
    string.copy(copy);
    ASSERT_NE(copy.stringValue(), string.stringValue());
    copy.stringValue()->chars[0] = 'X';
    EXPECT_STREQ(string.stringValue()->chars, "abc");
    // The original goes first, so a copy that pointed into its bytes would be caught by the next
    // check.
    string.release();
    EXPECT_STREQ(copy.stringValue()->chars, "Xbc");
    copy.release();

    PdfObject cmd;
    cmd.setCmd(duplicateText("obj"));
    PdfObject cmdCopy;
    cmd.copy(cmdCopy);
    EXPECT_NE(cmdCopy.cmdText(), cmd.cmdText());
    cmd.release();
    EXPECT_TRUE(cmdCopy.matchesCmd("obj"));
    EXPECT_FALSE(cmdCopy.matchesCmd("ob"));
    cmdCopy.release();
}

TEST(PdfDictionary, FindsTheFirstOfTwoEqualKeysAndKeepsBoth)
{
    // Parsed keys show the same rule as the hand-built dictionary below: duplicates stay in order,
    // and A and a are different keys.
    std::vector<std::string> objects = test::objectsOf("<< /A 1 /A 2 /a 3 >>");
    ASSERT_EQ(objects.size(), 1u);
    EXPECT_EQ(objects[0], "<</A 1 /A 2 /a 3>>");

    PdfObject dictionary;
    dictionary.setNewDictionary();
    PdfObject one, two;
    one.setInteger(1);
    two.setInteger(2);
    dictionary.dictionaryValue()->add(duplicateText("A"), one);
    dictionary.dictionaryValue()->add(duplicateText("A"), two);
    PdfObject value;
    dictionary.dictionaryValue()->lookup("A", value);
    EXPECT_EQ(test::describe(value), "1");
    value.release();
    // A missing key comes back as a null object from the lookups, but as a null pointer from find.
    dictionary.dictionaryValue()->lookupRaw("B", value);
    EXPECT_TRUE(value.is(ObjectKind::null));
    value.release();
    EXPECT_EQ(dictionary.dictionaryValue()->find("a"), nullptr);
    EXPECT_EQ(dictionary.dictionaryValue()->length, 2);
    dictionary.release();
}

// Each step adds half the capacity but at least 8: 8 + 8 = 16, 16 + 8 = 24, 24 + 12 = 36, 36 + 18
// = 54, 54 + 27 = 81. The 55th element brings the last step.
TEST(PdfArray, GrowsToEightSlotsThenByHalfItsSize)
{
    PdfObject array;
    array.setNewArray();
    std::vector<int32_t> capacities;
    for (int i = 0; i < 60; ++i) {
        PdfObject n;
        n.setInteger(i);
        array.arrayValue()->add(n);
        // Notes the capacity only when it changed, so the list holds one entry for each growth.
        if (capacities.empty() || capacities.back() != array.arrayValue()->capacity)
            capacities.push_back(array.arrayValue()->capacity);
    }
    EXPECT_EQ(capacities, (std::vector<int32_t>{8, 16, 24, 36, 54, 81}));
    EXPECT_EQ(array.arrayValue()->length, 60);
    PdfObject last;
    array.arrayValue()->get(59, last);
    EXPECT_EQ(test::describe(last), "59");
    array.release();
}

TEST(PdfObject, FetchOfARefWithoutATableGivesTheRef)
{
    PdfObject ref;
    // No cross-reference table is given along with the numbers, so fetch has nowhere to look up
    // object 5 and hands back the reference itself.
    ref.setRef(5, 0);
    PdfObject got;
    ref.fetch(got);
    EXPECT_EQ(test::describe(got), "5 0 R");
    got.release();
}

}  // namespace
}  // namespace vn
