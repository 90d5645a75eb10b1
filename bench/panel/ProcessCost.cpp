#include "ProcessCost.h"

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace {

// Fields 14 and 15 of the stat line; the command name in parentheses may hold
// spaces, so counting starts after its closing parenthesis.
bool ReadTicks(const std::string& statPath, unsigned long long* ticks)
{
    std::ifstream stat(statPath);
    std::string line;
    if (!std::getline(stat, line))
        return false;
    const std::size_t close = line.rfind(')');
    if (close == std::string::npos)
        return false;
    std::istringstream fields(line.substr(close + 1));
    std::string field;
    unsigned long long utime = 0;
    unsigned long long stime = 0;
    // After the name come the state (field 3) and fields 4..13.
    for (int i = 3; i <= 13 && fields >> field; ++i) {
    }
    if (!(fields >> utime >> stime))
        return false;
    *ticks = utime + stime;
    return true;
}

void AddSwitches(const std::filesystem::path& statusPath, SProcessCost* cost)
{
    std::ifstream status(statusPath);
    std::string line;
    while (std::getline(status, line)) {
        const auto value = [&line](const char* key, std::int64_t* total) {
            const std::string prefix = std::string(key) + ":";
            if (line.rfind(prefix, 0) == 0)
                *total += std::stoll(line.substr(prefix.size()));
        };
        value("voluntary_ctxt_switches", &cost->voluntarySwitches);
        value("nonvoluntary_ctxt_switches", &cost->involuntarySwitches);
    }
}

void AddRunTime(const std::filesystem::path& schedstatPath, SProcessCost* cost)
{
    std::ifstream schedstat(schedstatPath);
    unsigned long long runNs = 0;
    if (schedstat >> runNs)
        cost->runMs += static_cast<double>(runNs) / 1e6;
}

} // namespace

bool SProcessCost::Read(pid_t pid)
{
    *this = SProcessCost{};
    const std::filesystem::path proc = "/proc/" + std::to_string(pid);
    unsigned long long ticks = 0;
    if (!ReadTicks((proc / "stat").string(), &ticks))
        return false;
    tickMs = static_cast<double>(ticks) * 1000.0 / static_cast<double>(sysconf(_SC_CLK_TCK));
    std::error_code error;
    for (const auto& task : std::filesystem::directory_iterator(proc / "task", error)) {
        AddSwitches(task.path() / "status", this);
        AddRunTime(task.path() / "schedstat", this);
    }
    return !error;
}

SProcessCost SProcessCost::operator-(const SProcessCost& earlier) const
{
    SProcessCost delta;
    delta.tickMs = tickMs - earlier.tickMs;
    delta.runMs = runMs - earlier.runMs;
    delta.voluntarySwitches = voluntarySwitches - earlier.voluntarySwitches;
    delta.involuntarySwitches = involuntarySwitches - earlier.involuntarySwitches;
    return delta;
}
