// SPDX-License-Identifier: GPL-2.0-or-later
#include "sim/CommandProcessor.h"

#include "driver/control_interface.h"
#include "sim/Scenario.h"
#include "service/TextLine.h"

#include <algorithm>

namespace sim {

namespace {

// Run has no branch for log or quit, so if either reaches it, it is answered as an unknown
// command.
const char* const kCommands[] = {"state", "log", "plug", "unplug", "stream", "dropouts", "notify", "fail", "quit"};

// A failed result with exit code 1 and the message in error; every other member stays as a fresh
// SCommandResult holds it.
SCommandResult Error(std::string message)
{
    SCommandResult result;
    result.exitCode = 1;
    result.error = std::move(message);
    return result;
}

// A word of the command line in a message, bounded and kept on one line.
std::string Quoted(const std::string& word)
{
    return "\"" + svc::OneLine(svc::Excerpt(word, 64)) + "\"";
}

SCommandResult Usage(const std::string& command, const char* usage)
{
    return Error("bad arguments for " + command + ", use: " + usage);
}

} // namespace

bool CCommandProcessor::IsCommand(const std::string& name)
{
    return std::find(std::begin(kCommands), std::end(kCommands), name) != std::end(kCommands);
}

// Plain decimal, or hex after 0x or 0X, with no sign or spaces. For example, "0x1F" gives 31 and
// "4294967295" gives the largest value. "4294967296" passes the length test but goes over
// 0xFFFFFFFF at its last digit, so it is refused.
std::optional<std::uint32_t> CCommandProcessor::ParseNumber(const std::string& word)
{
    // "0x" on its own has only two characters, so it is read as decimal and fails on the 'x'.
    const bool hex = word.size() > 2 && word[0] == '0' && (word[1] == 'x' || word[1] == 'X');
    const std::string digits = hex ? word.substr(2) : word;
    // The ten-digit bound also refuses zero-padded numbers such as "00000000001". It keeps the
    // 64-bit accumulator far from overflow, because the value is checked after every digit.
    if (digits.empty() || digits.size() > 10)
        return std::nullopt;
    std::uint64_t value = 0;
    for (const char c : digits) {
        unsigned digit = 0;
        if (c >= '0' && c <= '9')
            digit = static_cast<unsigned>(c - '0');
        else if (hex && c >= 'a' && c <= 'f')
            digit = static_cast<unsigned>(c - 'a' + 10);
        else if (hex && c >= 'A' && c <= 'F')
            digit = static_cast<unsigned>(c - 'A' + 10);
        else
            return std::nullopt;
        value = value * (hex ? 16 : 10) + digit;
        if (value > 0xFFFFFFFFull)
            return std::nullopt;
    }
    return static_cast<std::uint32_t>(value);
}

// Each branch tests the exact well-formed shape first. A known command with the wrong words then
// falls to its own Usage branch, and only an unknown name reaches the final error. Successful
// branches fill one part of result: the printed state, a model change or a notification.
SCommandResult CCommandProcessor::Run(const std::vector<std::string>& args, std::uint64_t connectionsAccepted)
{
    if (args.empty())
        return Error("no command given");
    const std::string& command = args[0];
    const std::size_t count = args.size();
    SCommandResult result;
    if (command == "state" && count == 1) {
        // The model's JSON, plus the number of accepted connections, printed with two-space
        // indentation.
        nlohmann::json state = CScenario::ToJson(m_model.Data());
        state["connectionsAccepted"] = connectionsAccepted;
        result.out = state.dump(2);
    } else if (command == "state") {
        return Usage(command, "state");
    } else if (command == "plug" || command == "unplug") {
        return Plug(args, command == "plug");
    } else if (command == "stream" && count == 2 && (args[1] == "start" || args[1] == "stop")) {
        // Only the change part of the model's outcome is kept; its status is not looked at.
        result.change = m_model.SetStreaming(args[1] == "start").change;
    } else if (command == "stream") {
        return Usage(command, "stream start|stop");
    } else if (command == "dropouts" && count == 3 && args[1] == "add" && ParseNumber(args[2])) {
        result.change = m_model.AddDropOuts(*ParseNumber(args[2])).change;
    } else if (command == "dropouts") {
        return Usage(command, "dropouts add N");
    } else if (command == "notify" && count == 2 && ParseNumber(args[1])) {
        // The number is only stored in the result; nothing here sends it.
        result.notification = ParseNumber(args[1]);
    } else if (command == "notify") {
        return Usage(command, "notify TYPE");
    } else if (command == "fail") {
        return Fail(args);
    } else {
        return Error("unknown command " + Quoted(command));
    }
    return result;
}

// Any status other than ERROR_SUCCESS from the model is reported as an unknown device. The message
// quotes the ID word as it was typed, not the parsed number.
SCommandResult CCommandProcessor::Plug(const std::vector<std::string>& args, bool connect)
{
    const std::string& command = args[0];
    if (args.size() != 2 || !ParseNumber(args[1]))
        return Usage(command, connect ? "plug ID" : "unplug ID");
    const SOutcome outcome = m_model.Plug(*ParseNumber(args[1]), connect);
    if (outcome.status != ERROR_SUCCESS)
        return Error("unknown device " + Quoted(args[1]));
    SCommandResult result;
    result.change = outcome.change;
    return result;
}

// COUNT defaults to 1 and SKIP to 0. For example, "fail 0x10 5 3" passes code 16, status 5, times
// 3 and skip 0 to InjectFailure. The code must be one zav::FindRequest knows, while the status is
// passed on unchecked.
SCommandResult CCommandProcessor::Fail(const std::vector<std::string>& args)
{
    constexpr const char* kUsage = "fail CODE STATUS [COUNT [SKIP]]";
    if (args.size() < 3 || args.size() > 5)
        return Usage(args[0], kUsage);
    const std::optional<std::uint32_t> code = ParseNumber(args[1]);
    const std::optional<std::uint32_t> status = ParseNumber(args[2]);
    const std::optional<std::uint32_t> times = args.size() >= 4 ? ParseNumber(args[3]) : std::optional<std::uint32_t>(1);
    const std::optional<std::uint32_t> skip = args.size() == 5 ? ParseNumber(args[4]) : std::optional<std::uint32_t>(0);
    if (!code || !status || !times || !skip)
        return Usage(args[0], kUsage);
    if (zav::FindRequest(*code) == nullptr)
        return Error("unknown request code " + Quoted(args[1]));
    m_dispatcher.InjectFailure(*code, *status, *times, *skip);
    // Success with nothing to print and no change.
    return {};
}

} // namespace sim
