// The filter DLL loaded and freed again and again in one process, as a host
// that loads a filter for a job and frees it after does: each load describes
// files on the loading thread and on a thread of its own, each free unloads
// the DLL for real, and the next load works as the first did.
#include "support/filter_library.h"
#include "vnpdf/codecs.h"
#include "windows/dll_jobs.h"
#include "vnpdf/filter.h"
#include "vnpdf/records.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include <windows.h>

namespace {

const std::string kData = VN_TEST_DATA_DIR;
const char kChildVariable[] = "VN_LIBRARY_CYCLES_CHILD";

// What one load does: descriptions of a PDF and a PostScript file, a saved
// file of two pages, and a render through the fake interpreter.
std::vector<std::vector<int32_t>> jobs(const vn::test::DllEntries& dll, HMODULE fake, const std::string& folder, int cycle)
{
    std::vector<std::vector<int32_t>> answers;
    for (const char* file : {"/pdf/ghostscript-two-pages.pdf", "/dsc/groff-landscape-a4.ps"})
        answers.push_back(vn::test::describePage(dll, kData + file, 2, 100));
    std::string saved = folder + "\\cycle-" + std::to_string(cycle) + ".pdf";
    vnk::Bitmap* picture = vn::test::patternPicture(120, 90, 1, uint32_t(cycle));
    answers.push_back({vn::test::savePage(dll, saved, picture, kSaveFormatFaxG4, 0),
                       vn::test::savePage(dll, saved, picture, kSaveFormatRaw, -1)});
    vnk::freeBitmap(picture);
    answers.push_back(vn::test::describePage(dll, saved, 2, 72));
    DeleteFileA(saved.c_str());
    answers.push_back({vn::test::renderPage(dll, fake, kData + "/dsc/groff-landscape-a4.ps", nullptr)});
    return answers;
}

// The lowest thread-local index free in the process: each index a DLL takes
// and does not give back moves it on.
DWORD lowestFreeIndex()
{
    DWORD index = TlsAlloc();
    if (index != TLS_OUT_OF_INDEXES)
        TlsFree(index);
    return index;
}

// Five loads and frees; each answer equals the first load's, on the loading
// thread and on a thread that ends while the DLL is loaded. Each free gives
// back every thread-local index the load and its saves took (the DLLs'
// static threads runtime takes one at each load: a process ran out after
// about a thousand).
void loadAndFreeFiveTimes()
{
    const DWORD freeIndex = lowestFreeIndex();
    // Loads that only describe a page, first.
    for (int cycle = 0; cycle < 20; ++cycle) {
        HMODULE filter = LoadLibraryA("vnpdf.dll");
        ASSERT_NE(filter, nullptr);
        EXPECT_EQ(vn::test::describePage(vn::test::dllEntries(filter), kData + "/pdf/ghostscript-two-pages.pdf", 1, 72)[0], 1);
        ASSERT_TRUE(FreeLibrary(filter));
    }
    EXPECT_EQ(lowestFreeIndex(), freeIndex) << "thread-local indexes were kept";
    HMODULE fake = LoadLibraryA((std::string(VN_FAKE_INTERPRETER_DIR) + "/full/VNPSI32.DLL").c_str());
    ASSERT_NE(fake, nullptr);
    char folder[MAX_PATH];
    ASSERT_GT(GetTempPathA(sizeof folder, folder), 0u);
    std::vector<std::vector<int32_t>> first;
    for (int cycle = 0; cycle < 5; ++cycle) {
        SCOPED_TRACE("load " + std::to_string(cycle + 1));
        HMODULE filter = LoadLibraryA("vnpdf.dll");
        ASSERT_NE(filter, nullptr) << GetLastError();
        vn::test::DllEntries dll = vn::test::dllEntries(filter);
        ASSERT_NE(dll.info, nullptr);
        std::vector<std::vector<int32_t>> answers = jobs(dll, fake, folder, cycle);
        std::vector<std::vector<int32_t>> threadAnswers;
        std::thread([&] { threadAnswers = jobs(dll, fake, folder, cycle + 100); }).join();
        EXPECT_EQ(threadAnswers, answers);
        // A thread that used the filter and lives on past the free: its
        // records go with the process detach, and its end after that
        // finds nothing of the filter to run.
        HANDLE used = CreateEventA(nullptr, TRUE, FALSE, nullptr);
        HANDLE freed = CreateEventA(nullptr, TRUE, FALSE, nullptr);
        std::vector<std::vector<int32_t>> lingeringAnswers;
        std::thread lingering([&] {
            lingeringAnswers = jobs(dll, fake, folder, cycle + 200);
            SetEvent(used);
            WaitForSingleObject(freed, INFINITE);
        });
        WaitForSingleObject(used, INFINITE);
        EXPECT_EQ(lingeringAnswers, answers);
        if (cycle == 0)
            first = answers;
        EXPECT_EQ(answers, first);
        EXPECT_EQ(answers[0][0], 1);
        EXPECT_EQ(answers[0][5], 2) << "pages";
        EXPECT_EQ(answers[2], (std::vector<int32_t>{1, 1}));
        EXPECT_EQ(answers[3][5], 2) << "pages";
        EXPECT_EQ(answers[4][0], 1) << "render";
        EXPECT_TRUE(FreeLibrary(filter));
        SetEvent(freed);
        lingering.join();
        CloseHandle(used);
        CloseHandle(freed);
        EXPECT_EQ(GetModuleHandleA("vnpdf.dll"), nullptr) << "the last reference went with the free";
        EXPECT_EQ(lowestFreeIndex(), freeIndex) << "thread-local indexes were kept";
    }
    FreeLibrary(fake);
}

TEST(LibraryCycles, LoadsAndFreesFiveTimes)
{
    if (!GetModuleHandleA("vnpdf.dll")) {
        loadAndFreeFiveTimes();
        return;
    }
    // Another test of this program holds the DLL: the cycles run in a
    // program of their own, this one alone, which must end within a minute.
    ASSERT_EQ(GetEnvironmentVariableA(kChildVariable, nullptr, 0), 0u) << "the DLL is loaded in the child too";
    char program[MAX_PATH];
    ASSERT_GT(GetModuleFileNameA(nullptr, program, sizeof program), 0u);
    std::string command = std::string("\"") + program + "\" --gtest_filter=LibraryCycles.LoadsAndFreesFiveTimes";
    SetEnvironmentVariableA(kChildVariable, "1");
    STARTUPINFOA startup;
    std::memset(&startup, 0, sizeof startup);
    startup.cb = sizeof startup;
    PROCESS_INFORMATION child;
    BOOL started = CreateProcessA(nullptr, &command[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &child);
    SetEnvironmentVariableA(kChildVariable, nullptr);
    ASSERT_TRUE(started) << GetLastError();
    DWORD waited = WaitForSingleObject(child.hProcess, 60000);
    DWORD status = 1;
    if (waited != WAIT_OBJECT_0)
        TerminateProcess(child.hProcess, 99);
    else
        GetExitCodeProcess(child.hProcess, &status);
    CloseHandle(child.hThread);
    CloseHandle(child.hProcess);
    EXPECT_EQ(waited, WAIT_OBJECT_0) << "the loads and frees hang";
    EXPECT_EQ(status, 0u);
}

// JPEG and fax saves in one process, each of which loads and frees a codec
// library, keep no thread-local index (with one kept a save, a process
// ended after about a thousand JPEG saves).
TEST(LibraryCycles, ManySavesInOneProcess)
{
    HMODULE filter = LoadLibraryA("vnpdf.dll");
    ASSERT_NE(filter, nullptr);
    vn::test::DllEntries dll = vn::test::dllEntries(filter);
    ASSERT_NE(dll.save, nullptr);
    char folder[MAX_PATH];
    ASSERT_GT(GetTempPathA(sizeof folder, folder), 0u);
    const std::string path = std::string(folder) + "many-saves.pdf";
    vnk::Bitmap* colour = vn::test::patternPicture(24, 16, 24, 1);
    vnk::Bitmap* mono = vn::test::patternPicture(24, 16, 1, 2);
    const DWORD freeIndex = lowestFreeIndex();
    int failed = 0;
    for (int i = 0; i < 200 && failed < 5; ++i)
        failed += vn::test::savePage(dll, path, i % 2 ? colour : mono, i % 2 ? kSaveFormatJpeg420 : kSaveFormatFaxG4, 0) != 1;
    EXPECT_EQ(failed, 0);
    EXPECT_EQ(lowestFreeIndex(), freeIndex) << "the codec libraries' loads kept thread-local indexes";
    vnk::freeBitmap(colour);
    vnk::freeBitmap(mono);
    DeleteFileA(path.c_str());
    FreeLibrary(filter);
}

}  // namespace
