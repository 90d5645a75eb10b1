// SPDX-License-Identifier: GPL-2.0-or-later
// What a running process holds, read from /proc: its threads, its open
// descriptors and its resident memory.
#pragma once

#include <sys/types.h>

#include <string>

namespace e2e {

struct SProcessResources {
    int threads = -1;
    int descriptors = -1;
    long rssKiB = -1;
    // User and system time in clock ticks: unchanged over a while means idle.
    long long cpuTicks = -1;

    static SProcessResources Of(pid_t pid);
    std::string ToString() const;
};

} // namespace e2e
