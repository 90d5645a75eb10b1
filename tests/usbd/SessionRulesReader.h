// SPDX-License-Identifier: GPL-2.0-or-later
// Reads generated session manager rules back, strictly: a Lua reader for the
// subset the 0.4 file may use and a SPA-JSON reader for the 0.5 fragment.
// Anything else (a string that ends early, a byte outside a literal that is
// not plain ASCII, an unknown escape, a statement other than a rule) is a
// failure, so a name that breaks out of its string cannot go unnoticed.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace usbd_test {

// How a condition compares: "equals", "matches" (a glob, 0.4) or "regex"
// (a 0.5 value that starts with '~', given without it).
struct SReadCondition {
    std::string key;
    std::string verb;
    std::string value;
};

struct SReadRule {
    std::vector<std::vector<SReadCondition>> alternatives;
    std::map<std::string, std::string> properties; // numbers as their digits
};

std::optional<std::vector<SReadRule>> ReadLuaRules(const std::string& text);
std::optional<std::vector<SReadRule>> ReadSpaJsonRules(const std::string& text);

// The properties an object ends up with after the rules, applied as the
// session manager does: every rule with a matching alternative, in order.
std::map<std::string, std::string> ApplyRules(const std::vector<SReadRule>& rules,
                                              std::map<std::string, std::string> properties);

} // namespace usbd_test
