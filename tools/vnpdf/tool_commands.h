// The subcommands of the vnpdf tool. Each answers the process exit status.
#pragma once

#include "vnkernel_host.h"

#include <string>

namespace vntool {

struct ToolOptions {
    std::string filterPath;
};

int runSave(const ToolOptions& options, int argc, char** argv);
int runInfo(const ToolOptions& options, int argc, char** argv);
int runRender(const ToolOptions& options, int argc, char** argv);
int runDelete(const ToolOptions& options, int argc, char** argv);

// Loads the filter library: true, or false after printing why.
bool loadFilter(const ToolOptions& options, vnk::FilterLibrary* library);
// Reads the first line of the file (standard input for "-") into password,
// which holds size bytes with the NUL. False after printing why.
bool readPasswordFile(const char* source, char* password, size_t size);
// Prints "vnpdf: WHAT failed: CODE (MEANING)" to standard error, with
// ": CAUSE" after it when a cause is given.
void reportFailure(const char* what, int32_t code, const std::string& cause = "");

}  // namespace vntool
