/*
 * Fills a FilterSession with its password and its library.
 */
#include "filter_session.h"

namespace vntool {

bool readSessionPassword(FilterSession* session, const char* source, const PasswordLimit& limit)
{
    return !source || readPasswordFile(source, limit, session->password.text, sizeof session->password.text);
}

bool openFilterSession(const ToolOptions& options, FilterSession* session)
{
    // Kept in the session because its destructor unloads the library just when loaded is set.
    session->loaded = loadFilter(options, &session->library);
    return session->loaded;
}

}  // namespace vntool
