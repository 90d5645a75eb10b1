// SPDX-License-Identifier: GPL-2.0-or-later
#include "sim/JsonFields.h"

#include "service/TextLine.h"

#include <algorithm>
#include <optional>
#include <vector>

namespace sim::fields {

using nlohmann::json;

namespace {

// How much of an offending text a message quotes.
constexpr std::size_t kMaxQuoted = 32;

// Follows a failed parse to the place where it stopped, to name the field
// there. It builds nothing, so it costs a second pass only on failure.
class CFailureLocator : public nlohmann::json_sax<json> {
public:
    // A scalar only moves the position within its enclosing container forward.
    bool null() override { return Scalar(); }
    bool boolean(bool) override { return Scalar(); }
    bool number_integer(number_integer_t) override { return Scalar(); }
    bool number_unsigned(number_unsigned_t) override { return Scalar(); }
    bool number_float(number_float_t, const string_t&) override { return Scalar(); }
    bool string(string_t&) override { return Scalar(); }
    bool binary(binary_t&) override { return Scalar(); }
    bool start_object(std::size_t) override
    {
        m_levels.push_back({false, {}, 0});
        return true;
    }
    // Only the excerpt is kept, since it is used just to name the field.
    bool key(string_t& name) override
    {
        m_levels.back().key = svc::Excerpt(name, kMaxQuoted);
        return true;
    }
    bool end_object() override { return EndContainer(); }
    bool start_array(std::size_t) override
    {
        m_levels.push_back({true, {}, 0});
        return true;
    }
    bool end_array() override { return EndContainer(); }
    // The path is captured at the moment of failure. Error id 406 is the library's out-of-range
    // error for a number it cannot hold, and it gets its own message naming the field. Returning
    // false stops the parse.
    bool parse_error(std::size_t, const std::string& lastToken, const nlohmann::detail::exception& error) override
    {
        m_field = Field();
        m_lastToken = lastToken;
        m_outOfRange = error.id == 406;
        m_message = error.what();
        return false;
    }

    // The refusal of the failed parse.
    std::string Message() const
    {
        // The last token is cut to kMaxQuoted characters wherever it is quoted, so a huge number
        // or string cannot swell the message.
        const std::string quoted = "'" + svc::Excerpt(m_lastToken, kMaxQuoted) + "'";
        if (m_outOfRange)
            return (m_field.empty() ? std::string("top level") : m_field) + ": number out of range: " + quoted;
        // "[json.exception.parse_error.101] parse error at line 1, column 9: ...; last read: '<token>'"
        const std::size_t kind = m_message.find("] ");
        std::string reason = kind == std::string::npos ? m_message : m_message.substr(kind + 2);
        const std::string lastRead = "; last read: '" + m_lastToken + "'";
        // The library's 'last read' suffix is replaced only when it ends the reason exactly.
        // Otherwise the reason stays as the library wrote it, still bounded to 256 bytes below.
        const std::size_t at = reason.rfind(lastRead);
        if (at != std::string::npos && at + lastRead.size() == reason.size())
            reason = reason.substr(0, at) + "; last read: " + quoted;
        return "not valid JSON: " + svc::Excerpt(reason, 8 * kMaxQuoted);
    }

private:
    struct SLevel {
        bool array;
        std::optional<std::string> key; // the member being read, in an object
        std::size_t count;              // the elements read, in an array
    };

    // A value is complete: the next one is the next element or member.
    bool Scalar()
    {
        if (!m_levels.empty()) {
            SLevel& level = m_levels.back();
            if (level.array)
                ++level.count;
            else
                level.key.reset();
        }
        return true;
    }
    // The closed container counts as one complete value in its parent.
    bool EndContainer()
    {
        m_levels.pop_back();
        return Scalar();
    }
    // Joins the levels from the outside in, stopping at the first object that has no current key.
    std::string Field() const
    {
        std::string field;
        for (const SLevel& level : m_levels) {
            if (level.array) {
                field = Element(field, level.count);
            } else if (level.key) {
                field = Member(field, level.key->c_str());
            } else {
                break;
            }
        }
        return field;
    }

