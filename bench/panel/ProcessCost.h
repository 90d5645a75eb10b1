// SPDX-License-Identifier: GPL-2.0-or-later
// What a running process has cost so far, read from /proc: processor time of
// all its threads and how often they went to sleep and woke again.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <map>

struct SProcessCost {
    // utime + stime of /proc/PID/stat, in milliseconds (clock-tick resolution);
    // threads that ended are counted in it.
    double tickMs = 0;
    // Sum of every thread's run time from /proc/PID/task/*/schedstat, in
    // milliseconds (nanosecond resolution).
    double runMs = 0;
    // Sum of the voluntary and involuntary context switches of the threads.
    std::int64_t voluntarySwitches = 0;
    std::int64_t involuntarySwitches = 0;
    // In a difference: threads alive at the earlier reading and gone at the
    // later one. What they did in between is not in the sums above.
    int endedThreads = 0;

    // False when the process is gone or /proc cannot be read.
    bool Read(pid_t pid);

    // Thread by thread, so that a thread that ends in between does not take
    // its whole past out of the difference; one that started counts whole.
    SProcessCost operator-(const SProcessCost& earlier) const;

private:
    struct STaskCost {
        double runMs = 0;
        std::int64_t voluntarySwitches = 0;
        std::int64_t involuntarySwitches = 0;
    };

    std::map<pid_t, STaskCost> m_tasks;
};
