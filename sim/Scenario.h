// SPDX-License-Identifier: GPL-2.0-or-later
// Scenarios: the JSON description of the devices and settings a service
// starts with, and the JSON picture of the model that `state` prints.
#pragma once

#include "sim/ModelData.h"
#include "sim/ScenarioError.h"

#include <nlohmann/json.hpp>

#include <string>

namespace sim {

class CScenario {
public:
    // Fields left out take their defaults; anything else that is wrong throws.
    static SModelData Parse(const nlohmann::json& scenario);
    // Parse of the text of a scenario file.
    static SModelData ParseText(const std::string& text);
    // The built-in demonstration set of three devices.
    static SModelData Demonstration();
    // The model in the scenario schema, plus `streaming`, `dropOuts` and each
    // device's `connected` and `ranking`.
    static nlohmann::json ToJson(const SModelData& data);
};

} // namespace sim
