// SPDX-License-Identifier: GPL-2.0-or-later
#include "usbd/DropOutCounter.h"

namespace usbd {

bool CDropOutCounter::Add(const std::vector<SProfileCycle>& cycles,
                          const std::function<bool(std::uint32_t driverId)>& counts)
{
    const std::uint64_t before = m_total;
    for (const SProfileCycle& cycle : cycles) {
        if (!cycle.driverId || !counts(*cycle.driverId))
            continue;
        if (cycle.xrunCount) {
            const auto last = m_lastXrunCount.find(*cycle.driverId);
            // The first count seen is where counting starts: xruns from before
            // are not this counter's. A lower one means the driver started over.
            if (last != m_lastXrunCount.end() && *cycle.xrunCount > last->second)
                m_total += static_cast<std::uint64_t>(static_cast<std::int64_t>(*cycle.xrunCount) - last->second);
            m_lastXrunCount[*cycle.driverId] = *cycle.xrunCount;
        }
        m_total += cycle.unfinishedBlocks;
    }
    return m_total != before;
}

void CDropOutCounter::Forget(std::uint32_t driverId)
{
    m_lastXrunCount.erase(driverId);
}

void CDropOutCounter::ForgetAll()
{
    m_lastXrunCount.clear();
}

} // namespace usbd
