/*
 * Streams a request log as one JSON array in pieces, within the number range fixed at
 * construction. Each Next call adds entries while under budget, opening with '[' and closing with
 * ']' at range end. After that it returns false.
 */
#include "sim/LogReply.h"

#include <algorithm>

namespace sim {

CLogReply::CLogReply(const CRequestLog& log)
    : m_log(&log), m_next(log.FirstNumber()), m_end(log.EndNumber())
{
}

bool CLogReply::Next(std::string& out, std::size_t budget)
{
    if (m_closed)
        return false;
    const std::size_t start = out.size();
    if (!m_opened) {
        out.push_back('[');
        m_opened = true;
    }
    // Entries dropped from the log since the reply began are passed over.
    m_next = std::max(m_next, m_log->FirstNumber());
    const std::uint64_t end = std::min(m_end, m_log->EndNumber());
    // The budget is checked before each entry, so one entry may take the output past it.
    for (; m_next < end && out.size() - start < budget; ++m_next) {
        if (m_listed)
            out.push_back(',');
        m_log->AppendJson(m_next, out);
        m_listed = true;
    }
    if (m_next >= end) {
        out.push_back(']');
        m_closed = true;
    }
    return true;
}

} // namespace sim
