// SPDX-License-Identifier: GPL-2.0-or-later
#include "tests/e2e_flows/DriverLog.h"

namespace e2e {

namespace {

// Only lower-case digits are accepted; 'A' gives -1, so LastInput returns empty.
int HexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

} // namespace

// Input that is not an array becomes an empty array, so With finds nothing and Size is 0.
CDriverLog::CDriverLog(nlohmann::json entries)
    : m_entries(entries.is_array() ? std::move(entries) : nlohmann::json::array())
{
}

std::vector<nlohmann::json> CDriverLog::With(std::uint32_t code) const
{
    std::vector<nlohmann::json> found;
    for (const nlohmann::json& entry : m_entries) {
        // Entries without a "code" count as code 0, so With(0) also matches them.
        if (entry.is_object() && entry.value("code", std::uint32_t{0}) == code)
            found.push_back(entry);
    }
    return found;
}

std::vector<std::uint8_t> CDriverLog::LastInput(std::uint32_t code) const
{
    const std::vector<nlohmann::json> found = With(code);
    if (found.empty())
        return {};
    const std::string hex = found.back().value("in", std::string());
    std::vector<std::uint8_t> bytes;
    // Characters are read in pairs: "0aff" gives {10, 255}, and in "0a1" the odd last character is
    // dropped, giving {10}.
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2) {
        const int high = HexDigit(hex[i]);
        const int low = HexDigit(hex[i + 1]);
        // One character that is not a hex digit discards the whole input.
        if (high < 0 || low < 0)
            return {};
        bytes.push_back(static_cast<std::uint8_t>(high * 16 + low));
    }
    return bytes;
}

} // namespace e2e
