// A file name with a drive letter, backslashes, spaces and parentheses
// through the four jobs of the DLL: described as its plain name is, saved
// new, updated twice, and rendered through the fake interpreter, which is
// handed the name with its parentheses escaped.
#include "fakes/fake_interpreter.h"
#include "support/filter_library.h"
#include "vnpdf/codecs.h"
#include "windows/dll_jobs.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <windows.h>

namespace vn::test {
namespace {

const std::string kData = VN_TEST_DATA_DIR;

std::string windowsName(const std::string& posix)
{
    std::string name = "Z:" + posix;
    for (char& c : name)
        if (c == '/')
            c = '\\';
    return name;
}

// A folder "a folder (N)" of the temporary folder, removed with its files.
class OddFolder {
public:
    OddFolder()
    {
        char temporary[MAX_PATH];
        if (GetTempPathA(sizeof temporary, temporary) == 0)
            return;
        for (int n = 1; n < 100 && path_.empty(); ++n) {
            std::string candidate = std::string(temporary) + "a folder (" + std::to_string(n) + ")";
            if (CreateDirectoryA(candidate.c_str(), nullptr))
                path_ = candidate;
        }
    }
    ~OddFolder()
    {
        for (const std::string& file : files_)
            DeleteFileA(file.c_str());
        if (!path_.empty())
            RemoveDirectoryA(path_.c_str());
    }
    OddFolder(const OddFolder&) = delete;
    OddFolder& operator=(const OddFolder&) = delete;

    const std::string& path() const { return path_; }
    std::string file(const std::string& name)
    {
        files_.push_back(path_ + "\\" + name);
        return files_.back();
    }

private:
    std::string path_;
    std::vector<std::string> files_;
};

TEST(OddNames, DriveLetterBackslashesSpacesAndParenthesesThroughEveryJob)
{
    HMODULE fake = LoadLibraryA((std::string(VN_FAKE_INTERPRETER_DIR) + "/full/VNPSI32.DLL").c_str());
    ASSERT_NE(fake, nullptr);
    HMODULE module = LoadLibraryA("vnpdf.dll");
    ASSERT_NE(module, nullptr);
    DllEntries dll = dllEntries(module);
    ASSERT_NE(dll.info, nullptr);
    OddFolder folder;
    ASSERT_FALSE(folder.path().empty());
    ASSERT_EQ(folder.path()[1], ':') << folder.path();

    // Described: a PDF and a PostScript file as under their plain names.
    for (const char* file : {"/pdf/ghostscript-two-pages.pdf", "/dsc/groff-landscape-a4.ps"}) {
        std::string copy = folder.file(std::string("copy (") + (file + 5) + ") of it");
        ASSERT_TRUE(CopyFileA(windowsName(kData + file).c_str(), copy.c_str(), FALSE)) << copy;
        EXPECT_EQ(describePage(dll, copy, 2, 100), describePage(dll, kData + file, 2, 100)) << copy;
    }

    // Saved new, then updated: a page after the last, and one in place of
    // page 1.
    std::string saved = folder.file("saved page (1).pdf");
    BitmapHolder first(patternPicture(200, 100, 1, 1));
    BitmapHolder second(patternPicture(160, 120, 8, 2));
    BitmapHolder third(patternPicture(90, 90, 24, 3));
    ASSERT_EQ(savePage(dll, saved, first.get(), kSaveFormatFaxG4, 0), 1);
    EXPECT_EQ(describePage(dll, saved, 1, 72), (std::vector<int32_t>{1, 146, 200, 100, 1, 1, 1}));
    ASSERT_EQ(savePage(dll, saved, second.get(), kSaveFormatRaw, -1), 1);
    ASSERT_EQ(savePage(dll, saved, third.get(), kSaveFormatJpeg444, 1), 1);
    EXPECT_EQ(describePage(dll, saved, 1, 72), (std::vector<int32_t>{1, 146, 90, 90, 24, 2, 1}));
    EXPECT_EQ(describePage(dll, saved, 2, 72), (std::vector<int32_t>{1, 146, 160, 120, 8, 2, 2}));

    // Rendered: the interpreter runs the file by its name, the parentheses
    // escaped in the command's string.
    std::string postScript = folder.file("page (1).ps");
    ASSERT_TRUE(CopyFileA(windowsName(kData + "/dsc/groff-landscape-a4.ps").c_str(), postScript.c_str(), FALSE));
    vnk::Bitmap* page = nullptr;
    EXPECT_EQ(renderPage(dll, fake, postScript, &page), 1);
    BitmapHolder rendered(page);
    ASSERT_NE(rendered.get(), nullptr);
    auto script = reinterpret_cast<FakeScriptFunction>(reinterpret_cast<void*>(GetProcAddress(fake, "fakeInterpreterScript")));
    ASSERT_NE(script, nullptr);
    std::string commands;
    for (int32_t i = 0; i < script()->runCalls && i < kFakeMaxRuns; ++i)
        commands += script()->runTexts[i];
    EXPECT_NE(commands.find("a folder \\(1\\)/page \\(1\\).ps"), std::string::npos) << commands;

    FreeLibrary(module);
    FreeLibrary(fake);
}

}  // namespace
}  // namespace vn::test
