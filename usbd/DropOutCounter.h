// SPDX-License-Identifier: GPL-2.0-or-later
// The drop-out sum of the profiler's cycles: increases of each driver's xrun
// counter plus the blocks that did not finish their cycle.
#pragma once

#include "usbd/ProfileDecoder.h"

#include <cstdint>
#include <functional>
#include <map>
#include <vector>

namespace usbd {

class CDropOutCounter {
public:
    // Adds the cycles whose driver `counts` accepts; cycles without a known
    // driver are left out. True when the sum grew.
    bool Add(const std::vector<SProfileCycle>& cycles, const std::function<bool(std::uint32_t driverId)>& counts);
    // The driver went away; an object with its id later starts afresh.
    void Forget(std::uint32_t driverId);
    void ForgetAll();
    std::uint64_t Total() const { return m_total; }

private:
    std::uint64_t m_total = 0;
    std::map<std::uint32_t, std::int32_t> m_lastXrunCount;
};

} // namespace usbd
