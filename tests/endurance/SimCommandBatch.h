// SPDX-License-Identifier: GPL-2.0-or-later
// Many commands to the running substitute driver without a process per
// command: each goes over its own connection to the service's control
// socket (one JSON array of words and a newline in, one JSON answer out),
// with a bounded number of them in flight at once.
#pragma once

#include <string>
#include <vector>

namespace e2e {

class CSimCommandBatch {
public:
    // Connections open at the same time; the service serves them all from
    // one thread, so more would only queue in its backlog.
    static constexpr std::size_t kInFlight = 16;

    // Runs every command in order of sending; returns how many answered
    // with exit code 0.
    static std::size_t Run(const std::vector<std::vector<std::string>>& commands);
};

} // namespace e2e
