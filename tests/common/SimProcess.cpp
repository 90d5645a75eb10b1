// SPDX-License-Identifier: GPL-2.0-or-later
#include "tests/common/SimProcess.h"

#include "driver/control_interface.h"
#include "platform/Namespace.h"
#include "platform/UniqueFd.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

namespace simtest {

namespace {

using Clock = std::chrono::steady_clock;

constexpr auto kStartTimeout = std::chrono::seconds(10);
constexpr auto kQuitTimeout = std::chrono::seconds(2);
constexpr auto kCommandTimeout = std::chrono::seconds(60);

std::string TemporaryFolder()
{
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    return runtime != nullptr && runtime[0] != '\0' ? runtime : "/tmp";
}

// A new empty file named after `stem` in the temporary folder.
std::string MakeTemporaryFile(const std::string& stem, const std::string& contents)
{
    std::string path = TemporaryFolder() + "/" + stem + "-XXXXXX";
    std::vector<char> name(path.begin(), path.end());
    name.push_back('\0');
    if (!plat::CUniqueFd(mkstemp(name.data())).Valid())
        throw std::runtime_error("cannot create a temporary file in " + TemporaryFolder());
    path = name.data();
    std::ofstream(path, std::ios::binary) << contents;
    return path;
}

std::vector<char*> ArgumentVector(std::vector<std::string>& words)
{
    std::vector<char*> argv;
    for (std::string& word : words)
        argv.push_back(word.data());
    argv.push_back(nullptr);
    return argv;
}

// Runs `words` with stdout and stderr on the given descriptors; -1 on failure.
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
        dup2(outFd, STDOUT_FILENO);
        dup2(errFd, STDERR_FILENO);
        execv(argv[0], argv.data());
        _exit(127);
    }
    return pid;
}

