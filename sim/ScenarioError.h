// SPDX-License-Identifier: GPL-2.0-or-later
// The error of a scenario or state file that does not follow the schema.
#pragma once

#include <stdexcept>

namespace sim {

// what() names the field first, for example
// "devices[1].samplingRates[0]: expected an integer from 1 to 4294967295".
class CScenarioError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

} // namespace sim
