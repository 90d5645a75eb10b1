// SPDX-License-Identifier: GPL-2.0-or-later
// `merlox-usb-sim serve [--scenario FILE] [--state FILE]`.
#pragma once

#include <string>
#include <vector>

namespace sim {

class CServeCommand {
public:
    // Loads the scenario and the state, serves until stopped. Returns the
    // exit code; every failure is one line on stderr.
    static int Run(const std::vector<std::string>& args);
};

} // namespace sim
