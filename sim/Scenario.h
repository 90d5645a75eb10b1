// SPDX-License-Identifier: GPL-2.0-or-later
// Scenarios: the JSON description of the devices and settings a service
// starts with, and the JSON picture of the model that `state` prints.
#pragma once

#include "sim/ModelData.h"

#include <nlohmann/json.hpp>

#include <stdexcept>
#include <string>

namespace sim {

// A scenario that does not follow the schema; what() names the field first,
// for example "devices[1].samplingRates[0]: expected an integer from 1 to 4294967295".
class CScenarioError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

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
