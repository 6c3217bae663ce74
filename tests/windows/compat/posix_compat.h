// The few POSIX calls the test programs' helpers use, in terms of the
// Windows runtime: included first into every test source of the Windows
// build, so the helpers stay as they are.
#pragma once

#ifdef __cplusplus
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#else
#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#endif
#include <direct.h>
#include <io.h>
#include <process.h>
#include <sys/stat.h>
#include <sys/types.h>

#include <windows.h>
#include <bcrypt.h>

static inline int setenv(const char* name, const char* value, int overwrite)
{
    if (!overwrite && getenv(name))
        return 0;
    SetEnvironmentVariableA(name, value);
    return _putenv_s(name, value) == 0 ? 0 : -1;
}

static inline int unsetenv(const char* name)
{
    SetEnvironmentVariableA(name, NULL);
    return _putenv_s(name, "") == 0 ? 0 : -1;
}

// A new folder from a template ending in XXXXXX; the template then holds
// its name.
static inline char* mkdtemp(char* pattern)
{
    size_t length = strlen(pattern);
    if (length < 6 || strcmp(pattern + length - 6, "XXXXXX") != 0)
        return NULL;
    static const char digits[] = "0123456789abcdefghijklmnopqrstuvwxyz";
    for (int attempt = 0; attempt < 64; ++attempt) {
        unsigned char bytes[6];
        if (!BCRYPT_SUCCESS(BCryptGenRandom(NULL, bytes, sizeof bytes, BCRYPT_USE_SYSTEM_PREFERRED_RNG)))
            return NULL;
        for (int i = 0; i < 6; ++i)
            pattern[length - 6 + i] = digits[bytes[i] % 36];
        if (CreateDirectoryA(pattern, NULL))
            return pattern;
        if (GetLastError() != ERROR_ALREADY_EXISTS)
            return NULL;
    }
    return NULL;
}

// No symbolic links here.
#define lstat stat
#ifndef S_ISLNK
#define S_ISLNK(mode) 0
#endif
#define popen _popen
#define pclose _pclose
#define mkdir(path, mode) _mkdir(path)
static inline int getuid(void) { return 0; }
static inline int geteuid(void) { return 0; }
#include <malloc.h>
#define malloc_usable_size _msize
