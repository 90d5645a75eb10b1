// SPDX-License-Identifier: GPL-2.0-or-later
// Which values of the model outlive the service: names, rankings, the global
// settings and the clock sources; nothing that describes the hardware.
#pragma once

#include "sim/ModelData.h"

#include <nlohmann/json.hpp>

namespace sim {

class CPersistentState {
public:
    static nlohmann::json Snapshot(const SModelData& data);
    // Lays a snapshot over `data`: its values win for the devices and channels
    // it names; what it names that `data` does not have is ignored. Throws
    // CScenarioError, naming the field, for a snapshot of the wrong shape.
    static void Apply(const nlohmann::json& snapshot, SModelData& data);
};

} // namespace sim
