/*
 * Loads the filter library and builds a default caller context on first use, each held in a
 * function-local static that later calls share, and runs shell commands for the tests. The peer
 * lookup goes through runCommand too and reads the answer from the exit status alone.
 */
#include "support/filter_library.h"

#include <cstdio>
#include <cstdlib>
#include <sys/wait.h>

namespace vn::test {

const vnk::FilterLibrary& filterLibrary()
{
    static vnk::FilterLibrary library = [] {
        vnk::FilterLibrary loaded{};
        if (vnk::loadFilterLibrary(VN_FILTER_LIBRARY, &loaded) != 1) {
            std::fprintf(stderr, "cannot load %s: %s\n", VN_FILTER_LIBRARY, loaded.errorText);
            std::abort();
        }
        return loaded;
    }();
    return library;
}

void* kernelCaller()
{
    // Later calls get this same object, so a change made through the pointer stays for the rest of
    // the program.
    static vnk::CallerContext caller = [] {
        vnk::CallerContext context;
        vnk::initCallerContext(&context);
        return context;
    }();
    return &caller;
}

std::string shellQuoted(const std::string& text)
{
    // A quote cannot stand inside single quotes, so each one closes the text, adds an escaped
    // quote and opens it again: a'b becomes 'a'\''b'.
    std::string out = "'";
    for (char c : text)
        out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

int runCommand(const std::string& command, std::string* output)
{
    // The parentheses make the redirection cover the whole command: in "a; b" the errors of a are
    // captured as well.
    FILE* pipe = popen(("(" + command + ") 2>&1").c_str(), "r");
    if (!pipe)
        return -1;
    std::string text;
    char chunk[4096];
    size_t got;
    while ((got = std::fread(chunk, 1, sizeof chunk, pipe)) > 0)
        text.append(chunk, got);
    int status = pclose(pipe);
    if (output)
        *output = text;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

bool havePeer(const char* program)
{
    return runCommand(std::string("command -v ") + program + " >/dev/null") == 0;
}

}  // namespace vn::test
