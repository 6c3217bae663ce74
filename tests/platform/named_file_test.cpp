// Named access for readers that open files by name: paths as they stand, and
// copies of bare names in a folder of their own that no other user can
// change, gone with their folder after every outcome.
#include "platform/io_context.h"
#include "platform/named_file.h"
#include "platform/system_services.h"
#include "support/filter_library.h"
#include "support/memory_file.h"
#include "support/private_temp_folder.h"
#include "support/scoped_environment.h"
#include "support/temp_dir.h"
#include "vnkernel_host.h"
#include "vnpdf/filter.h"
#include "vnpdf/results.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <grp.h>
#include <optional>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using vn::test::folderEntries;

// Drops the calling thread's records so that the next test binds afresh.
void detachThisThread() { DllMain(nullptr, kThreadDetach, nullptr); }

// TMPDIR as a shared temporary folder can be: every user may add, rename and
// remove names in it (mode 0777 without the sticky bit).
class SharedTemporaryFolder {
public:
    SharedTemporaryFolder() : tmpdir_("TMPDIR", folder_.path().c_str())
    {
        chmod(folder_.path().c_str(), 0777);
    }
    const std::string& path() const { return folder_.path(); }

private:
    vn::test::TempDir folder_;
    vn::test::ScopedEnvironment tmpdir_;
};

std::string folderOf(const std::string& path) { return path.substr(0, path.rfind('/')); }
std::string leafOf(const std::string& path) { return path.substr(path.rfind('/') + 1); }

// Reads of a memory file that fail once the first 100,000 bytes are read.
int32_t VN_STDCALL readFailingLate(int32_t handle, void* buffer, uint32_t count, ThreadWord data)
{
    auto* file = reinterpret_cast<vn::test::MemoryFile*>(data);
    if (handle != vn::test::MemoryFile::kHandle || file->position >= 100000)
        return -1;
    uint32_t n = std::min<uint32_t>(count, uint32_t(file->bytes.size()) - uint32_t(file->position));
    std::memcpy(buffer, file->bytes.data() + file->position, n);
    file->position += int32_t(n);
    return int32_t(n);
}

std::string patternedBytes(size_t size)
{
    std::string bytes(size, '\0');
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = char(i * 7);
    return bytes;
}

TEST(NamedFile, PathsAreUsedAsTheyStand)
{
    char path[vn::kNamedFileSize];
    int32_t madeCopy = 1;
    for (const char* name : {"/tmp/a.pdf", "dir\\a.pdf", "c:a.pdf"}) {
        vn::test::MemoryFile file{name, "contents"};
        vn::IoContext record = vn::test::memoryCaller(&file);
        vn::bindThreadContext(&record);
        EXPECT_EQ(vn::prepareNamedFile(name, -1, path, &madeCopy), 2) << name;
        EXPECT_STREQ(path, name);
        EXPECT_EQ(madeCopy, 0);
    }
    detachThisThread();
}

// Both ways to a copy: a bare name, and a name copied on request.
TEST(NamedFile, ACopyLivesAloneInAPrivateFolderThatGoesWithIt)
{
    SharedTemporaryFolder shared;
    const std::string bytes = patternedBytes(70000);
    vn::test::MemoryFile file{"memory-only", bytes};
    vn::IoContext record = vn::test::memoryCaller(&file);
    vn::bindThreadContext(&record);
    for (bool onRequest : {false, true}) {
        char path[vn::kNamedFileSize];
        int32_t madeCopy = 0;
        ASSERT_EQ(onRequest ? vn::copyNamedFile("memory-only", path, &madeCopy)
                            : vn::prepareNamedFile("memory-only", -1, path, &madeCopy),
                  1);
        EXPECT_EQ(madeCopy, 1);
        const std::string folder = folderOf(path);
        EXPECT_EQ(folderOf(folder), shared.path()) << path;
        EXPECT_EQ(leafOf(folder).rfind("tmp", 0), 0u) << path;
        EXPECT_EQ(leafOf(path).rfind("tmp", 0), 0u) << path;
        struct stat st;
        ASSERT_EQ(lstat(folder.c_str(), &st), 0);
        EXPECT_TRUE(S_ISDIR(st.st_mode));
        EXPECT_EQ(st.st_mode & 07777, 0700u) << "only the owner can change the copy's folder";
        EXPECT_EQ(st.st_uid, geteuid());
        EXPECT_EQ(folderEntries(folder), std::vector<std::string>{leafOf(path)});
        ASSERT_EQ(lstat(path, &st), 0);
        EXPECT_TRUE(S_ISREG(st.st_mode));
        EXPECT_EQ(st.st_mode & 07777, 0600u);
        EXPECT_EQ(st.st_uid, geteuid());
        EXPECT_EQ(vn::test::readFile(path), bytes);
        vn::releaseNamedFile(path, madeCopy);
        EXPECT_EQ(folderEntries(shared.path()), std::vector<std::string>{}) << "the copy and its folder are gone";
    }
    detachThisThread();
}

