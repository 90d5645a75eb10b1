// SPDX-License-Identifier: GPL-2.0-or-later
// The substitute driver's request log, read as what the panel sent: which
// requests came, from which connection, with which input.
#pragma once

#include <nlohmann/json.hpp>

#include <cstdint>
#include <string>
#include <vector>

namespace e2e {

class CDriverLog {
public:
    explicit CDriverLog(nlohmann::json entries);

    // Requests with `code`, in the order they came.
    std::vector<nlohmann::json> With(std::uint32_t code) const;
    std::size_t Count(std::uint32_t code) const { return With(code).size(); }
    // The input bytes of the last request with `code` (empty when none came).
    std::vector<std::uint8_t> LastInput(std::uint32_t code) const;
    std::size_t Size() const { return m_entries.size(); }

private:
    nlohmann::json m_entries;
};

} // namespace e2e
