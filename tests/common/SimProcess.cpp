// SPDX-License-Identifier: GPL-2.0-or-later
#include "tests/common/SimProcess.h"

#include "tests/common/Subprocess.h"

#include "driver/control_interface.h"
#include "platform/Namespace.h"
#include "platform/UniqueFd.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <thread>

namespace simtest {

namespace {

using Clock = std::chrono::steady_clock;

constexpr auto kStartTimeout = std::chrono::seconds(10);
constexpr auto kQuitTimeout = std::chrono::seconds(2);

} // namespace

CTempRuntimeDir::CTempRuntimeDir()
{
    // mkdtemp replaces the X characters in place and makes the folder with mode 0700.
    char name[] = "/tmp/merlox-test-XXXXXX";
    if (mkdtemp(name) == nullptr)
        throw std::runtime_error("cannot create a temporary runtime folder");
    m_path = name;
    // An unset variable leaves m_previous empty, so the destructor unsets it instead of setting an
    // empty value.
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
    // remove_all reports failure through `ignored` instead of throwing from the destructor.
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
    // An empty scenario runs serve without --scenario.
    if (!scenarioJson.empty())
        m_scenarioPath = MakeTemporaryFile("scenario", scenarioJson);
    // Made now, empty, because Start opens it without O_CREAT and truncates it on each start.
    m_stderrPath = MakeTemporaryFile("sim-stderr", {});
    // A throwing constructor runs no destructor, so the temporary files are removed here before
    // rethrowing.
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
        // Standard output and error of the quit command are discarded.
        const pid_t quit = Spawn({SimPath(), "quit"}, nullFd.Get(), nullFd.Get());
        // Kill follows when WaitFor reports the service has not ended within kQuitTimeout.
        if (!WaitFor(m_pid, kQuitTimeout))
            Kill();
        m_pid = -1;
        // A quit process still going after its own timeout is killed and reaped so none is left
        // behind.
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
    // O_TRUNC leaves only this start's messages for the failure text.
    const plat::CUniqueFd errFd(open(m_stderrPath.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC));
    const plat::CUniqueFd nullFd(open("/dev/null", O_WRONLY | O_CLOEXEC));
    const pid_t pid = Spawn(std::move(words), nullFd.Get(), errFd.Get());
    if (pid < 0)
        throw std::runtime_error("cannot start " + SimPath());
    m_pid = pid;

    const auto deadline = Clock::now() + kStartTimeout;
    for (;;) {
        struct stat info {};
        // Each round checks readiness first, then whether serve exited, then the 10 s deadline,
        // polling every 2 ms.
        if (stat(controlPath.c_str(), &info) == 0 && S_ISSOCK(info.st_mode))
            return;
        int status = 0;
        // A serve that exits is reaped here and m_pid cleared, and its stderr file gives the
        // reason.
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
    return ChildRunning(m_pid);
}

void CSimProcess::Kill()
{
    KillChild(m_pid);
}

int CSimProcess::Run(const std::vector<std::string>& args, std::string* out, std::string* err) const
{
    // SimPath comes first, so args are a subcommand and its options, such as {"log", "--clear"}.
    std::vector<std::string> words = {SimPath()};
    words.insert(words.end(), args.begin(), args.end());
    return RunProgram(std::move(words), out, err);
}

nlohmann::json CSimProcess::State() const
{
    std::string out;
    std::string err;
    if (Run({"state"}, &out, &err) != 0)
        throw std::runtime_error("merlox-usb-sim state failed: " + err);
    // nlohmann::json::parse throws on output that is not valid JSON.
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
    // Only standard error is kept, for the failure message.
    if (Run({"log", "--clear"}, nullptr, &err) != 0)
        throw std::runtime_error("merlox-usb-sim log --clear failed: " + err);
}

} // namespace simtest
