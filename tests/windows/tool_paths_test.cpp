// vnpdf.exe started as Windows starts a program, on files whose paths have
// a drive letter, backslashes, spaces and parentheses: save (new, over an
// existing file, encrypted, appended), info, delete and render with the
// fake interpreter, and the password files it refuses with exit 2.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include <windows.h>

namespace {

// A POSIX path of this build as wine's Z: drive shows it.
std::string windowsPath(const std::string& posix)
{
    // A leading slash becomes the backslash after the drive, so "/a/b.pdf" turns into
    // "Z:\a\b.pdf". The argument has to be an absolute path; parts such as "/../.." are kept and
    // left for Windows to resolve.
    std::string path = "Z:" + posix;
    for (char& c : path)
        if (c == '/')
            c = '\\';
    return path;
}

const std::string kTool = windowsPath(std::string(VN_BUILD_DIR) + "/vnpdf.exe");
const std::string kInterpreterFolder = windowsPath(std::string(VN_FAKE_INTERPRETER_DIR) + "/faulting");
const std::string kSample = windowsPath(std::string(VN_TEST_DATA_DIR) + "/../../samples/sample.png");
const std::string kTwoPages = windowsPath(std::string(VN_TEST_DATA_DIR) + "/pdf/ghostscript-two-pages.pdf");

struct ToolRun {
    // This value stays when a pipe or the process cannot be made. It equals none of the exit codes
    // the tests expect (0, 1 and 2), so such a run fails the first check of its status.
    DWORD status = 0xFFFFFFFF;
    std::string output;  // standard output and standard error together
};

// Runs the tool with the arguments, each quoted, input on its standard
// input; a run that takes more than a minute is ended and fails.
ToolRun runTool(const std::vector<std::string>& arguments, const std::string& input = "")
{
    ToolRun run;
    // Quotes keep spaces and parentheses within one argument. Nothing is escaped, so an argument
    // must not hold a double quote or end in a backslash, which would take the closing quote with
    // it.
    std::string commandLine = "\"" + kTool + "\"";
    for (const std::string& argument : arguments)
        commandLine += " \"" + argument + "\"";
    // The TRUE makes all four pipe handles inheritable, which the child needs for the ends it uses
    // as its standard handles.
    SECURITY_ATTRIBUTES inherited = {sizeof inherited, nullptr, TRUE};
    HANDLE outRead, outWrite, inRead, inWrite;
    if (!CreatePipe(&outRead, &outWrite, &inherited, 0))
        return run;
    if (!CreatePipe(&inRead, &inWrite, &inherited, 0)) {
        CloseHandle(outRead);
        CloseHandle(outWrite);
        return run;
    }
    // The ends kept here must not reach the child. With its own copy of inWrite, the child would
    // hold its standard input open and never read to its end.
    SetHandleInformation(outRead, HANDLE_FLAG_INHERIT, 0);
    SetHandleInformation(inWrite, HANDLE_FLAG_INHERIT, 0);
    STARTUPINFOA startup = {};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = inRead;
    startup.hStdOutput = outWrite;
    startup.hStdError = outWrite;
    PROCESS_INFORMATION process = {};
    // CreateProcessA takes the command line as a non-const pointer, so it gets a copy of its own,
    // with the terminating zero added by hand.
    std::vector<char> line(commandLine.begin(), commandLine.end());
    line.push_back('\0');
    bool started = CreateProcessA(nullptr, line.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup, &process);
    // The child has its own copies of these two ends by now. If outWrite stayed open here, the
    // read loop below would never see the end of the output, even after the child had exited.
    CloseHandle(outWrite);
    CloseHandle(inRead);
    if (started) {
        DWORD written = 0;
        if (!input.empty())
            WriteFile(inWrite, input.data(), DWORD(input.size()), &written, nullptr);
        // Closing the write end is what gives the child an end of file on standard input, also
        // when there was no input to send.
        CloseHandle(inWrite);
        char buffer[4096];
        DWORD got = 0;
        // Output is drained before the wait for the exit, since a child blocked on a full pipe
        // could not end. ReadFile fails once the last write end is closed, and that ends the loop.
        while (ReadFile(outRead, buffer, sizeof buffer, &got, nullptr) && got > 0)
            run.output.append(buffer, got);
        if (WaitForSingleObject(process.hProcess, 60000) != WAIT_OBJECT_0)
            TerminateProcess(process.hProcess, 124);
        GetExitCodeProcess(process.hProcess, &run.status);
        CloseHandle(process.hProcess);
        CloseHandle(process.hThread);
    } else {
        CloseHandle(inWrite);
    }
    CloseHandle(outRead);
    return run;
}

// A new folder in the system's temporary folder with a space and
// parentheses in its name, removed with its files.
class OddFolder {
public:
    OddFolder()
    {
        char temporary[MAX_PATH];
        DWORD length = GetTempPathA(sizeof temporary, temporary);
        // GetTempPathA returns the size it needs when the buffer is too small, so a large result
        // means the buffer holds no path. On each failure path_ stays empty, which the tests check
        // before going on.
        if (length == 0 || length >= sizeof temporary)
            return;
        // The temporary path already ends in a backslash. The process id keeps programs running at
        // once apart, and CreateDirectoryA fails if the folder exists, so one left by another run
        // is not taken over.
        std::string folder = std::string(temporary) + "vnpdf tool (" + std::to_string(GetCurrentProcessId()) + ")";
        if (CreateDirectoryA(folder.c_str(), nullptr))
            path_ = folder;
    }
    ~OddFolder()
    {
        // RemoveDirectoryA removes only an empty folder, so the files go first. They are looked up
        // on disk rather than remembered, which also catches those the tool itself wrote.
        for (const std::string& name : names())
            DeleteFileA(file(name).c_str());
        RemoveDirectoryA(path_.c_str());
    }
    OddFolder(const OddFolder&) = delete;
    OddFolder& operator=(const OddFolder&) = delete;

