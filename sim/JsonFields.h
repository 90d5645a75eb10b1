// SPDX-License-Identifier: GPL-2.0-or-later
// Checked reading of JSON fields for scenarios and state files. Every failure
// throws CScenarioError whose text starts with the field's path.
#pragma once

#include "sim/ScenarioError.h"

#include <nlohmann/json.hpp>

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <limits>
#include <string>

namespace sim::fields {

constexpr std::uint32_t kU32Max = std::numeric_limits<std::uint32_t>::max();

[[noreturn]] void Fail(const std::string& field, const std::string& what);
std::string Member(const std::string& field, const char* key);
std::string Element(const std::string& field, std::size_t index);

// The JSON document of a scenario or state file. A number too large for any
// field is refused naming its field, as the checks below do; other syntax
// errors say where they are. Either quotes at most a few dozen characters.
nlohmann::json ParseDocument(const std::string& text);

// An object whose keys are all among `keys`.
void CheckObject(const nlohmann::json& value, const std::string& field, std::initializer_list<const char*> keys);
const nlohmann::json& CheckArray(const nlohmann::json& value, const std::string& field, std::size_t maxSize);
const nlohmann::json& Required(const nlohmann::json& object, const std::string& field, const char* key);

std::uint32_t ToU32(const nlohmann::json& value, const std::string& field, std::uint32_t low, std::uint32_t high);
// A string of at most `maxBytes` bytes without NUL.
std::string ToText(const nlohmann::json& value, const std::string& field, std::size_t maxBytes);
bool ToBool(const nlohmann::json& value, const std::string& field);

// Reads `key` of `object` into `target` with `convert` when it is there.
template <typename T, typename Convert>
void Optional(const nlohmann::json& object, const std::string& field, const char* key, T& target, Convert convert)
{
    const auto found = object.find(key);
    if (found != object.end())
        target = convert(*found, Member(field, key));
}

inline auto U32In(std::uint32_t low, std::uint32_t high)
{
    return [low, high](const nlohmann::json& value, const std::string& field) {
        return ToU32(value, field, low, high);
    };
}

inline auto TextOf(std::size_t maxBytes)
{
    return [maxBytes](const nlohmann::json& value, const std::string& field) {
        return ToText(value, field, maxBytes);
    };
}

} // namespace sim::fields
