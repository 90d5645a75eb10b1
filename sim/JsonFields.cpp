#include "sim/JsonFields.h"

#include <algorithm>

namespace sim::fields {

using nlohmann::json;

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

void CheckObject(const json& value, const std::string& field, std::initializer_list<const char*> keys)
{
    if (!value.is_object())
        Fail(field.empty() ? "top level" : field, "expected an object");
    for (const auto& item : value.items()) {
        const bool known = std::any_of(keys.begin(), keys.end(),
                                       [&](const char* key) { return item.key() == key; });
        if (!known)
            Fail(Member(field, item.key().c_str()), "unknown field");
    }
}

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
