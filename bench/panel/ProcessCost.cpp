// SPDX-License-Identifier: GPL-2.0-or-later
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
    // rfind takes the last ')', so a command name that holds spaces or ')' itself does not shift
    // the field count. A line without any ')' is rejected.
    const std::size_t close = line.rfind(')');
    if (close == std::string::npos)
        return false;
    // The stream starts just before the state, which is field 3. Eleven reads cover fields 3 to
    // 13, so utime (14) and stime (15) come next.
    std::istringstream fields(line.substr(close + 1));
    std::string field;
    unsigned long long utime = 0;
    unsigned long long stime = 0;
    // After the name come the state (field 3) and fields 4..13.
    for (int i = 3; i <= 13 && fields >> field; ++i) {
    }
    // When the line ends early, the skipping loop stops short and this read fails.
    if (!(fields >> utime >> stime))
        return false;
    *ticks = utime + stime;
    return true;
}

// Voluntary and involuntary context switches of one task.
void ReadSwitches(const std::filesystem::path& statusPath, std::int64_t* voluntary, std::int64_t* involuntary)
{
    std::ifstream status(statusPath);
    std::string line;
    while (std::getline(status, line)) {
        // Matching only at position 0 keeps "voluntary_ctxt_switches:" from hitting the
        // "nonvoluntary_ctxt_switches:" line, which contains it. A key that never appears leaves
        // its total as it was, which is zero for a fresh STaskCost.
        const auto value = [&line](const char* key, std::int64_t* total) {
            const std::string prefix = std::string(key) + ":";
            if (line.rfind(prefix, 0) == 0)
                *total = std::stoll(line.substr(prefix.size()));
        };
        value("voluntary_ctxt_switches", voluntary);
        value("nonvoluntary_ctxt_switches", involuntary);
    }
}

// Run time of one task in milliseconds.
double ReadRunMs(const std::filesystem::path& schedstatPath)
{
    std::ifstream schedstat(schedstatPath);
    unsigned long long runNs = 0;
    // The first schedstat field is run time in nanoseconds, so 1500000 ns gives 1.5 ms. A file
    // that cannot be read gives 0.
    return schedstat >> runNs ? static_cast<double>(runNs) / 1e6 : 0.0;
}

} // namespace

// Starts by resetting the object, so a failed or repeated reading keeps no sums or threads from an
// earlier one. The process-wide ticks are read first, and if they fail the reading ends.
// Per-thread files that cannot be read only leave that thread's values at zero.
bool SProcessCost::Read(pid_t pid)
{
    *this = SProcessCost{};
    const std::filesystem::path proc = "/proc/" + std::to_string(pid);
    unsigned long long ticks = 0;
    if (!ReadTicks((proc / "stat").string(), &ticks))
        return false;
    // Clock ticks are converted to milliseconds; with 100 ticks per second, 250 ticks give 250 *
    // 1000 / 100 = 2500 ms.
    tickMs = static_cast<double>(ticks) * 1000.0 / static_cast<double>(sysconf(_SC_CLK_TCK));
    std::error_code error;
    // The error_code form reports a failure to open the directory through error instead of
    // throwing. A thread whose files are gone by the time they are read is kept with zeros.
    for (const auto& task : std::filesystem::directory_iterator(proc / "task", error)) {
        STaskCost cost;
        ReadSwitches(task.path() / "status", &cost.voluntarySwitches, &cost.involuntarySwitches);
        cost.runMs = ReadRunMs(task.path() / "schedstat");
        runMs += cost.runMs;
        voluntarySwitches += cost.voluntarySwitches;
        involuntarySwitches += cost.involuntarySwitches;
        // Keyed by thread id, taken from the directory name, so that operator- can pair each
        // thread with its earlier reading.
        m_tasks[static_cast<pid_t>(std::stol(task.path().filename().string()))] = cost;
    }
    // True only when the task directory could be listed.
    return !error;
}

SProcessCost SProcessCost::operator-(const SProcessCost& earlier) const
{
    // The result carries only sums; its own m_tasks stays empty.
    SProcessCost delta;
    delta.tickMs = tickMs - earlier.tickMs;
    for (const auto& [tid, later] : m_tasks) {
        const auto found = earlier.m_tasks.find(tid);
        // A thread absent from the earlier reading is compared with zeros, so all of its past
        // counts: a new thread at 3 ms adds 3 ms.
        const STaskCost before = found != earlier.m_tasks.end() ? found->second : STaskCost{};
        delta.runMs += later.runMs - before.runMs;
        delta.voluntarySwitches += later.voluntarySwitches - before.voluntarySwitches;
        delta.involuntarySwitches += later.involuntarySwitches - before.involuntarySwitches;
    }
    // Threads present earlier but gone now add only to endedThreads. Their run time and switches
    // since the earlier reading are not in the sums.
    for (const auto& entry : earlier.m_tasks)
        delta.endedThreads += m_tasks.count(entry.first) == 0 ? 1 : 0;
    return delta;
}
