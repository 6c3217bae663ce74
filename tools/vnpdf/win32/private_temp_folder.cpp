// The tool's own temporary folder on Windows: TMP and TEMP, which the
// system's temporary path comes from, name a new folder inside the one the
// tool was given; it goes with everything in it when the tool ends, also by
// Ctrl+C, Ctrl+Break or the console closing.
#include "private_temp_folder.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <windows.h>
#include <bcrypt.h>

namespace vntool {

namespace {

// Folders inside the folder are followed this deep; the filter and the
// interpreter make none.
constexpr int kMaxDepth = 8;

char folderPath[MAX_PATH];
volatile LONG folderMade = 0;

void emptyFolder(const char* folder, int depth)
{
    char pattern[MAX_PATH];
    if (std::snprintf(pattern, sizeof pattern, "%s\\*", folder) >= int(sizeof pattern))
        return;
    WIN32_FIND_DATAA entry;
    HANDLE search = FindFirstFileA(pattern, &entry);
    if (search == INVALID_HANDLE_VALUE)
        return;
    do {
        const char* name = entry.cFileName;
        if (name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0')))
            continue;
        char path[MAX_PATH];
        if (std::snprintf(path, sizeof path, "%s\\%s", folder, name) >= int(sizeof path))
            continue;
        if (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
            if (depth < kMaxDepth && !(entry.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT))
                emptyFolder(path, depth + 1);
            RemoveDirectoryA(path);
        } else {
            if (entry.dwFileAttributes & FILE_ATTRIBUTE_READONLY)
                SetFileAttributesA(path, FILE_ATTRIBUTE_NORMAL);
            DeleteFileA(path);
        }
    } while (FindNextFileA(search, &entry));
    FindClose(search);
}

void removeFolder()
{
    // Once only, whichever of the exit and the console handler comes first.
    if (InterlockedExchange(&folderMade, 0) == 0)
        return;
    emptyFolder(folderPath, 0);
    RemoveDirectoryA(folderPath);
}

void removeAtExit() { removeFolder(); }

// The console's events run on a thread of their own; the folder goes, and
// the default handler then ends the process.
BOOL WINAPI onConsoleEvent(DWORD)
{
    removeFolder();
    return FALSE;
}

}  // namespace

bool usePrivateTempFolder()
{
    char outer[MAX_PATH];
    DWORD length = GetTempPathA(sizeof outer, outer);
    if (length == 0 || length >= sizeof outer)
        return false;
    for (int attempt = 0; attempt < 16; ++attempt) {
        uint8_t bytes[6];
        if (!BCRYPT_SUCCESS(BCryptGenRandom(nullptr, bytes, sizeof bytes, BCRYPT_USE_SYSTEM_PREFERRED_RNG)))
            return false;
        int written = std::snprintf(folderPath, sizeof folderPath, "%svnpdf-%02x%02x%02x%02x%02x%02x", outer,
                                    bytes[0], bytes[1], bytes[2], bytes[3], bytes[4], bytes[5]);
        if (written < 0 || size_t(written) >= sizeof folderPath)
            return false;
        // A folder of that name made by somebody else is never used.
        if (CreateDirectoryA(folderPath, nullptr))
            break;
        if (GetLastError() != ERROR_ALREADY_EXISTS || attempt == 15)
            return false;
    }
    InterlockedExchange(&folderMade, 1);
    std::atexit(removeAtExit);
    SetConsoleCtrlHandler(onConsoleEvent, TRUE);
    // The system's temporary path comes from TMP, then TEMP; the runtime's
    // copy of the environment follows too.
    bool set = SetEnvironmentVariableA("TMP", folderPath) && SetEnvironmentVariableA("TEMP", folderPath) &&
               _putenv_s("TMP", folderPath) == 0 && _putenv_s("TEMP", folderPath) == 0;
    return set;
}

}  // namespace vntool
