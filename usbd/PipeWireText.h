// SPDX-License-Identifier: GPL-2.0-or-later
// The texts PipeWire's metadata carries: numbers, rate lists and default-node
// values, read strictly (they may come from any program) and written in the
// form PipeWire's own tools write.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace usbd {

// Longest metadata value the client reads; longer ones are ignored.
constexpr std::size_t kMaxMetadataValue = 1024;
// Most rates a rate list may hold.
constexpr std::size_t kMaxRateListEntries = 32;

// A decimal unsigned 32-bit number, optionally surrounded by blanks; nothing else.
std::optional<std::uint32_t> ParseUnsigned(std::string_view text);
// A JSON array of such numbers, `[ 44100 48000 ]` or `[ 44100, 48000 ]`.
std::optional<std::vector<std::uint32_t>> ParseRateList(std::string_view text);
std::string FormatRateList(const std::vector<std::uint32_t>& rates);
// `{ "name": "<node.name>" }` with the name escaped for JSON.
std::string FormatDefaultNode(std::string_view nodeName);
// The name in such a value; nullopt when the value is not an object with a string `name`.
std::optional<std::string> ParseDefaultNode(std::string_view value);

} // namespace usbd
