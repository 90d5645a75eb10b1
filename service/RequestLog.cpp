// SPDX-License-Identifier: GPL-2.0-or-later
#include "service/RequestLog.h"

namespace svc {

// Copies the input so the entry outlives the caller's buffer. It then drops the oldest entries
// until both the count and the byte total are within their limits. Each drop raises m_firstNumber,
// so kept entries keep their numbers. A single input larger than kMaxInputBytes is dropped at
// once, leaving the log empty.
void CRequestLog::Add(std::uint32_t client, std::uint32_t code, const std::uint8_t* in, std::size_t inSize,
                      std::uint32_t outSize, std::uint32_t status)
{
    m_entries.push_back({client, code, std::vector<std::uint8_t>(in, in + inSize), outSize, status});
    m_inputBytes += inSize;
    while (m_entries.size() > kMaxEntries || m_inputBytes > kMaxInputBytes) {
        m_inputBytes -= m_entries.front().in.size();
        m_entries.pop_front();
        ++m_firstNumber;
    }
}

void CRequestLog::Clear()
{
    // Moving the first number to the end keeps numbering going: the next entry added gets the
    // number it would have had without the clear.
    m_firstNumber = EndNumber();
    m_entries.clear();
    m_inputBytes = 0;
}

void CRequestLog::AppendJson(std::uint64_t number, std::string& out) const
{
    static constexpr char kHex[] = "0123456789abcdef";
    // Maps the public number to a deque index; with first number 500, entry 503 is index 3, so
    // callers must pass a kept number.
    const SEntry& entry = m_entries[static_cast<std::size_t>(number - m_firstNumber)];
    out += "{\"client\":" + std::to_string(entry.client) + ",\"code\":" + std::to_string(entry.code) + ",\"in\":\"";
    // Grows the string once and writes the digits in place, two per byte, high nibble first: byte
    // 0x3A gives "3a".
    const std::size_t hexAt = out.size();
    out.resize(hexAt + 2 * entry.in.size());
    char* hex = out.data() + hexAt;
    for (const std::uint8_t byte : entry.in) {
        *hex++ = kHex[byte >> 4];
        *hex++ = kHex[byte & 0x0F];
    }
    out += "\",\"outSize\":" + std::to_string(entry.outSize) + ",\"status\":" + std::to_string(entry.status) + "}";
}

} // namespace svc
