// SPDX-License-Identifier: GPL-2.0-or-later
// The side of `merlox-usb-sim state|plug|...` that talks to a running service.
#pragma once

#include <string>
#include <vector>

namespace sim {

class CCommandClient {
public:
    // Sends the command to the service of the current namespace, prints its
    // output on stdout and any failure as one line on stderr. Returns the
    // exit code: 0 on success.
    static int Run(const std::vector<std::string>& args);
};

} // namespace sim
