// The kernel's file functions: open flag and mode mapping, and read, write,
// seek and close over a descriptor.
#include "support/temp_dir.h"

#include "vnkernel_host.h"

#include <gtest/gtest.h>

#include <cctype>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using vn::test::TempDir;

// Describes one open call and what has to hold afterwards: whether it opens, what the handle can
// do, and the state left on disk.
struct OpenCase {
    const char* name;
    int32_t flags;
    int32_t mode;
    bool fileExists;
    bool opens;
    bool readable;
    bool writable;
    int32_t permissions;    // of a file the open created; 0: not checked
    // Counts the test's own one-byte write. Appending to 10 bytes gives 11, truncating first gives
    // 1, and a write inside an existing file leaves 10.
    int32_t sizeAfter;      // size of the file once closed; -1: no file
};

class KernelOpenTest : public ::testing::TestWithParam<OpenCase> {};

TEST_P(KernelOpenTest, MapsRuntimeFlagsOntoPosixOpen)
{
    const OpenCase& c = GetParam();
    TempDir tmp;
    std::string path = tmp.file("f.bin");
    if (c.fileExists)
        tmp.write("f.bin", "0123456789");
    // A fixed umask makes the permissions comparable on any machine: 0666 without 022 is 0644. It
    // belongs to the whole process, so it is put back right after the open.
    mode_t oldMask = umask(022);
    int32_t handle = kernelOpen(path.c_str(), c.flags, c.mode, 0);
    umask(oldMask);
    // A wrong outcome ends the test here, before the handle is used.
    ASSERT_EQ(handle >= 0, c.opens) << c.name;
    if (c.opens) {
        char byte = 0;
        // The read comes before the write because both share one file position. A new, empty file
        // reads 0 bytes, which still counts as readable; only a negative result does not.
        EXPECT_EQ(kernelRead(handle, &byte, 1, 0) >= 0, c.readable) << c.name;
        EXPECT_EQ(kernelWrite(handle, "x", 1, 0) == 1, c.writable) << c.name;
        EXPECT_EQ(kernelClose(handle, 0), 0);
    }
    // The file is looked at after the close, and also when the open failed: a refused exclusive
    // create has to leave the old 10 bytes, and a missing file must not have been created.
    struct stat st;
    bool exists = stat(path.c_str(), &st) == 0;
    ASSERT_EQ(exists, c.sizeAfter >= 0) << c.name;
    if (exists) {
        // Not checked for files that existed before, since the open does not set their
        // permissions.
        if (c.permissions) {
            EXPECT_EQ(int32_t(st.st_mode & 0777), c.permissions) << c.name;
        }
        EXPECT_EQ(int32_t(st.st_size), c.sizeAfter) << c.name;
    }
}

// Sizes after: an existing file has 10 bytes; a readable handle reads one of
// them before the one-byte write, so that write lands at offset 1.
INSTANTIATE_TEST_SUITE_P(
    Flags, KernelOpenTest,
    ::testing::Values(
        OpenCase{"read only", 0, 0x100, true, true, true, false, 0, 10},
        OpenCase{"read only, missing", 0, 0x100, false, false, false, false, 0, -1},
        OpenCase{"write only", 1, 0x100, true, true, false, true, 0, 10},
        OpenCase{"read and write", 2, 0x100, true, true, true, true, 0, 10},
        OpenCase{"read and write, missing", 2, 0x80, false, false, false, false, 0, -1},
        OpenCase{"create with write permission", 0x102, 0x80, false, true, true, true, 0644, 1},
        OpenCase{"create with read permission", 0x102, 0x100, false, true, true, true, 0444, 1},
        OpenCase{"create with both permissions", 0x102, 0x180, false, true, true, true, 0644, 1},
        OpenCase{"create keeps an existing file", 0x102, 0x80, true, true, true, true, 0, 10},
        OpenCase{"truncate", 0x201, 0x80, true, true, false, true, 0, 1},
        OpenCase{"create exclusive, missing", 0x501, 0x80, false, true, false, true, 0644, 1},
        OpenCase{"create exclusive, existing", 0x501, 0x80, true, false, false, false, 0, 10},
        OpenCase{"append", 0x9, 0x80, true, true, false, true, 0, 11},
        OpenCase{"no such access mode", 3, 0x80, true, false, false, false, 0, 10}),
    [](const ::testing::TestParamInfo<OpenCase>& info) {
        // Test names may hold only letters, digits and underscores, so "read only, missing"
        // becomes read_only__missing. The cast is needed because isalnum is undefined for negative
        // char values.
        std::string name;
        for (const char* p = info.param.name; *p; ++p)
            name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
        return name;
    });

