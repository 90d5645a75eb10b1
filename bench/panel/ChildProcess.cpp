// SPDX-License-Identifier: GPL-2.0-or-later
#include "ChildProcess.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <stdexcept>
#include <thread>

extern char** environ;

CChildProcess::CChildProcess(const std::string& program, const std::vector<std::string>& arguments)
{
    // The argument vector points into the caller's strings and ends with the null entry
    // posix_spawn requires.
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const std::string& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The child's standard output and error go to /dev/null, while standard input is inherited.
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    // posix_spawn returns an error number rather than setting errno, and m_pid is meaningful only
    // when it returns zero.
    const int spawned = posix_spawn(&m_pid, program.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0)
        throw std::runtime_error("cannot start " + program);
}

CChildProcess::~CChildProcess()
{
    if (!Running())
        return;
    kill(m_pid, SIGTERM);
    // SIGTERM gets 30 polls 100 ms apart (about 3 s) before SIGKILL and a blocking wait.
    for (int i = 0; i < 30; ++i) {
        if (waitpid(m_pid, nullptr, WNOHANG) == m_pid)
            return;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    kill(m_pid, SIGKILL);
    waitpid(m_pid, nullptr, 0);
}

bool CChildProcess::Running() const
{
    // A waitpid result of the pid or -1 marks the child gone for good, so it is never waited on
    // again.
    if (!m_reaped && waitpid(m_pid, nullptr, WNOHANG) != 0)
        m_reaped = true;
    return !m_reaped;
}
