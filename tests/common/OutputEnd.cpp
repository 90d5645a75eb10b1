// SPDX-License-Identifier: GPL-2.0-or-later
#include "tests/common/OutputEnd.h"

#include "platform/UniqueFd.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>

namespace simtest {

namespace {

// The descriptor the command's standard output goes to.
plat::CUniqueFd OpenTarget(EOutputTarget target)
{
    if (target == EOutputTarget::FullDisk)
        return plat::CUniqueFd(open("/dev/full", O_WRONLY | O_CLOEXEC));
    int ends[2];
    if (pipe2(ends, O_CLOEXEC) != 0)
        return plat::CUniqueFd();
    close(ends[0]);
    return plat::CUniqueFd(ends[1]);
}

} // namespace

SOutputEnd RunWithOutputTo(const std::vector<std::string>& argv, EOutputTarget target)
{
    SOutputEnd end;
    plat::CUniqueFd out = OpenTarget(target);
    int errEnds[2];
    if (!out.Valid() || argv.empty() || pipe2(errEnds, O_CLOEXEC) != 0)
        return end;
    plat::CUniqueFd errRead(errEnds[0]);
    plat::CUniqueFd errWrite(errEnds[1]);
    std::vector<char*> words;
    for (const std::string& word : argv)
        words.push_back(const_cast<char*>(word.c_str()));
    words.push_back(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
        std::signal(SIGPIPE, target == EOutputTarget::GoneReaderSigpipeIgnored ? SIG_IGN : SIG_DFL);
        dup2(out.Get(), STDOUT_FILENO);
        dup2(errWrite.Get(), STDERR_FILENO);
        execv(words[0], words.data());
        _exit(127);
    }
    out.Reset();
    errWrite.Reset();
    if (pid < 0)
        return end;
    char buffer[4096];
    for (;;) {
        const ssize_t got = read(errRead.Get(), buffer, sizeof buffer);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            break;
        end.err.append(buffer, static_cast<std::size_t>(got));
    }
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    end.exited = WIFEXITED(status);
    end.code = end.exited ? WEXITSTATUS(status) : -1;
    end.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
    return end;
}

} // namespace simtest
