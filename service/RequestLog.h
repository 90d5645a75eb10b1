// SPDX-License-Identifier: GPL-2.0-or-later
// The control requests the service answered, newest last, for tests and
// for watching what a panel does.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>
#include <vector>

namespace svc {

class CRequestLog {
public:
    static constexpr std::size_t kMaxEntries = 100000;
    // Input bytes kept in all; a client sending large junk must not make the
    // service grow without end.
    static constexpr std::size_t kMaxInputBytes = 32 * 1024 * 1024;

    void Add(std::uint32_t client, std::uint32_t code, const std::uint8_t* in, std::size_t inSize,
             std::uint32_t outSize, std::uint32_t status);
    void Clear();

    // Entries are numbered from 0 in the order they were added, and keep
    // their numbers while older ones go. The number of the oldest kept, and
    // one past the newest.
    std::uint64_t FirstNumber() const { return m_firstNumber; }
    std::uint64_t EndNumber() const { return m_firstNumber + m_entries.size(); }
    // Appends entry `number`, one that is kept, as compact JSON:
    // {"client","code","in" (lowercase hex),"outSize","status"}.
    void AppendJson(std::uint64_t number, std::string& out) const;

private:
    struct SEntry {
        std::uint32_t client;
        std::uint32_t code;
        std::vector<std::uint8_t> in;
        std::uint32_t outSize;
        std::uint32_t status;
    };

    std::deque<SEntry> m_entries;
    std::uint64_t m_firstNumber = 0;
    std::size_t m_inputBytes = 0;
};

} // namespace svc
