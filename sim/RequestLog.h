// The control requests the service answered, newest last, for tests and
// for watching what a panel does.
#pragma once

#include <nlohmann/json.hpp>

#include <cstddef>
#include <cstdint>
#include <deque>
#include <vector>

namespace sim {

class CRequestLog {
public:
    static constexpr std::size_t kMaxEntries = 100000;
    // Input bytes kept in all; a client sending large junk must not make the
    // service grow without end.
    static constexpr std::size_t kMaxInputBytes = 32 * 1024 * 1024;

    void Add(std::uint32_t client, std::uint32_t code, const std::uint8_t* in, std::size_t inSize,
             std::uint32_t outSize, std::uint32_t status);
    void Clear();
    // [{"client", "code", "in" (lowercase hex), "outSize", "status"}, ...]
    nlohmann::json ToJson() const;

private:
    struct SEntry {
        std::uint32_t client;
        std::uint32_t code;
        std::vector<std::uint8_t> in;
        std::uint32_t outSize;
        std::uint32_t status;
    };

    std::deque<SEntry> m_entries;
    std::size_t m_inputBytes = 0;
};

} // namespace sim
