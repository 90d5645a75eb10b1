// SPDX-License-Identifier: GPL-2.0-or-later
#include "tests/common/Subprocess.h"

#include "platform/UniqueFd.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

namespace simtest {

namespace {

using Clock = std::chrono::steady_clock;

// Bounds how long RunProgram reads a command's output before closing its pipes; the process then
// gets 5 more seconds to end before SIGKILL, so a hung command costs at most about 65 s.
constexpr auto kCommandTimeout = std::chrono::seconds(60);

// An empty XDG_RUNTIME_DIR counts as unset, so a file path never starts at the root folder as "/"
// + stem.
std::string TemporaryFolder()
{
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    return runtime != nullptr && runtime[0] != '\0' ? runtime : "/tmp";
}

// The pointers point into `words`, which must stay alive and unchanged until execv; the trailing
// null ends the list as execv requires.
std::vector<char*> ArgumentVector(std::vector<std::string>& words)
{
    std::vector<char*> argv;
    for (std::string& word : words)
        argv.push_back(word.data());
    argv.push_back(nullptr);
    return argv;
}

} // namespace

std::string MakeTemporaryFile(const std::string& stem, const std::string& contents)
{
    // mkstemp replaces the six X characters in place, so it needs a writable, null-terminated
    // copy; the unique file it creates is then reopened by name to write the contents.
    std::string path = TemporaryFolder() + "/" + stem + "-XXXXXX";
    std::vector<char> name(path.begin(), path.end());
    name.push_back('\0');
    if (!plat::CUniqueFd(mkstemp(name.data())).Valid())
        throw std::runtime_error("cannot create a temporary file in " + TemporaryFolder());
    path = name.data();
    std::ofstream(path, std::ios::binary) << contents;
    return path;
}

pid_t Spawn(std::vector<std::string> words, int outFd, int errFd)
{
    std::vector<char*> argv = ArgumentVector(words);
    const pid_t parent = getpid();
    const pid_t pid = fork();
    if (pid == 0) {
        // A test that crashes cannot end its services; the kernel does,
        // rather than leave them serving nobody.
        if (prctl(PR_SET_PDEATHSIG, SIGTERM) != 0 || getppid() != parent)
            _exit(127);
        // The copies made by dup2 do not carry close-on-exec, so the given descriptors survive
        // execv as stdout and stderr even when they were opened with O_CLOEXEC.
        dup2(outFd, STDOUT_FILENO);
        dup2(errFd, STDERR_FILENO);
        execv(argv[0], argv.data());
        // Reached only when execv fails; 127 is the shell's code for a command that cannot be run,
        // and _exit skips the atexit handlers and stdio buffers copied by fork.
        _exit(127);
    }
    return pid;
}

int ExitCodeOf(int status)
{
    if (WIFEXITED(status))
        return WEXITSTATUS(status);
    // For example, a child killed by SIGKILL (9) gives 137; a status that is neither an exit nor a
    // signal gives 128.
    return 128 + (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
}

bool WaitFor(pid_t pid, Clock::duration timeout, int* status)
{
    const auto deadline = Clock::now() + timeout;
    for (;;) {
        int raw = 0;
        const pid_t done = waitpid(pid, &raw, WNOHANG);
        // ECHILD means there is no such child left to wait for, which is taken as done; `raw`
        // stays 0 then, so the status reads as exit code 0.
        if (done == pid || (done < 0 && errno == ECHILD)) {
            if (status != nullptr)
                *status = raw;
            return true;
        }
        if (Clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}

std::string FileText(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

bool ChildRunning(pid_t& pid)
{
    if (pid <= 0)
        return false;
    int status = 0;
    // waitpid with WNOHANG returns 0 only while the child runs; any other result, a reaped exit or
    // an error, makes `pid` -1 so later calls do not wait on a reused number.
    if (waitpid(pid, &status, WNOHANG) == 0)
        return true;
    pid = -1;
    return false;
}

void KillChild(pid_t& pid)
{
    if (pid <= 0)
        return;
    kill(pid, SIGKILL);
    // A blocking wait follows SIGKILL, which cannot be caught; it reaps the child so that no
    // zombie is left.
    waitpid(pid, nullptr, 0);
    pid = -1;
}

int RunProgram(std::vector<std::string> words, std::string* out, std::string* err)
{
    const std::string program = words.at(0);
    plat::CUniqueFd readEnds[2];
    pid_t pid = -1;
    {
        // The write ends live only in this block: once the child has its own copies, closing the
        // parent's lets read return 0 when the child exits; otherwise the loop below would run
        // until the deadline.
        plat::CUniqueFd writeEnds[2];
        for (int i = 0; i < 2; ++i) {
            int ends[2];
            if (pipe2(ends, O_CLOEXEC) != 0)
                throw std::runtime_error("pipe failed");
            readEnds[i].Reset(ends[0]);
            writeEnds[i].Reset(ends[1]);
        }
        pid = Spawn(std::move(words), writeEnds[0].Get(), writeEnds[1].Get());
    }
    if (pid < 0)
        throw std::runtime_error("cannot start " + program);

    std::string texts[2];
    pollfd fds[2] = {{readEnds[0].Get(), POLLIN, 0}, {readEnds[1].Get(), POLLIN, 0}};
    const auto deadline = Clock::now() + kCommandTimeout;
    while ((fds[0].fd >= 0 || fds[1].fd >= 0) && Clock::now() < deadline) {
        // The 100 ms poll limit lets the loop check the deadline even when the command writes
        // nothing; both pipes are read in one loop, so a child filling one pipe cannot block while
        // the other is waited on.
        if (poll(fds, 2, 100) < 0 && errno != EINTR)
            break;
        for (int i = 0; i < 2; ++i) {
            if (fds[i].fd < 0 || fds[i].revents == 0)
                continue;
            char buffer[65536];
            const ssize_t n = read(fds[i].fd, buffer, sizeof buffer);
            if (n > 0) {
                texts[i].append(buffer, static_cast<std::size_t>(n));
            } else if (n == 0 || errno != EINTR) {
                readEnds[i].Reset();
                fds[i].fd = -1;
            }
        }
    }
    // A command still writing when the time is up gets EPIPE rather than
    // waiting for a reader.
    for (plat::CUniqueFd& end : readEnds)
        end.Reset();
    int status = 0;
    if (!WaitFor(pid, std::chrono::seconds(5), &status)) {
        kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
    }
    if (out != nullptr)
        *out = std::move(texts[0]);
    if (err != nullptr)
        *err = std::move(texts[1]);
    return ExitCodeOf(status);
}

} // namespace simtest
