// SPDX-License-Identifier: GPL-2.0-or-later
#include "service/LogReply.h"

#include <algorithm>

namespace svc {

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
    // Entries dropped from the log since the reply began are passed over;
    // numbers only grow, so a cleared log passes over all that was left.
    m_next = std::max(m_next, m_log->FirstNumber());
    for (; m_next < m_end && out.size() - start < budget; ++m_next) {
        if (m_listed)
            out.push_back(',');
        m_log->AppendJson(m_next, out);
        m_listed = true;
    }
    if (m_next >= m_end) {
        out.push_back(']');
        m_closed = true;
    }
    return true;
}

} // namespace svc