TEST(KernelFileIo, RefusesMissingNames)
{
    EXPECT_EQ(kernelOpen(nullptr, 0, 0x100, 0), -1);
    EXPECT_EQ(kernelOpen("", 0, 0x100, 0), -1);
}

TEST(KernelFileIo, ReadWriteSeekAndClose)
{
    TempDir tmp;
    std::string path = tmp.file("data.bin");
    // The same flags as the create cases above: the file is made and can be both written and read
    // through one handle.
    int32_t handle = kernelOpen(path.c_str(), 0x102, 0x80, 0);
    ASSERT_GE(handle, 0);
    std::string bytes;
    for (int i = 0; i < 100; ++i)
        bytes += char('A' + i % 26);
    EXPECT_EQ(kernelWrite(handle, bytes.data(), 100, 0), 100);
    // The third argument is the origin: 0 the start, 1 the current position, 2 the end. The result
    // is the new position from the start.
    EXPECT_EQ(kernelSeek(handle, 0, 2, 0), 100) << "seek 0 from the end gives the size";
    EXPECT_EQ(kernelSeek(handle, 10, 0, 0), 10);
    char got[8] = {};
    EXPECT_EQ(kernelRead(handle, got, 5, 0), 5);
    EXPECT_EQ(std::string(got, 5), bytes.substr(10, 5));
    // The read of 5 bytes from 10 left the position at 15, so going back 3 gives 12.
    EXPECT_EQ(kernelSeek(handle, -3, 1, 0), 12);
    EXPECT_EQ(kernelSeek(handle, -4, 2, 0), 96);
    // From 96 only 4 of the 100 bytes are left. The next read gives 0, so the end of the file is
    // not reported as an error.
    EXPECT_EQ(kernelRead(handle, got, 8, 0), 4) << "a read at the end is short";
    EXPECT_EQ(std::string(got, 4), bytes.substr(96, 4));
    EXPECT_EQ(kernelRead(handle, got, 8, 0), 0);
    EXPECT_EQ(kernelSeek(handle, 0, 3, 0), -1) << "no such origin";
    // A position before the start is refused.
    EXPECT_EQ(kernelSeek(handle, -1, 0, 0), -1);
    EXPECT_EQ(kernelRead(handle, nullptr, 4, 0), -1);
    // A null buffer is an error only when there are bytes to move.
    EXPECT_EQ(kernelRead(handle, nullptr, 0, 0), 0);
    EXPECT_EQ(kernelClose(handle, 0), 0);

    // Nothing is opened between the close and these calls, so the old number does not yet belong
    // to another file and each call has to fail.
    EXPECT_EQ(kernelRead(handle, got, 1, 0), -1) << "closed";
    EXPECT_EQ(kernelWrite(handle, got, 1, 0), -1);
    EXPECT_EQ(kernelSeek(handle, 0, 2, 0), -1);
    EXPECT_EQ(kernelClose(handle, 0), -1);
    EXPECT_EQ(kernelRead(-1, got, 1, 0), -1);
    EXPECT_EQ(kernelClose(-1, 0), -1);
}

TEST(KernelFileIo, ReadsALargeFileWhole)
{
    TempDir tmp;
    std::string bytes(1 << 20, '\0');
    // i * 7 alone would repeat every 256 bytes; adding i / 251 shifts the pattern along the file,
    // so a block read twice or put in the wrong place is noticed.
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = char(i * 7 + i / 251);
    std::string path = tmp.write("big.bin", bytes);
    int32_t handle = kernelOpen(path.c_str(), 0, 0x100, 0);
    ASSERT_GE(handle, 0);
    // Ten bytes more than the file holds, so the returned count has to come from the end of the
    // file and not from the size asked for.
    std::string got(bytes.size() + 10, '\0');
    EXPECT_EQ(kernelRead(handle, &got[0], uint32_t(got.size()), 0), int32_t(bytes.size()));
    // Drops the spare bytes before the comparison, which also compares lengths.
    got.resize(bytes.size());
    EXPECT_EQ(got, bytes);
    kernelClose(handle, 0);
}

}  // namespace
