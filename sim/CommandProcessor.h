// SPDX-License-Identifier: GPL-2.0-or-later
// The substitute driver's own commands of the control socket (`state`,
// `plug`, `stream`, `fail`, ...): checks their words and runs them against
// the model. `log` and `quit` are the service core's.
#pragma once

#include "service/CommandResult.h"
#include "service/RequestDispatcher.h"
#include "sim/SimModel.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace sim {

using svc::SCommandResult;

class CCommandProcessor {
public:
    CCommandProcessor(CSimModel& model, svc::CRequestDispatcher& dispatcher)
        : m_model(model), m_dispatcher(dispatcher)
    {
    }

    // `connectionsAccepted` goes into the `state` picture.
    SCommandResult Run(const std::vector<std::string>& args, std::uint64_t connectionsAccepted);

    // Whether `name` is a command of the control socket (all but `serve`).
    static bool IsCommand(const std::string& name);
    // A 32-bit number in decimal or with a 0x prefix in hexadecimal.
    static std::optional<std::uint32_t> ParseNumber(const std::string& word);

private:
    SCommandResult Plug(const std::vector<std::string>& args, bool connect);
    SCommandResult Fail(const std::vector<std::string>& args);

    CSimModel& m_model;
    svc::CRequestDispatcher& m_dispatcher;
};

} // namespace sim
