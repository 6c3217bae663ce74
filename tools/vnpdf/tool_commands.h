// The subcommands of the vnpdf tool. Each answers the process exit status.
#pragma once

#include "vnkernel_host.h"

#include <string>

namespace vntool {

// The exit statuses, the same in every command: a usage error is a bad
// option or value, an input that is no regular file, or a password file that
// cannot be read or holds too long a password; a failure is work that did not
// succeed (the filter library, an image file or a filter call).
constexpr int kExitSuccess = 0;
constexpr int kExitFailure = 1;
constexpr int kExitUsage = 2;

struct ToolOptions {
    std::string filterPath;
};

int runSave(const ToolOptions& options, int argc, char** argv);
int runInfo(const ToolOptions& options, int argc, char** argv);
int runRender(const ToolOptions& options, int argc, char** argv);
int runDelete(const ToolOptions& options, int argc, char** argv);
int runRepair(const ToolOptions& options, int argc, char** argv);

// Loads the filter library: true, or false after printing why.
bool loadFilter(const ToolOptions& options, vnk::FilterLibrary* library);
// Reads the first line of the file (standard input for "-") into password,
// which holds size bytes with the NUL. False after printing why (a usage
// error).
bool readPasswordFile(const char* source, char* password, size_t size);
// Overwrites a password field in a way the compiler keeps even when the
// field is freed or goes out of scope next.
void wipePassword(char* password, size_t size);
// A password the size of the requests' password fields, wiped when its
// scope ends, whichever way the command leaves.
struct PasswordBuffer {
    char text[sizeof InfoRequest::password] = {};
    PasswordBuffer() = default;
    PasswordBuffer(const PasswordBuffer&) = delete;
    PasswordBuffer& operator=(const PasswordBuffer&) = delete;
    ~PasswordBuffer() { wipePassword(text, sizeof text); }
};
// Prints "vnpdf: WHAT failed: CODE (MEANING)" to standard error, with
// ": CAUSE" after it when a cause is given.
void reportFailure(const char* what, int32_t code, const std::string& cause = "");

}  // namespace vntool
