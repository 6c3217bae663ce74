// The tool's commands, each once: its name, the arguments it takes, what it
// does and the function that runs it. The usage texts, --help and the
// README's synopsis all come from these rows.
#pragma once

#include "tool_commands.h"

#include <cstddef>
#include <string>

namespace vntool {

struct Command {
    const char* name;
    // The arguments after the name; "\n" starts a continuation line. A
    // table of choices stands as its mark: {depths}, {codings}, {wraps},
    // {permissions}.
    const char* synopsis;
    // What the command does, lines ending in "\n", as --help shows them
    // (broken again where a table's names make a line too long).
    const char* help;
    int (*run)(const ToolOptions& options, int argc, char** argv);
};

// The commands in the order --help lists them.
extern const Command kCommands[];
extern const size_t kCommandCount;

// The command of that name, or nullptr.
const Command* findCommand(const char* name);

// "PREFIX NAME ARGUMENTS" with each continuation line under the first
// argument, every line ending in "\n".
std::string synopsisLines(const Command& command, const std::string& prefix);

// The whole --help text.
std::string toolHelp();

// Prints "usage: vnpdf NAME ARGUMENTS" to standard error: answers the usage
// error status.
int commandUsage(const char* name);

}  // namespace vntool
