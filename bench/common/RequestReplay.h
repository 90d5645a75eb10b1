// SPDX-License-Identifier: GPL-2.0-or-later
// The floor of a burst of driver requests: the same requests, in the same
// order, sent again by a bare client of the wire format that does nothing
// with the answers. What a refresh costs above it is the panel's own.
#pragma once

#include "tests/common/WireClient.h"

#include <nlohmann/json.hpp>

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

namespace bench {

class CRequestReplay {
public:
    // `log` as the substitute driver's `log` command gives it.
    explicit CRequestReplay(const nlohmann::json& log)
    {
        for (const nlohmann::json& entry : log) {
            SRequest request;
            request.code = entry.value("code", std::uint32_t{0});
            request.outSize = entry.value("outSize", std::uint32_t{0});
            const std::string hex = entry.value("in", std::string());
            for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
                request.in.push_back(static_cast<std::uint8_t>(std::stoul(hex.substr(i, 2), nullptr, 16)));
            m_requests.push_back(std::move(request));
        }
    }

    std::size_t Size() const { return m_requests.size(); }

    // Sends every request once and returns the seconds it took.
    double Run()
    {
        const auto start = std::chrono::steady_clock::now();
        for (const SRequest& request : m_requests)
            m_client.Request(request.code, request.in.data(), static_cast<std::uint32_t>(request.in.size()),
                             request.outSize);
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }

private:
    struct SRequest {
        std::uint32_t code = 0;
        std::vector<std::uint8_t> in;
        std::uint32_t outSize = 0;
    };

    simtest::CWireClient m_client;
    std::vector<SRequest> m_requests;
};

} // namespace bench
