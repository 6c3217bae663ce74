// Sets (or, with a null value, removes) one environment variable for the
// life of a scope and puts back what was there before, also when an
// assertion leaves the test early.
#pragma once

#include <string>

namespace vn::test {

class ScopedEnvironment {
public:
    ScopedEnvironment(const char* name, const char* value);
    ~ScopedEnvironment();
    ScopedEnvironment(const ScopedEnvironment&) = delete;
    ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;

    // Changes the value again; the value before the scope is still the one restored.
    void set(const char* value);

private:
    std::string name_;
    std::string saved_;
    bool hadValue_;
};

}  // namespace vn::test
