/*
 * Keeps a bounded history of answered control requests. Add copies each request's input bytes,
 * then drops the oldest entries until both the entry count and the total stored input bytes are
 * within their limits. Clear empties the entries and resets the byte total together, so the two
 * stay in step. ToJson renders each entry with its input as lowercase hex, two digits per byte,
 * high nibble first.
 */
#include "sim/RequestLog.h"

namespace sim {

void CRequestLog::Add(std::uint32_t client, std::uint32_t code, const std::uint8_t* in, std::size_t inSize,
                      std::uint32_t outSize, std::uint32_t status)
{
    m_entries.push_back({client, code, std::vector<std::uint8_t>(in, in + inSize), outSize, status});
    m_inputBytes += inSize;
    // Oldest entries go first. A single entry larger than kMaxInputBytes is dropped along with
    // everything before it, which leaves the log empty.
    while (m_entries.size() > kMaxEntries || m_inputBytes > kMaxInputBytes) {
        m_inputBytes -= m_entries.front().in.size();
        m_entries.pop_front();
    }
}

void CRequestLog::Clear()
{
    m_entries.clear();
    m_inputBytes = 0;
}

nlohmann::json CRequestLog::ToJson() const
{
    static constexpr char kHex[] = "0123456789abcdef";
    nlohmann::json list = nlohmann::json::array();
    for (const SEntry& entry : m_entries) {
        std::string hex;
        hex.reserve(entry.in.size() * 2);
        for (const std::uint8_t byte : entry.in) {
            hex.push_back(kHex[byte >> 4]);
            hex.push_back(kHex[byte & 0x0F]);
        }
        list.push_back({{"client", entry.client}, {"code", entry.code}, {"in", hex},
                        {"outSize", entry.outSize}, {"status", entry.status}});
    }
    return list;
}

} // namespace sim
