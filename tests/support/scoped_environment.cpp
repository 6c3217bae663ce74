/*
 * The constructor copies the variable's old value before set overwrites it, and the destructor
 * restores that copy.
 */
#include "support/scoped_environment.h"

#include <cstdlib>

namespace vn::test {

ScopedEnvironment::ScopedEnvironment(const char* name, const char* value) : name_(name)
{
    const char* old = std::getenv(name);
    // Tells an unset variable from an empty one, so the destructor knows which to restore.
    hadValue_ = old != nullptr;
    if (old)
        saved_ = old;
    set(value);
}

ScopedEnvironment::~ScopedEnvironment()
{
    if (hadValue_)
        setenv(name_.c_str(), saved_.c_str(), 1);
    else
        unsetenv(name_.c_str());
}

void ScopedEnvironment::set(const char* value)
{
    if (value)
        setenv(name_.c_str(), value, 1);
    else
        unsetenv(name_.c_str());
}

}  // namespace vn::test
