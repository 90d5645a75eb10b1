// What a running process has cost so far, read from /proc: processor time of
// all its threads and how often they went to sleep and woke again.
#pragma once

#include <sys/types.h>

#include <cstdint>

struct SProcessCost {
    // utime + stime of /proc/PID/stat, in milliseconds (clock-tick resolution).
    double tickMs = 0;
    // Sum of every thread's run time from /proc/PID/task/*/schedstat, in
    // milliseconds (nanosecond resolution).
    double runMs = 0;
    // Sum of the voluntary and involuntary context switches of the threads
    // alive at the reading (a thread that ended takes its count with it).
    std::int64_t voluntarySwitches = 0;
    std::int64_t involuntarySwitches = 0;

    // False when the process is gone or /proc cannot be read.
    bool Read(pid_t pid);

    SProcessCost operator-(const SProcessCost& earlier) const;
};
