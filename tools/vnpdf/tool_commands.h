// The subcommands of the vnpdf tool. Each answers the process exit status.
#pragma once

#include "vnkernel_host.h"
#include "vnpdf/pdf_facts.h"

#include <string>

namespace vntool {

// The exit statuses, the same in every command: a usage error is a bad
// option or value or a combination of them that would do other than asked
// (encryption options without a password, an output that is the input), an
// input or output that is no regular file, or a password file that gives no
// password or too long a one; a failure is work that did not succeed (the
// filter library, an image file, a filter call, or a refusal the tool makes
// for the filter).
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
// The longest password a command takes, and why, for the message that
// refuses a longer one.
struct PasswordLimit {
    size_t bytes;
    const char* reason;
};
// save: the writer's RC4 encryption uses no more than 32 bytes of a password,
// so a longer one would protect less than it seems to.
constexpr PasswordLimit kSavePasswordLimit = {32, "the most the RC4 encryption of a saved file uses"};
// info, render, delete: what the password field of a request carries.
constexpr PasswordLimit kOpenPasswordLimit = {sizeof InfoRequest::password - 1,
                                              "the most a request carries to the filter"};

// Reads the first line (up to the first CR or LF) of the file, or of
// standard input for "-", into password, which holds size bytes with the
// NUL (size above limit.bytes). A FIFO is opened without waiting for a
// writer: with none there it holds nothing and is refused; with one, the
// line is awaited as from standard input. False after printing why (a usage
// error): the file cannot be opened or read, is a folder, holds nothing,
// or its first line holds a NUL byte or is longer than limit.bytes. An empty
// first line is the empty password.
bool readPasswordFile(const char* source, const PasswordLimit& limit, char* password, size_t size);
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
// The filter's fltPdfFacts for the file (by the name the filter opens) with
// the user password (empty: none): its answer, facts filled as it fills
// them; 0 when the filter has no such export.
int32_t askPdfFacts(const vnk::FilterLibrary& library, const char* fileName,
                    const char (&password)[sizeof PdfFactsRequest::password], PdfFactsRequest* facts);
// "the file is encrypted: ... --password-file" when the filter's PDF reader
// finds the file encrypted and it does not open without a password, else
// "": the cause of a refusal to open a file without a password.
std::string encryptedFileCause(const vnk::FilterLibrary& library, const char* fileName);

// Prints "vnpdf: WHAT failed: CODE (MEANING)" to standard error, with
// ": CAUSE" after it when a cause is given.
void reportFailure(const char* what, int32_t code, const std::string& cause = "");

}  // namespace vntool
