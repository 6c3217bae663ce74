// The first line of a password file on Windows, through the Windows file
// API: a folder opens only with backup semantics and is then not read; a
// named pipe is read as it comes, and its writer closing it ends it.
#include "password_source.h"
#include "win32/error_text.h"

#include <cstring>

#include <windows.h>

namespace vntool {

namespace {

// One read of the file into the room there is: how many bytes, 0 at the
// end or after a failure.
size_t readSome(HANDLE file, char* into, size_t room, FirstLine* read)
{
    DWORD got = 0;
    if (!ReadFile(file, into, DWORD(room), &got, nullptr)) {
        DWORD error = GetLastError();
        // The writer of a pipe has closed it: its end.
        if (error != ERROR_BROKEN_PIPE && error != ERROR_HANDLE_EOF)
            read->readError = errorText(error);
        return 0;
    }
    return size_t(got);
}

// Reads the file until the first line ends, the file ends or more than want
// bytes are there.
void readLine(HANDLE file, char* line, size_t want, FirstLine* read)
{
    readLineWith(line, want, read, [&](char* into, size_t room) { return readSome(file, into, room, read); });
}

}  // namespace

void readFirstLineOf(const char* source, char* line, size_t want, FirstLine* read)
{
    if (!std::strcmp(source, "-")) {
        HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
        if (input == nullptr || input == INVALID_HANDLE_VALUE) {
            read->openError = errorText(input == nullptr ? ERROR_INVALID_HANDLE : GetLastError());
            return;
        }
        read->fifo = GetFileType(input) == FILE_TYPE_PIPE;
        readLine(input, line, want, read);
        return;
    }
    HANDLE file = CreateFileA(source, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        read->openError = errorText(GetLastError());
        return;
    }
    BY_HANDLE_FILE_INFORMATION facts;
    read->folder = GetFileInformationByHandle(file, &facts) && (facts.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY);
    read->fifo = GetFileType(file) == FILE_TYPE_PIPE;
    if (!read->folder)
        readLine(file, line, want, read);
    CloseHandle(file);
}

}  // namespace vntool