    const std::string& path() const { return path_; }
    // Only builds the path; nothing is created.
    std::string file(const std::string& name) const { return path_ + "\\" + name; }
    std::string write(const std::string& name, const std::string& bytes) const
    {
        // CREATE_ALWAYS empties a file that exists under this name. The bytes are written as they
        // are, with zero bytes and line ends unchanged.
        HANDLE out = CreateFileA(file(name).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
        DWORD written = 0;
        if (out != INVALID_HANDLE_VALUE) {
            WriteFile(out, bytes.data(), DWORD(bytes.size()), &written, nullptr);
            CloseHandle(out);
        }
        return file(name);
    }
    // The names of the files in the folder.
    std::vector<std::string> names() const
    {
        std::vector<std::string> found;
        WIN32_FIND_DATAA entry;
        HANDLE search = FindFirstFileA((path_ + "\\*").c_str(), &entry);
        if (search == INVALID_HANDLE_VALUE)
            return found;
        // FindFirstFileA has already filled in the first entry, so it is handled before the next
        // one is asked for.
        do {
            // This also drops the "." and ".." entries.
            if (!(entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
                found.push_back(entry.cFileName);
        } while (FindNextFileA(search, &entry));
        FindClose(search);
        return found;
    }

private:
    std::string path_;
};

// The PATH the tool's filter finds the fake interpreter by, while in scope.
class InterpreterOnPath {
public:
    InterpreterOnPath()
    {
        // Windows limits an environment variable to 32767 characters, so this holds the longest
        // one with its terminator.
        char old[32768];
        DWORD length = GetEnvironmentVariableA("PATH", old, sizeof old);
        had_ = length > 0 && length < sizeof old;
        if (had_)
            old_ = old;
        // The folder goes in front so that it is searched before the rest of PATH. runTool passes
        // no environment of its own, so the child inherits this changed one.
        SetEnvironmentVariableA("PATH", (kInterpreterFolder + (had_ ? ";" + old_ : "")).c_str());
    }
    // A null value removes the variable, which restores the state in which none was read.
    ~InterpreterOnPath() { SetEnvironmentVariableA("PATH", had_ ? old_.c_str() : nullptr); }
    InterpreterOnPath(const InterpreterOnPath&) = delete;
    InterpreterOnPath& operator=(const InterpreterOnPath&) = delete;

private:
    bool had_ = false;
    std::string old_;
};

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

TEST(ToolOnWindowsPaths, SavesDescribesUpdatesDeletesAndRenders)
{
    OddFolder folder;
    ASSERT_FALSE(folder.path().empty());
    const std::string picture = folder.file("in put (1).png");
    const std::string pdf = folder.file("out (2).pdf");
    ASSERT_TRUE(CopyFileA(kSample.c_str(), picture.c_str(), FALSE)) << kSample;

    ToolRun run = runTool({"save", picture, pdf});
    ASSERT_EQ(run.status, 0u) << run.output;
    EXPECT_TRUE(contains(run.output, "wrote ")) << run.output;
    // Over the file that is there now, which is replaced once the new one is whole.
    run = runTool({"save", picture, pdf, "--coding", "lzw"});
    ASSERT_EQ(run.status, 0u) << run.output;
    run = runTool({"save", picture, pdf, "--append"});
    ASSERT_EQ(run.status, 0u) << run.output;
    EXPECT_TRUE(contains(run.output, "updated ")) << run.output;
    // The append put a second page after the one the overwriting save left; had that save added
    // instead of replaced, there would be three.
    run = runTool({"info", pdf, "--page", "2"});
    ASSERT_EQ(run.status, 0u) << run.output;
    EXPECT_TRUE(contains(run.output, "page:          2 of 2")) << run.output;
    EXPECT_TRUE(contains(run.output, "size:          600 x 400 pixels at 72 x 72 dpi")) << run.output;

    run = runTool({"delete", pdf, "--page", "1"});
    ASSERT_EQ(run.status, 0u) << run.output;
    run = runTool({"info", pdf});
    ASSERT_EQ(run.status, 0u) << run.output;
    EXPECT_TRUE(contains(run.output, "page:          1 of 1")) << run.output;

    // The picture by another spelling of its name is still the picture.
    run = runTool({"save", picture, folder.path() + "\\.\\in put (1).png"});
    // Exit 2 is the refusal; the render below does not depend on this picture.
    EXPECT_EQ(run.status, 2u) << run.output;
    EXPECT_TRUE(contains(run.output, "itself")) << run.output;

    const std::string twoPages = folder.file("two (pages).pdf");
    ASSERT_TRUE(CopyFileA(kTwoPages.c_str(), twoPages.c_str(), FALSE)) << kTwoPages;
    {
        // The block limits the changed PATH to this one run.
        InterpreterOnPath interpreter;
        run = runTool({"render", twoPages, "-o", folder.file("page (%d).png"), "--pages", "all"});
    }
    ASSERT_EQ(run.status, 0u) << run.output;
    for (const char* page : {"page (1).png", "page (2).png"}) {
        HANDLE png = CreateFileA(folder.file(page).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                 0, nullptr);
        ASSERT_NE(png, INVALID_HANDLE_VALUE) << page;
        // A PNG file starts with one non-text byte and then the letters "PNG", hence the
        // comparison from head + 1. The zeros make a short or failed read compare unequal.
        char head[4] = {};
        DWORD got = 0;
        ReadFile(png, head, sizeof head, &got, nullptr);
        CloseHandle(png);
        EXPECT_EQ(std::string(head + 1, 3), "PNG") << page;
    }

    // No temporary file of a save is left beside the outputs.
    for (const std::string& name : folder.names())
        EXPECT_NE(name.rfind(".vnpdf-", 0), 0u) << name;
}

TEST(ToolOnWindowsPaths, PasswordFilesAreReadOrRefusedAsOnLinux)
{
    OddFolder folder;
    ASSERT_FALSE(folder.path().empty());
    const std::string picture = folder.file("in put (1).png");
    const std::string pdf = folder.file("locked (rc4).pdf");
    ASSERT_TRUE(CopyFileA(kSample.c_str(), picture.c_str(), FALSE));
    // Only the first line counts, without its CR LF: the same file opened from standard input with
    // "secret\n" has to work too.
    const std::string password = folder.write("pass word (1).txt", "secret\r\nnot this line\n");
    ToolRun run = runTool({"save", picture, pdf, "--user-password-file", password, "--strong"});
    ASSERT_EQ(run.status, 0u) << run.output;

    run = runTool({"info", pdf});
    // Exit 1 is a file that could not be opened, apart from exit 2 for a password source that is
    // refused.
    EXPECT_EQ(run.status, 1u) << "an encrypted file does not open without its password: " << run.output;
    run = runTool({"info", pdf, "--password-file", password});
    EXPECT_EQ(run.status, 0u) << run.output;
    EXPECT_TRUE(contains(run.output, "page:          1 of 1")) << run.output;
    run = runTool({"info", pdf, "--password-file", "-"}, "secret\n");
    EXPECT_EQ(run.status, 0u) << "from standard input: " << run.output;

    enum class Source { kFolder, kMissing, kFile };
    struct Refusal {
        const char* name;
        Source source;
        std::string bytes;
        const char* words;
    };
    // For the folder the name is just a label in failure messages, and bytes matter only for
    // kFile. The explicit length 8 keeps the text after the zero byte, which a plain literal would
    // lose: "sec", the zero, "ret" and the line end.
    const Refusal refusals[] = {
        {"the folder", Source::kFolder, "", "is a folder"},
        {"missing.txt", Source::kMissing, "", "cannot open the password file"},
        {"empty (0).txt", Source::kFile, "", "is empty"},
        {"zero byte.txt", Source::kFile, std::string("sec\0ret\n", 8), "holds a NUL byte"},
        {"long line.txt", Source::kFile, std::string(200, 'p') + "\n", "is longer than 63 bytes"},
    };
    for (const Refusal& refusal : refusals) {
        // Only the kFile case creates anything; kMissing gets a path in the folder at which no
        // file was written.
        const std::string source = refusal.source == Source::kFolder    ? folder.path()
                                   : refusal.source == Source::kMissing ? folder.file(refusal.name)
                                                                        : folder.write(refusal.name, refusal.bytes);
        run = runTool({"info", pdf, "--password-file", source});
        EXPECT_EQ(run.status, 2u) << refusal.name << ": " << run.output;
        EXPECT_TRUE(contains(run.output, refusal.words)) << refusal.name << ": " << run.output;
    }
    // The save's own limit is 32 bytes, and a refused password writes nothing.
    const std::string saveTooLong = folder.write("save long.txt", std::string(33, 's'));
    run = runTool({"save", picture, folder.file("never.pdf"), "--user-password-file", saveTooLong});
    EXPECT_EQ(run.status, 2u) << run.output;
    EXPECT_TRUE(contains(run.output, "longer than 32 bytes")) << run.output;
    EXPECT_EQ(GetFileAttributesA(folder.file("never.pdf").c_str()), INVALID_FILE_ATTRIBUTES);
}

}  // namespace
