/*
 * Checks option values and file names, and finds words for failures. The number readers share one
 * strict parser, print their own message when they refuse a value, and pass the refused text
 * through printableName. The file functions look at the file system as it is at the moment of the
 * call: some before a file goes to the filter, others after a failure, to add a cause to a bare
 * result code. An empty cause means that nothing more is known.
 */
#include "tool_checks.h"

#include "vnpdf/records.h"
#include "vnpdf/results.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace vntool {

namespace {

// The longest path the filter opens by name.
constexpr size_t kMaxFilterPath = kFilterPathSize - 1;
constexpr int64_t kMaxFilterFileSize = 0x7FFFFFFF;

// Decimal digits after an optional sign, the whole text, saturated beyond
// the 32-bit range: true with the number, else false.
bool wholeNumber(const char* text, bool signAllowed, int64_t* value)
{
    // The caller's value is set only on success, so a refused text leaves it as it was.
    const char* p = text;
    bool negative = false;
    if (signAllowed && (*p == '-' || *p == '+'))
        negative = *p++ == '-';
    // Refuses an empty text and a sign with no digits after it.
    if (*p == '\0')
        return false;
    int64_t number = 0;
    for (; *p; ++p) {
        if (*p < '0' || *p > '9')
            return false;
        // Stops growing once past INT32_MAX, so the 64-bit number cannot overflow, while later
        // characters are still checked. "99999999999" stays at 9999999999 after ten digits, which
        // no 32-bit limit admits.
        if (number <= INT32_MAX)
            number = number * 10 + (*p - '0');
    }
    *value = negative ? -number : number;
    return true;
}

}  // namespace

bool readNumber(const char* option, const char* text, int32_t low, int32_t high, int32_t* value)
{
    int64_t number = 0;
    if (!wholeNumber(text, true, &number) || number < low || number > high) {
        std::fprintf(stderr, "vnpdf: %s takes a whole number from %d to %d, not %s\n", option, low, high,
                     printableName(text).c_str());
        return false;
    }
    *value = int32_t(number);
    return true;
}

bool readResolution(const char* option, const char* text, int32_t* x, int32_t* y)
{
    // "300,600" gives x 300 and y 600, and "300" gives both 300. "300," is refused because its
    // second part is empty. x may already be set when y is refused.
    const char* comma = std::strchr(text, ',');
    std::string first = comma ? std::string(text, size_t(comma - text)) : std::string(text);
    return readNumber(option, first.c_str(), kMinResolution, kMaxResolution, x) &&
           readNumber(option, comma ? comma + 1 : text, kMinResolution, kMaxResolution, y);
}

bool readDepth(const char* option, const char* text, const int32_t* allowed, size_t count, int32_t* value)
{
    // Signs are not allowed, so "+8" is refused even where 8 is allowed. A saturated number lies
    // beyond the 32-bit range and matches no entry.
    int64_t number = -1;
    if (wholeNumber(text, false, &number))
        for (size_t i = 0; i < count; ++i)
            if (allowed[i] == number) {
                *value = allowed[i];
                return true;
            }
    std::fprintf(stderr, "vnpdf: %s takes %s, not %s\n", option, depthList(allowed, count).c_str(),
                 printableName(text).c_str());
    return false;
}

std::string depthList(const int32_t* values, size_t count)
{
    std::string list;
    // The first value is tested for first, so a single one gets no separator: {8} gives "8", {1,
    // 8, 24} gives "1, 8 or 24".
    for (size_t i = 0; i < count; ++i)
        list += (i == 0 ? "" : i + 1 == count ? " or " : ", ") + std::to_string(values[i]);
    return list;
}

std::string printableName(const char* name)
{
    std::string out;
    // Read as unsigned, so that bytes from 0x80 up compare as large values and print as two
    // digits: the bytes C3 A9 become \xC3\xA9.
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(name); *p; ++p) {
        switch (*p) {
        case '\\': out += "\\\\"; break;
        case '\n': out += "\\n"; break;
        case '\t': out += "\\t"; break;
        case '\r': out += "\\r"; break;
        default:
            if (*p < 0x20 || *p > 0x7E) {
                char escaped[8];
                std::snprintf(escaped, sizeof escaped, "\\x%02X", *p);
                out += escaped;
            } else {
                out += char(*p);
            }
        }
    }
    return out;
}

int checkInputFile(const char* name)
{
    struct stat st;
    // stat follows symbolic links, so a link to a regular file passes. A name it cannot reach also
    // passes, and st is not looked at then.
    if (stat(name, &st) != 0 || S_ISREG(st.st_mode))
        return 0;
    std::fprintf(stderr, "vnpdf: %s is not a regular file\n", printableName(name).c_str());
    return 2;
}

std::string filterFileName(const char* name)
{
    struct stat st;
    // A name with a slash, backslash or colon is not a bare name and goes back unchanged, as does
    // one that is missing or no regular file.
    if (std::strpbrk(name, "\\/:") || stat(name, &st) != 0 || !S_ISREG(st.st_mode))
        return name;
    char folder[4096];
    if (!getcwd(folder, sizeof folder))
        return name;
    // folder[1] is NUL only for the root, which already ends in a slash: "/" and "a.pdf" give
    // "/a.pdf", "/home" gives "/home/a.pdf".
    std::string path = std::string(folder) + (folder[1] ? "/" : "") + name;
    // Beyond the filter's path length only the caller's functions reach it.
    return path.size() <= kMaxFilterPath ? path : name;
}

std::string failureCause(const char* call, int32_t code, const char* name)
{
    if (code == vn::kSuccess || !name)
        return "";
    struct stat st;
    // The error from this stat stands in for the filter's own, so it is told only for codes about
    // opening or creating a file.
    if (stat(name, &st) != 0) {
        if (code == vn::kErrorOpenFailed || code == vn::kErrorCreateFailed)
            return std::strerror(errno);
        return "";
    }
    bool unreadable = code == vn::kErrorOpenFailed || code == vn::kErrorReadFailed || code == vn::kErrorTempCopy;
    // A file of 2147483647 bytes is within the limit; one byte more gets this cause, ahead of any
    // about the path's length.
    if (unreadable && int64_t(st.st_size) > kMaxFilterFileSize)
        return "the file holds " + std::to_string(int64_t(st.st_size)) + " bytes, beyond the 2 GiB the filter reads";
    size_t length = std::strlen(name);
    if (length > kMaxFilterPath && code == vn::kErrorOpenFailed)
        return "the path is " + std::to_string(length) + " bytes long, beyond the " + std::to_string(kMaxFilterPath) +
               " the filter opens";
    // The code alone is not enough: from any other call it gets no further cause.
    if (code == vn::kErrorPdfOpen && !std::strcmp(call, "fltInfo"))
        return "the PDF's cross-reference table, trailer or page tree cannot be read";
    return "";
}

std::string outputCause(const char* name)
{
    struct stat st;
    // Tested before the parent folder, which may well be writable when the name itself is a
    // folder.
    if (stat(name, &st) == 0 && S_ISDIR(st.st_mode))
        return "it is a folder";
    const char* slash = std::strrchr(name, '/');
    std::string folder = !slash ? "." : slash == name ? "/" : std::string(name, size_t(slash - name));
    // Creating an entry takes both write and search permission on the folder. When both are there
    // the answer is "", and createNewFileTarget falls back on the error of its own failed call.
    if (stat(folder.c_str(), &st) != 0 || access(folder.c_str(), W_OK | X_OK) != 0)
        return "the folder " + printableName(folder.c_str()) + ": " + std::strerror(errno);
    return "";
}

}  // namespace vntool