int ExitCodeOf(int status)
{
    if (WIFEXITED(status))
        return WEXITSTATUS(status);
    return 128 + (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
}

// Waits for `pid` up to `timeout`; true when it has been reaped.
bool WaitFor(pid_t pid, Clock::duration timeout, int* status = nullptr)
{
    const auto deadline = Clock::now() + timeout;
    for (;;) {
        int raw = 0;
        const pid_t done = waitpid(pid, &raw, WNOHANG);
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

} // namespace

CTempRuntimeDir::CTempRuntimeDir()
{
    char name[] = "/tmp/merlox-test-XXXXXX";
    if (mkdtemp(name) == nullptr)
        throw std::runtime_error("cannot create a temporary runtime folder");
    m_path = name;
    if (const char* previous = std::getenv("XDG_RUNTIME_DIR"))
        m_previous = previous;
    setenv("XDG_RUNTIME_DIR", m_path.c_str(), 1);
}

CTempRuntimeDir::~CTempRuntimeDir()
{
    if (m_previous)
        setenv("XDG_RUNTIME_DIR", m_previous->c_str(), 1);
    else
        unsetenv("XDG_RUNTIME_DIR");
    std::error_code ignored;
    std::filesystem::remove_all(m_path, ignored);
}

std::string CSimProcess::SimPath()
{
    return MERLOX_SIM_PATH;
}

std::string CSimProcess::DevicePath()
{
    return plat::NamespaceRoot() + "/dev/" + zav::kInterfaceName;
}

std::string CSimProcess::ControlPath()
{
    return plat::NamespaceRoot() + "/sim-control";
}

CSimProcess::CSimProcess(std::string scenarioJson, std::vector<std::string> extraServeArgs)
    : m_extraArgs(std::move(extraServeArgs))
{
    if (!scenarioJson.empty())
        m_scenarioPath = MakeTemporaryFile("scenario", scenarioJson);
    m_stderrPath = MakeTemporaryFile("sim-stderr", {});
    try {
        Start();
    } catch (...) {
        if (!m_scenarioPath.empty())
            unlink(m_scenarioPath.c_str());
        unlink(m_stderrPath.c_str());
        throw;
    }
}

CSimProcess::~CSimProcess()
{
    if (Running()) {
        // The quit command is not waited for: a service that hangs must not
        // hold the test up for longer than the quit timeout.
        const plat::CUniqueFd nullFd(open("/dev/null", O_WRONLY | O_CLOEXEC));
        const pid_t quit = Spawn({SimPath(), "quit"}, nullFd.Get(), nullFd.Get());
        if (!WaitFor(m_pid, kQuitTimeout))
            Kill();
        m_pid = -1;
        if (quit > 0 && !WaitFor(quit, kQuitTimeout)) {
            kill(quit, SIGKILL);
            waitpid(quit, nullptr, 0);
        }
    }
    if (!m_scenarioPath.empty())
        unlink(m_scenarioPath.c_str());
    unlink(m_stderrPath.c_str());
}

void CSimProcess::Start()
{
    if (Running())
        throw std::runtime_error("the service is running already");
    // The service publishes its control socket last, once everything else is
    // in place. One killed earlier leaves it behind; it must not pass for the
    // new one being ready.
    const std::string controlPath = ControlPath();
    unlink(controlPath.c_str());

    std::vector<std::string> words = {SimPath(), "serve"};
    if (!m_scenarioPath.empty()) {
        words.push_back("--scenario");
        words.push_back(m_scenarioPath);
    }
    words.insert(words.end(), m_extraArgs.begin(), m_extraArgs.end());
    const plat::CUniqueFd errFd(open(m_stderrPath.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC));
    const plat::CUniqueFd nullFd(open("/dev/null", O_WRONLY | O_CLOEXEC));
    const pid_t pid = Spawn(std::move(words), nullFd.Get(), errFd.Get());
    if (pid < 0)
        throw std::runtime_error("cannot start " + SimPath());
    m_pid = pid;

    const auto deadline = Clock::now() + kStartTimeout;
    for (;;) {
        struct stat info {};
        if (stat(controlPath.c_str(), &info) == 0 && S_ISSOCK(info.st_mode))
            return;
        int status = 0;
        if (waitpid(m_pid, &status, WNOHANG) == m_pid) {
            m_pid = -1;
            throw std::runtime_error("merlox-usb-sim serve ended: " + FileText(m_stderrPath));
        }
        if (Clock::now() >= deadline) {
            Kill();
            throw std::runtime_error("merlox-usb-sim serve did not start within 10 s");
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}

bool CSimProcess::Running() const
{
    if (m_pid <= 0)
        return false;
    int status = 0;
    if (waitpid(m_pid, &status, WNOHANG) == 0)
        return true;
    m_pid = -1;
    return false;
}

void CSimProcess::Kill()
{
    if (m_pid <= 0)
        return;
    kill(m_pid, SIGKILL);
    waitpid(m_pid, nullptr, 0);
    m_pid = -1;
}

int CSimProcess::Run(const std::vector<std::string>& args, std::string* out, std::string* err) const
{
    std::vector<std::string> words = {SimPath()};
    words.insert(words.end(), args.begin(), args.end());
    plat::CUniqueFd readEnds[2];
    pid_t pid = -1;
    {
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
        throw std::runtime_error("cannot start " + SimPath());

    std::string texts[2];
    pollfd fds[2] = {{readEnds[0].Get(), POLLIN, 0}, {readEnds[1].Get(), POLLIN, 0}};
    const auto deadline = Clock::now() + kCommandTimeout;
    while ((fds[0].fd >= 0 || fds[1].fd >= 0) && Clock::now() < deadline) {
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

nlohmann::json CSimProcess::State() const
{
    std::string out;
    std::string err;
    if (Run({"state"}, &out, &err) != 0)
        throw std::runtime_error("merlox-usb-sim state failed: " + err);
    return nlohmann::json::parse(out);
}

nlohmann::json CSimProcess::Log() const
{
    std::string out;
    std::string err;
    if (Run({"log"}, &out, &err) != 0)
        throw std::runtime_error("merlox-usb-sim log failed: " + err);
    return nlohmann::json::parse(out);
}

void CSimProcess::ClearLog() const
{
    std::string err;
    if (Run({"log", "--clear"}, nullptr, &err) != 0)
        throw std::runtime_error("merlox-usb-sim log --clear failed: " + err);
}

} // namespace simtest
