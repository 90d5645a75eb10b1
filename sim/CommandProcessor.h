// SPDX-License-Identifier: GPL-2.0-or-later
// The commands of the control socket (`state`, `plug`, `stream`, `fail`, ...):
// checks their words and runs them against the model.
#pragma once

#include "sim/LogReply.h"
#include "sim/RequestDispatcher.h"
#include "sim/RequestLog.h"
#include "sim/SimModel.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace sim {

struct SCommandResult {
    int exitCode = 0;
    std::string out;   // for stdout
    std::optional<CLogReply> log; // `log`: for stdout instead of `out`
    std::string error; // one line for stderr when exitCode is not 0
    EChange change = EChange::None;
    std::optional<std::uint32_t> notification; // `notify TYPE`
    bool quit = false;
};

class CCommandProcessor {
public:
    CCommandProcessor(CSimModel& model, CRequestDispatcher& dispatcher, CRequestLog& log)
        : m_model(model), m_dispatcher(dispatcher), m_log(log)
    {
    }

    // `connectionsAccepted` goes into the `state` picture.
    SCommandResult Run(const std::vector<std::string>& args, std::uint64_t connectionsAccepted);

    // Whether `name` is a command this processor runs (all but `serve`).
    static bool IsCommand(const std::string& name);
    // A 32-bit number in decimal or with a 0x prefix in hexadecimal.
    static std::optional<std::uint32_t> ParseNumber(const std::string& word);

private:
    SCommandResult Plug(const std::vector<std::string>& args, bool connect);
    SCommandResult Fail(const std::vector<std::string>& args);

    CSimModel& m_model;
    CRequestDispatcher& m_dispatcher;
    CRequestLog& m_log;
};

} // namespace sim
