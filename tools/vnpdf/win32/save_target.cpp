// Where save writes a new file on Windows: a temporary file beside the
// output, put in its place by ReplaceFile (which keeps the replaced file's
// attributes and security, as the POSIX form keeps mode and owner) or, for
// a new output, by MoveFileEx. A console event (Ctrl+C, Ctrl+Break, the
// console closing) removes the temporary file: the handler runs on a thread
// of its own while the save goes on, and the filter holds the file open
// without sharing its deletion, so the handler tries again until the filter
// has let go of it, for a while.
#include "save_target.h"

#include "tool_checks.h"
#include "win32/error_text.h"

#include "vnkernel_host.h"
#include "vnpdf/results.h"

#include <cstdint>
#include <cstdio>
#include <cstring>

#include <windows.h>
#include <bcrypt.h>

namespace vntool {

namespace {

constexpr char kTemporaryPrefix[] = ".vnpdf-";
// How long the console handler waits for the filter to close the file;
// the system ends a closing console's process after a few seconds anyway.
constexpr DWORD kRemovalWaitMilliseconds = 120000;
constexpr DWORD kRemovalRetryMilliseconds = 50;

char pendingTemporary[MAX_PATH];
volatile LONG temporaryPending = 0;

BOOL WINAPI removePendingTemporary(DWORD)
{
    if (InterlockedCompareExchange(&temporaryPending, 0, 0) == 0)
        return FALSE;
    for (DWORD waited = 0; waited < kRemovalWaitMilliseconds; waited += kRemovalRetryMilliseconds) {
        if (DeleteFileA(pendingTemporary) || GetLastError() != ERROR_SHARING_VIOLATION)
            break;
        Sleep(kRemovalRetryMilliseconds);
        // Renamed into place in the meantime: nothing to remove.
        if (InterlockedCompareExchange(&temporaryPending, 0, 0) == 0)
            break;
    }
    // The next handler (the temporary folder's), then the default one that
    // ends the process.
    return FALSE;
}

void watchConsole(const std::string& temporary)
{
    if (temporary.size() >= sizeof pendingTemporary)
        return;
    std::memcpy(pendingTemporary, temporary.c_str(), temporary.size() + 1);
    InterlockedExchange(&temporaryPending, 1);
    SetConsoleCtrlHandler(removePendingTemporary, TRUE);
}

void unwatchConsole()
{
    if (InterlockedExchange(&temporaryPending, 0) == 0)
        return;
    SetConsoleCtrlHandler(removePendingTemporary, FALSE);
}

void reportUnwritable(const char* output, const std::string& cause)
{
    std::fprintf(stderr, "vnpdf: writing %s failed: %d (%s): %s\n", printableName(output).c_str(),
                 vn::kErrorCreateFailed, vnkResultMessage(vn::kErrorCreateFailed), cause.c_str());
}

// The output's name up to and with its last separator or drive colon: the
// temporary file goes into the same folder, however it is named.
std::string folderPrefix(const std::string& path)
{
    size_t end = path.find_last_of("\\/:");
    return end == std::string::npos ? std::string() : path.substr(0, end + 1);
}

// A new file of a random name beside the output: its name, or "" with the
// error.
std::string createTemporary(const std::string& output, DWORD* error)
{
    const std::string prefix = folderPrefix(output) + kTemporaryPrefix;
    for (int attempt = 0; attempt < 16; ++attempt) {
        uint8_t bytes[6];
        if (!BCRYPT_SUCCESS(BCryptGenRandom(nullptr, bytes, sizeof bytes, BCRYPT_USE_SYSTEM_PREFERRED_RNG))) {
            *error = ERROR_GEN_FAILURE;
            return "";
        }
        char suffix[16];
        std::snprintf(suffix, sizeof suffix, "%02x%02x%02x%02x%02x%02x", bytes[0], bytes[1], bytes[2], bytes[3],
                      bytes[4], bytes[5]);
        const std::string name = prefix + suffix;
        // A new file only: never one somebody put there.
        HANDLE file = CreateFileA(name.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file != INVALID_HANDLE_VALUE) {
            CloseHandle(file);
            return name;
        }
        *error = GetLastError();
        if (*error != ERROR_FILE_EXISTS && *error != ERROR_ALREADY_EXISTS)
            return "";
    }
    return "";
}

// The written file's bytes on the disk before it takes the output's name.
bool flushToDisk(const std::string& name, DWORD* error)
{
    HANDLE file = CreateFileA(name.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        *error = GetLastError();
        return false;
    }
    bool flushed = FlushFileBuffers(file);
    *error = GetLastError();
    CloseHandle(file);
    return flushed;
}

}  // namespace

bool createNewFileTarget(const char* output, NewFileTarget* target)
{
    *target = NewFileTarget{};
    target->output = output;
    DWORD attributes = GetFileAttributesA(output);
    if (attributes != INVALID_FILE_ATTRIBUTES) {
        if (attributes & FILE_ATTRIBUTE_READONLY) {
            reportUnwritable(output, errorText(ERROR_ACCESS_DENIED));
            return false;
        }
        target->replacing = !(attributes & FILE_ATTRIBUTE_DIRECTORY);
    }
    DWORD error = 0;
    target->temporary = createTemporary(target->output, &error);
    if (target->temporary.empty()) {
        std::string cause = outputCause(output);
        reportUnwritable(output, cause.empty() ? errorText(error) : cause);
        return false;
    }
    watchConsole(target->temporary);
    return true;
}

bool commitNewFileTarget(NewFileTarget* target)
{
    DWORD error = 0;
    bool done = flushToDisk(target->temporary, &error);
    if (done) {
        done = target->replacing
                   ? ReplaceFileA(target->output.c_str(), target->temporary.c_str(), nullptr,
                                  REPLACEFILE_IGNORE_MERGE_ERRORS, nullptr, nullptr)
                   : MoveFileExA(target->temporary.c_str(), target->output.c_str(), MOVEFILE_WRITE_THROUGH);
        error = GetLastError();
        // The output went away meanwhile: the file takes its name.
        if (!done && target->replacing && error == ERROR_FILE_NOT_FOUND) {
            done = MoveFileExA(target->temporary.c_str(), target->output.c_str(), MOVEFILE_WRITE_THROUGH);
            error = GetLastError();
        }
    }
    if (!done) {
        std::fprintf(stderr, "vnpdf: cannot put the file written in place of %s: %s\n",
                     printableName(target->output.c_str()).c_str(), errorText(error).c_str());
        discardNewFileTarget(target);
        return false;
    }
    target->temporary.clear();
    unwatchConsole();
    return true;
}

void discardNewFileTarget(NewFileTarget* target)
{
    if (!target->temporary.empty())
        DeleteFileA(target->temporary.c_str());
    target->temporary.clear();
    unwatchConsole();
}

}  // namespace vntool
