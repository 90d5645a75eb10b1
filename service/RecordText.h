// SPDX-License-Identifier: GPL-2.0-or-later
// The text fields and rate lists of the control interface's records, as a
// driver service reads and fills them.
#pragma once

#include "driver/control_interface.h"
#include "service/Utf8.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace svc {

// A text field as the driver keeps it: the last byte is forced to NUL, so the
// name ends at the first NUL inside the field, and a character that byte cut
// in two is dropped whole.
template <std::size_t N>
std::string FieldText(const char (&field)[N])
{
    const std::string_view text(field, std::min(zav::FieldLength(field), N - 1));
    return std::string(zav::FieldLength(field) < N ? text : WithoutCutCharacter(text));
}

// Fills a field with at most N - 1 bytes of `text` and a NUL, never cutting
// a character in two.
template <std::size_t N>
void CopyText(char (&field)[N], std::string_view text)
{
    const std::string_view kept = text.size() < N ? text : WithoutCutCharacter(text.substr(0, N - 1));
    std::memcpy(field, kept.data(), kept.size());
    field[kept.size()] = '\0';
}

// A record's rate list: its count and as many of `from` as it holds.
inline void FillRates(std::uint32_t& count, std::uint32_t (&rates)[zav::kMaxSamplingRates],
                      const std::vector<std::uint32_t>& from)
{
    count = static_cast<std::uint32_t>(std::min<std::size_t>(from.size(), zav::kMaxSamplingRates));
    std::copy_n(from.begin(), count, rates);
}

} // namespace svc
