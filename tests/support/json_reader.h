// A small JSON reader for the tests that compare with qpdf's --json output.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace vn::test {

struct JsonValue {
    enum class Type { null, boolean, number, string, array, object };
    Type type = Type::null;
    bool boolean = false;
    double number = 0;
    std::string text;
    std::vector<JsonValue> items;
    std::vector<std::pair<std::string, JsonValue>> members;

    // The member with this key, or null.
    const JsonValue* get(const std::string& key) const;
};

// False when the text is not one complete JSON value.
bool parseJson(const std::string& text, JsonValue& value);

}  // namespace vn::test