// The process's file size limit for the life of a scope, with the signal
// that going past it raises ignored, so that writes past it fail instead.
class ScopedFileSizeLimit {
public:
    explicit ScopedFileSizeLimit(rlim_t bytes)
    {
        getrlimit(RLIMIT_FSIZE, &saved_);
        savedSignal_ = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit = saved_;
        limit.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~ScopedFileSizeLimit()
    {
        setrlimit(RLIMIT_FSIZE, &saved_);
        std::signal(SIGXFSZ, savedSignal_);
    }
    ScopedFileSizeLimit(const ScopedFileSizeLimit&) = delete;
    ScopedFileSizeLimit& operator=(const ScopedFileSizeLimit&) = delete;

private:
    rlimit saved_{};
    void (*savedSignal_)(int) = nullptr;
};

TEST(NamedFile, NoOutcomeLeavesAnythingInTheTemporaryFolder)
{
    enum Trouble { kNone, kReadFailsLate, kWriteFails, kNameTooLong, kNoTemporaryFolder, kNotThere };
    struct Case {
        const char* what;
        Trouble trouble;
        int32_t result;
    };
    const Case cases[] = {
        {"a copy that was used", kNone, 1},
        {"a read that fails past 100,000 bytes", kReadFailsLate, vn::kErrorReadFailed},
        {"a write past the file size limit", kWriteFails, vn::kErrorTempCopy},
        {"a temporary folder too deep for the copy's name", kNameTooLong, vn::kErrorTempCopy},
        {"a temporary folder that does not exist", kNoTemporaryFolder, vn::kErrorTempCopy},
        {"a name that cannot be opened", kNotThere, vn::kErrorOpenFailed},
    };
    for (const Case& c : cases) {
        SharedTemporaryFolder shared;
        vn::test::ScopedEnvironment tmpdir("TMPDIR", shared.path().c_str());
        std::string folder = shared.path();
        if (c.trouble == kNameTooLong) {
            // Room for the copy's folder, not for the file in it.
            const size_t length = 240;
            while (folder.size() + 1 < length)
                folder += "/" + std::string(std::min<size_t>(length - folder.size() - 1, 40), 't');
            ASSERT_EQ(vn::test::runCommand("mkdir -p " + vn::test::shellQuoted(folder)), 0);
            ASSERT_LT(folder.size() + std::strlen("/tmpXXXXXX"), size_t(vn::sys::kMaxPath));
            tmpdir.set(folder.c_str());
        } else if (c.trouble == kNoTemporaryFolder) {
            tmpdir.set((shared.path() + "/absent").c_str());
        }
        vn::test::MemoryFile file{"memory-only", patternedBytes(300000)};
        vn::IoContext record = vn::test::memoryCaller(&file);
        if (c.trouble == kReadFailsLate)
            record.read = readFailingLate;
        vn::bindThreadContext(&record);
        char path[vn::kNamedFileSize];
        int32_t madeCopy = 1;
        int32_t result;
        {
            std::optional<ScopedFileSizeLimit> limit;
            if (c.trouble == kWriteFails)
                limit.emplace(4096);
            result = vn::prepareNamedFile(c.trouble == kNotThere ? "not-there" : "memory-only", -1, path, &madeCopy);
        }
        EXPECT_EQ(result, c.result) << c.what;
        if (result == 1) {
            EXPECT_EQ(vn::test::readFile(path), file.bytes) << c.what;
            vn::releaseNamedFile(path, madeCopy);
        } else {
            EXPECT_EQ(madeCopy, 0) << c.what;
            EXPECT_STREQ(path, "") << c.what;
        }
        std::vector<std::string> left = folderEntries(folder);
        EXPECT_EQ(left, std::vector<std::string>{}) << c.what;
        if (folder != shared.path()) {
            EXPECT_EQ(folderEntries(shared.path()).size(), 1u) << c.what << ": only the deep folder itself";
        }
        detachThisThread();
    }
}

// What another user tried on a temporary copy, each bit one attempt that
// worked.
enum Attempt : int {
    kSwappedOwnerOnlyFile = 1,    // renamed their file over a 0600 file made straight in the shared folder
    kRenamedOverCopy = 2,         // renamed their file over the copy
    kChangedCopy = 4,             // opened the copy for writing, or removed it
    kAddedToFolder = 8,           // made a name in the copy's folder
    kListedFolder = 16,           // learnt the names in the copy's folder
    kMovedFolder = 32,            // moved the copy's folder away and made one of their own in its place
    kFoundCopyAfterMove = 64,     // after that, reached the copy in the moved folder
    kChildFailed = 128,           // could not become the other user
};

// Run as user and group 65534 in a child process: the attempts of another
// user of the shared folder on the copy at path, and, for comparison, on
// control, a file made the way copies used to be.
int attemptsOfAnotherUser(const std::string& shared, const std::string& path, const std::string& control)
{
    if (setgroups(0, nullptr) != 0 || setgid(65534) != 0 || setuid(65534) != 0)
        return kChildFailed;
    int worked = 0;
    const std::string theirs = shared + "/theirs.pdf";
    vn::test::TempDir::writeTo(theirs, "%PDF-1.4 their page");
    if (rename(theirs.c_str(), control.c_str()) == 0)
        worked |= kSwappedOwnerOnlyFile;
    vn::test::TempDir::writeTo(theirs, "%PDF-1.4 their page");
    if (rename(theirs.c_str(), path.c_str()) == 0)
        worked |= kRenamedOverCopy;
    int descriptor = open(path.c_str(), O_WRONLY);
    if (descriptor >= 0) {
        close(descriptor);
        worked |= kChangedCopy;
    }
    if (unlink(path.c_str()) == 0)
        worked |= kChangedCopy;
    const std::string folder = folderOf(path);
    descriptor = open((folder + "/added").c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
    if (descriptor >= 0) {
        close(descriptor);
        worked |= kAddedToFolder;
    }
    if (DIR* dir = opendir(folder.c_str())) {
        closedir(dir);
        worked |= kListedFolder;
    }
    // The shared folder lets them move the copy's folder away and put one of
    // their own in its place; what it would have to hold, they cannot learn.
    const std::string moved = shared + "/moved";
    if (rename(folder.c_str(), moved.c_str()) == 0 && mkdir(folder.c_str(), 0777) == 0) {
        worked |= kMovedFolder;
        if (DIR* dir = opendir(moved.c_str())) {
            closedir(dir);
            worked |= kListedFolder;
        }
        if (access((moved + "/" + leafOf(path)).c_str(), F_OK) == 0 || errno != EACCES)
            worked |= kFoundCopyAfterMove;
    }
    unlink(theirs.c_str());
    return worked;
}

TEST(NamedFile, AnotherUserCannotPutTheirFileInTheCopysPlace)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "acting as another user needs root";
    SharedTemporaryFolder shared;
    const std::string bytes = patternedBytes(70000);
    vn::test::MemoryFile file{"memory-only", bytes};
    vn::IoContext record = vn::test::memoryCaller(&file);
    vn::bindThreadContext(&record);
    char path[vn::kNamedFileSize];
    int32_t madeCopy = 0;
    ASSERT_EQ(vn::prepareNamedFile("memory-only", -1, path, &madeCopy), 1);
    char control[vn::sys::kMaxPath];
    ASSERT_NE(vn::sys::tempFileName((shared.path() + "/").c_str(), "tmp", 0, control), 0u);

    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0)
        _exit(attemptsOfAnotherUser(shared.path(), path, control));
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    const int worked = WEXITSTATUS(status);
    ASSERT_EQ(worked & kChildFailed, 0);
    EXPECT_NE(worked & kSwappedOwnerOnlyFile, 0) << "the shared folder lets another user swap a plain file";
    EXPECT_EQ(vn::test::readFile(control), "%PDF-1.4 their page");
    EXPECT_EQ(worked & kRenamedOverCopy, 0);
    EXPECT_EQ(worked & kChangedCopy, 0);
    EXPECT_EQ(worked & kAddedToFolder, 0);
    EXPECT_EQ(worked & kListedFolder, 0);
    ASSERT_NE(worked & kMovedFolder, 0) << "the shared folder lets another user move a folder of ours";
    EXPECT_EQ(worked & kFoundCopyAfterMove, 0);
    // Their own folder under the old name holds nothing under the copy's
    // name: a reader of the name fails instead of reading their page.
    EXPECT_FALSE(vn::test::fileExists(path));
    const std::string folder = folderOf(path);
    const std::string moved = shared.path() + "/moved";
    EXPECT_EQ(vn::test::readFile(moved + "/" + leafOf(path)), bytes) << "the copy itself is untouched";

    rmdir(folder.c_str());
    ASSERT_EQ(rename(moved.c_str(), folder.c_str()), 0);
    unlink(control);
    vn::releaseNamedFile(path, madeCopy);
    EXPECT_EQ(folderEntries(shared.path()), std::vector<std::string>{});
    detachThisThread();
}

}  // namespace
