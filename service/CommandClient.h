// SPDX-License-Identifier: GPL-2.0-or-later
// The side of a driver service's commands (`merlox-usb-sim state`,
// `merlox-usbd log`, ...) that talks to the running service.
#pragma once

#include <string>
#include <vector>

namespace svc {

class CCommandClient {
public:
    // Sends the command to the service's socket `socketName` in the current
    // namespace, prints its output on stdout and any failure as one line on
    // stderr, prefixed with `program`. Returns the exit code: 0 on success.
    // Standard output stays open: the program finishes it.
    static int Run(const std::string& program, const std::string& socketName, const std::vector<std::string>& args);
};

} // namespace svc
