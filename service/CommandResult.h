// SPDX-License-Identifier: GPL-2.0-or-later
// What one command of a driver service's control socket comes to: the reply
// for the client and what the service does about it.
#pragma once

#include "service/DeviceModel.h"
#include "service/LogReply.h"

#include <cstdint>
#include <optional>
#include <string>

namespace svc {

struct SCommandResult {
    int exitCode = 0;
    std::string out;   // for stdout
    std::optional<CLogReply> log; // `log`: for stdout instead of `out`
    std::string error; // one line for stderr when exitCode is not 0
    EChange change = EChange::None;
    std::optional<std::uint32_t> notification; // a notification of this type for every client
    bool quit = false;
};

} // namespace svc
