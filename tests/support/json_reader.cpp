/*
 * Parses JSON by recursive descent into a tree of JsonValue. Reader keeps one position in the
 * text; value looks at the next character and hands over to object, array or string, and the first
 * two call value again for what they hold. Each step answers false on a mismatch and the failure
 * passes straight up, without moving the position back. parseJson adds the check that nothing but
 * space follows the value.
 */
#include "support/json_reader.h"

#include <cstdlib>

namespace vn::test {

namespace {

class Reader {
public:
    explicit Reader(const std::string& text) : text_(text) {}

    bool value(JsonValue& out, int depth = 0)
    {
        skipSpace();
        // The outermost value has depth 0 and each array or object adds one, so a value inside 501
        // of them is refused. This bounds the recursion and with it the use of the stack.
        if (at_ >= text_.size() || depth > 500)
            return false;
        char c = text_[at_];
        if (c == '{')
            return object(out, depth);
        if (c == '[')
            return array(out, depth);
        if (c == '"') {
            out.type = JsonValue::Type::string;
            return string(out.text);
        }
        if (literal("true")) {
            out.type = JsonValue::Type::boolean;
            out.boolean = true;
            return true;
        }
        if (literal("false")) {
            out.type = JsonValue::Type::boolean;
            // The flag itself is not written, since a new JsonValue holds false already; null
            // likewise relies on the default type.
            return true;
        }
        if (literal("null"))
            return true;
        // strtod needs text that ends in a zero byte, which c_str provides, and leaves end at
        // start when it finds no number; that is how any other unexpected character is refused.
        const char* start = text_.c_str() + at_;
        char* end = nullptr;
        out.number = std::strtod(start, &end);
        if (end == start)
            return false;
        out.type = JsonValue::Type::number;
        at_ += size_t(end - start);
        return true;
    }

    bool atEnd()
    {
        skipSpace();
        return at_ == text_.size();
    }

private:
    void skipSpace()
    {
        while (at_ < text_.size() && (text_[at_] == ' ' || text_[at_] == '\n' || text_[at_] == '\r' || text_[at_] == '\t'))
            ++at_;
    }

    // Moves on only when the whole word matches, so the words can be tried in turn. What follows
    // is not looked at: in "truex" the x is left for the caller to refuse.
    bool literal(const char* word)
    {
        size_t length = std::char_traits<char>::length(word);
        if (text_.compare(at_, length, word) != 0)
            return false;
        at_ += length;
        return true;
    }

    bool string(std::string& out)
    {
        // Skips the opening quote, which the caller must have seen at this position.
        ++at_;
        while (at_ < text_.size()) {
            char c = text_[at_++];
            if (c == '"')
                return true;
            if (c != '\\') {
                out += c;
                continue;
            }
            if (at_ >= text_.size())
                return false;
            char e = text_[at_++];
            switch (e) {
            case 'n': out += '\n'; break;
            case 'r': out += '\r'; break;
            case 't': out += '\t'; break;
            case 'b': out += '\b'; break;
            case 'f': out += '\f'; break;
            case 'u': {
                if (at_ + 4 > text_.size())
                    return false;
                // The code is written as UTF-8 in one, two or three bytes: 00E9 becomes C3 A9 and
                // 20AC becomes E2 82 AC.
                unsigned long code = std::strtoul(text_.substr(at_, 4).c_str(), nullptr, 16);
                at_ += 4;
                if (code < 0x80) {
                    out += char(code);
                } else if (code < 0x800) {
                    out += char(0xC0 | (code >> 6));
                    out += char(0x80 | (code & 0x3F));
                } else {
                    out += char(0xE0 | (code >> 12));
                    out += char(0x80 | ((code >> 6) & 0x3F));
                    out += char(0x80 | (code & 0x3F));
                }
                break;
            }
            // A quote, a backslash and a slash stand for themselves after a backslash.
            default: out += e; break;
            }
        }
        return false;
    }

    bool array(JsonValue& out, int depth)
    {
        out.type = JsonValue::Type::array;
        ++at_;
        skipSpace();
        if (at_ < text_.size() && text_[at_] == ']') {
            ++at_;
            return true;
        }
        for (;;) {
            // The item is parsed in place. The reference to it stays valid because the nested call
            // adds to the item's own lists, not to this one.
            out.items.emplace_back();
            if (!value(out.items.back(), depth + 1))
                return false;
            skipSpace();
            if (at_ >= text_.size())
                return false;
            char c = text_[at_++];
            if (c == ']')
                return true;
            // After a comma the loop needs another value, so "[1,]" fails on the closing bracket.
            if (c != ',')
                return false;
        }
    }

    bool object(JsonValue& out, int depth)
    {
        out.type = JsonValue::Type::object;
        ++at_;
        skipSpace();
        if (at_ < text_.size() && text_[at_] == '}') {
            ++at_;
            return true;
        }
        for (;;) {
            skipSpace();
            std::string key;
            if (at_ >= text_.size() || text_[at_] != '"' || !string(key))
                return false;
            skipSpace();
            if (at_ >= text_.size() || text_[at_++] != ':')
                return false;
            // Members keep the order of the text, and a repeated key is added again; get then
            // answers the first one.
            out.members.emplace_back(key, JsonValue());
            if (!value(out.members.back().second, depth + 1))
                return false;
            skipSpace();
            if (at_ >= text_.size())
                return false;
            char c = text_[at_++];
            if (c == '}')
                return true;
            if (c != ',')
                return false;
        }
    }

    // Held by reference, so the text must outlive the reader.
    const std::string& text_;
    size_t at_ = 0;
};

}  // namespace

const JsonValue* JsonValue::get(const std::string& key) const
{
    for (const auto& member : members)
        if (member.first == key)
            return &member.second;
    return nullptr;
}

// The value should be a fresh one, as parsing adds to its lists and leaves defaults unwritten.
// After a failure it holds whatever was read up to that point.
bool parseJson(const std::string& text, JsonValue& value)
{
    Reader reader(text);
    return reader.value(value) && reader.atEnd();
}

}  // namespace vn::test
