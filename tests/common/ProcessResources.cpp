// SPDX-License-Identifier: GPL-2.0-or-later
#include "tests/common/ProcessResources.h"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

namespace e2e {

namespace {

// Counting /proc/PID/task gives threads and /proc/PID/fd open descriptors; -1 when the folder
// cannot be read or iteration fails, for example once the process has ended.
int CountEntries(const std::string& folder)
{
    std::error_code error;
    std::filesystem::directory_iterator it(folder, error);
    if (error)
        return -1;
    int count = 0;
    for (; it != std::filesystem::directory_iterator(); it.increment(error)) {
        if (error)
            return -1;
        ++count;
    }
    return count;
}

long ResidentKiB(const std::string& statusFile)
{
    std::ifstream status(statusFile);
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmRSS:", 0) == 0)
            return std::stol(line.substr(6));
    }
    return -1;
}

long long CpuTicks(const std::string& statFile)
{
    // The command name in parentheses may hold spaces; the fields counted
    // start after its closing parenthesis, with the state as field 3.
    std::ifstream stat(statFile);
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    // The last parenthesis is taken, since the name itself may contain one.
    const std::size_t end = text.rfind(')');
    if (end == std::string::npos)
        return -1;
    std::istringstream fields(text.substr(end + 1));
    std::string field;
    long long ticks = 0;
    // Fields 14 and 15 are user and system time, so 120 and 30 give 150; a short line ends the
    // loop early, keeping what was summed.
    for (int number = 3; number <= 15 && fields >> field; ++number) {
        if (number >= 14)
            ticks += std::stoll(field);
    }
    return ticks;
}

} // namespace

// A field that cannot be read stays -1.
SProcessResources SProcessResources::Of(pid_t pid)
{
    const std::string folder = "/proc/" + std::to_string(pid);
    SProcessResources resources;
    resources.threads = CountEntries(folder + "/task");
    resources.descriptors = CountEntries(folder + "/fd");
    resources.rssKiB = ResidentKiB(folder + "/status");
    resources.cpuTicks = CpuTicks(folder + "/stat");
    return resources;
}

std::string SProcessResources::ToString() const
{
    std::ostringstream text;
    // cpuTicks is left out of the text.
    text << threads << " threads, " << descriptors << " descriptors, " << rssKiB << " KiB resident";
    return text.str();
}

} // namespace e2e
