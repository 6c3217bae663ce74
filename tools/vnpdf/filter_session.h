// What every command that calls the filter works through: the loaded
// filter library, the caller context its requests point to, and the
// password they carry, wiped and the library unloaded when the session
// ends, whichever way the command leaves.
#pragma once

#include "tool_commands.h"

namespace vntool {

struct FilterSession {
    vnk::FilterLibrary library{};
    bool loaded = false;
    vnk::CallerContext caller;
    PasswordBuffer password;

    FilterSession() { vnk::initCallerContext(&caller); }
    FilterSession(const FilterSession&) = delete;
    FilterSession& operator=(const FilterSession&) = delete;
    ~FilterSession()
    {
        if (loaded)
            vnk::unloadFilterLibrary(&library);
    }
};

// Reads the session's password from source (nullptr: none, the empty
// password): true, or false after printing why (a usage error).
bool readSessionPassword(FilterSession* session, const char* source, const PasswordLimit& limit);

// Loads the filter library the options name: true, or false after
// printing why.
bool openFilterSession(const ToolOptions& options, FilterSession* session);

}  // namespace vntool