    std::vector<SLevel> m_levels;
    std::string m_field;
    std::string m_lastToken;
    std::string m_message;
    bool m_outOfRange = false;
};

} // namespace

// The first parse throws nothing. Only a discarded result triggers the second, SAX-driven pass
// over the same text, and its Message becomes the thrown CScenarioError.
json ParseDocument(const std::string& text)
{
    json document = json::parse(text, nullptr, false);
    if (!document.is_discarded())
        return document;
    CFailureLocator locator;
    json::sax_parse(text, &locator);
    throw CScenarioError(locator.Message());
}

void Fail(const std::string& field, const std::string& what)
{
    throw CScenarioError(field + ": " + what);
}

std::string Member(const std::string& field, const char* key)
{
    return field.empty() ? std::string(key) : field + "." + key;
}

std::string Element(const std::string& field, std::size_t index)
{
    return field + "[" + std::to_string(index) + "]";
}

// Only checks, never reads. Missing keys are allowed, since Required enforces them. The first
// unknown key in iteration order fails, and its name is cut to kMaxQuoted characters.
void CheckObject(const json& value, const std::string& field, std::initializer_list<const char*> keys)
{
    if (!value.is_object())
        Fail(field.empty() ? "top level" : field, "expected an object");
    for (const auto& item : value.items()) {
        const bool known = std::any_of(keys.begin(), keys.end(),
                                       [&](const char* key) { return item.key() == key; });
        if (!known)
            Fail(Member(field, svc::Excerpt(item.key(), kMaxQuoted).c_str()), "unknown field");
    }
}

// Returns the value itself, so a call can be chained into indexing.
const json& CheckArray(const json& value, const std::string& field, std::size_t maxSize)
{
    if (!value.is_array())
        Fail(field, "expected an array");
    if (value.size() > maxSize)
        Fail(field, "at most " + std::to_string(maxSize) + " entries");
    return value;
}

const json& Required(const json& object, const std::string& field, const char* key)
{
    const auto found = object.find(key);
    if (found == object.end())
        Fail(Member(field, key), "required");
    return *found;
}

// Both integer kinds are compared in 64 bits before narrowing, so -1 or 4294967296 fail instead of
// wrapping. Floating values such as 3.0 always fail. For example, with low 1 and high 10, the
// value 11 fails with "expected an integer from 1 to 10".
std::uint32_t ToU32(const json& value, const std::string& field, std::uint32_t low, std::uint32_t high)
{
    if (value.is_number_unsigned()) {
        const auto number = value.get<std::uint64_t>();
        if (number >= low && number <= high)
            return static_cast<std::uint32_t>(number);
    } else if (value.is_number_integer()) {
        const auto number = value.get<std::int64_t>();
        if (number >= static_cast<std::int64_t>(low) && number <= static_cast<std::int64_t>(high))
            return static_cast<std::uint32_t>(number);
    }
    Fail(field, "expected an integer from " + std::to_string(low) + " to " + std::to_string(high));
}

// The limit counts bytes, not characters, so a multi-byte character uses several of them.
std::string ToText(const json& value, const std::string& field, std::size_t maxBytes)
{
    if (!value.is_string())
        Fail(field, "expected a string");
    const auto& text = value.get_ref<const std::string&>();
    if (text.size() > maxBytes)
        Fail(field, "at most " + std::to_string(maxBytes) + " bytes");
    if (text.find('\0') != std::string::npos)
        Fail(field, "must not contain NUL");
    return text;
}

bool ToBool(const json& value, const std::string& field)
{
    if (!value.is_boolean())
        Fail(field, "expected true or false");
    return value.get<bool>();
}

} // namespace sim::fields
