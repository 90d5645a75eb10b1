// SPDX-License-Identifier: GPL-2.0-or-later
#include "service/NotificationQueue.h"

#include <algorithm>

namespace svc {

bool CNotificationQueue::Push(std::uint32_t type)
{
    // The duplicate check comes first, so a repeated type never evicts an entry from a full queue.
    if (std::find(m_types.begin(), m_types.end(), type) != m_types.end())
        return false;
    // At 64 entries, the oldest is dropped to make room.
    if (m_types.size() == kCapacity)
        m_types.pop_front();
    m_types.push_back(type);
    return true;
}

std::optional<std::uint32_t> CNotificationQueue::Pop()
{
    if (m_types.empty())
        return std::nullopt;
    const std::uint32_t type = m_types.front();
    m_types.pop_front();
    return type;
}

} // namespace svc
