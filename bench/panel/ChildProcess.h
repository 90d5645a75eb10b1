// SPDX-License-Identifier: GPL-2.0-or-later
// A program started in the background that is ended (SIGTERM, then SIGKILL)
// and reaped when the object goes.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

class CChildProcess {
public:
    // Runs `program` with `arguments` in this process's environment; its
    // standard output and error go to /dev/null. Throws std::runtime_error
    // when it cannot be started.
    CChildProcess(const std::string& program, const std::vector<std::string>& arguments);
    ~CChildProcess();
    CChildProcess(const CChildProcess&) = delete;
    CChildProcess& operator=(const CChildProcess&) = delete;

    pid_t Pid() const { return m_pid; }
    bool Running() const;

private:
    pid_t m_pid = -1;
    mutable bool m_reaped = false;
};
