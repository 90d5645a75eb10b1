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

// The three places standard output is sent; the last differs from the second only in the child's
// SIGPIPE action before exec.
enum class EOutputTarget { FullDisk, GoneReader, GoneReaderSigpipeIgnored };

struct SOutputEnd {
    bool exited = false; // ended normally, with `code`
    // -1 unless the command exited normally, and also when it could not be run at all.
    int code = -1;
    int signal = 0;      // the signal that ended it otherwise
    std::string err;     // all it wrote to standard error
};

// The descriptor the command's standard output goes to.
plat::CUniqueFd OpenTarget(EOutputTarget target)
{
    if (target == EOutputTarget::FullDisk)
        return plat::CUniqueFd(open("/dev/full", O_WRONLY | O_CLOEXEC));
    int ends[2];
    if (pipe2(ends, O_CLOEXEC) != 0)
        return plat::CUniqueFd();
    // Closing the read end at once leaves a pipe with no reader, so the command's first write to
    // it fails with EPIPE or raises SIGPIPE.
    close(ends[0]);
    return plat::CUniqueFd(ends[1]);
}

SOutputEnd RunWithOutputTo(const std::vector<std::string>& argv, EOutputTarget target)
{
    SOutputEnd end;
    plat::CUniqueFd out = OpenTarget(target);
    int errEnds[2];
    // On any set-up failure the result keeps exited false, code -1 and signal 0, which
    // OutputEndFaults then reports as a fault in every case.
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
        // The parent's SIGPIPE action is inherited across fork, and an ignored action is kept
        // across exec, so it is set explicitly either way.
        std::signal(SIGPIPE, target == EOutputTarget::GoneReaderSigpipeIgnored ? SIG_IGN : SIG_DFL);
        // dup2 clears close-on-exec on the new descriptor, so standard output and error survive
        // execv while the original descriptors close.
        dup2(out.Get(), STDOUT_FILENO);
        dup2(errWrite.Get(), STDERR_FILENO);
        execv(words[0], words.data());
        // 127 when execv fails, which the full-disk check then reports as exit 127.
        _exit(127);
    }
    // The parent drops its copies of both write ends; otherwise the stderr read below would never
    // see end of file.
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

} // namespace

std::string OutputEndFaults(const std::vector<std::string>& argv, const std::string& program)
{
    std::string faults;
    const SOutputEnd full = RunWithOutputTo(argv, EOutputTarget::FullDisk);
    const std::string line = program + ": write error: No space left on device\n";
    // The full-disk case passes only on exit status 1 with exactly that one line on standard
    // error.
    if (!full.exited || full.code != 1 || full.err != line)
        faults += "full disk: exit " + std::to_string(full.code) + ", signal " + std::to_string(full.signal)
            + ", said \"" + full.err + "\"\n";
    for (const EOutputTarget gone : {EOutputTarget::GoneReader, EOutputTarget::GoneReaderSigpipeIgnored}) {
        const SOutputEnd end = RunWithOutputTo(argv, gone);
        if (end.exited || end.signal != SIGPIPE || !end.err.empty())
            faults += std::string(gone == EOutputTarget::GoneReader ? "gone reader" : "gone reader, SIGPIPE ignored")
                + ": exit " + std::to_string(end.code) + ", signal " + std::to_string(end.signal) + ", said \""
                + end.err + "\"\n";
    }
    return faults;
}

} // namespace simtest
