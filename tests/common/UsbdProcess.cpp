// SPDX-License-Identifier: GPL-2.0-or-later
#include "tests/common/UsbdProcess.h"

#include "tests/common/Subprocess.h"
#include "tests/common/WireClient.h"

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
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <thread>

namespace usbdtest {

namespace {

using Clock = std::chrono::steady_clock;

// Limits both Start, waiting for the first answer, and WaitPipeWire, waiting for the connection
// state.
constexpr auto kStartTimeout = std::chrono::seconds(10);
constexpr auto kStopTimeout = std::chrono::seconds(5);
constexpr auto kTermTimeout = std::chrono::seconds(2);

// True when the control device answers the driver-info request.
bool DeviceAnswers()
{
    try {
        simtest::CWireClient client;
        // The client's constructor throws when nothing listens yet, and Request throws when the
        // service closes or stays silent for 5 s, so each failure reads as "not answering yet".
        return client.Request(IOCTL_ZAV_USB_GET_DRIVER_INFO, sizeof(_ZAV_USB_DRIVER_INFO)).status == ERROR_SUCCESS;
    } catch (const std::runtime_error&) {
        return false;
    }
}

} // namespace

std::string CUsbdProcess::UsbdPath()
{
    return MERLOX_USBD_PATH;
}

std::string CUsbdProcess::ControlPath()
{
    return plat::NamespaceRoot() + "/usbd-control";
}

CUsbdProcess::CUsbdProcess(EStart start)
{
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    // mkdtemp writes the random suffix into `pattern` in place and creates the folder with
    // owner-only access.
    std::string pattern = std::string(runtime != nullptr && runtime[0] != '\0' ? runtime : "/tmp") + "/usbd-XXXXXX";
    if (mkdtemp(pattern.data()) == nullptr)
        throw std::runtime_error("cannot create a folder for merlox-usbd's files");
    m_folder = pattern;
    m_procAsound = m_folder + "/asound";
    m_statePath = m_folder + "/state.json";
    m_stderrPath = m_folder + "/stderr";
    // The card folder must exist before the service is started with --proc-asound pointing at it.
    std::filesystem::create_directory(m_procAsound);
    if (start == EStart::Now)
        Start();
}

CUsbdProcess::~CUsbdProcess()
{
    // Running also reaps a service that ended on its own, so only a live one gets signals; SIGTERM
    // first lets it end as it would normally.
    if (Running()) {
        kill(m_pid, SIGTERM);
        if (!simtest::WaitFor(m_pid, kTermTimeout))
            Kill();
    }
    // remove_all with an error_code does not throw, which a destructor needs.
    std::error_code ignored;
    std::filesystem::remove_all(m_folder, ignored);
}

void CUsbdProcess::Start()
{
    if (Running())
        throw std::runtime_error("merlox-usbd is running already");
    // A service killed earlier leaves its sockets behind; they must not pass
    // for the new one answering.
    unlink(ControlPath().c_str());
    // Truncated at each start, so ErrorOutput shows only the latest service; stdout goes to
    // /dev/null because the tests read only the error output.
    const plat::CUniqueFd errFd(open(m_stderrPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600));
    const plat::CUniqueFd nullFd(open("/dev/null", O_WRONLY | O_CLOEXEC));
    m_pid = simtest::Spawn({UsbdPath(), "--state", m_statePath, "--proc-asound", m_procAsound}, nullFd.Get(),
                           errFd.Get());
    if (m_pid < 0)
        throw std::runtime_error("cannot start " + UsbdPath());

    const auto deadline = Clock::now() + kStartTimeout;
    for (;;) {
        struct stat info {};
        // A socket file alone is not enough, as a service may bind before it serves; only an
        // answered driver-info request counts as started.
        if (stat(ControlPath().c_str(), &info) == 0 && S_ISSOCK(info.st_mode) && DeviceAnswers())
            return;
        // Running reaps the ended child, so its error output is complete when it is read here.
        if (!Running())
            throw std::runtime_error("merlox-usbd ended: " + ErrorOutput());
        if (Clock::now() >= deadline) {
            Kill();
            // Killed before throwing, so no half-started service outlives the failed start.
            throw std::runtime_error("merlox-usbd did not answer within 10 s: " + ErrorOutput());
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

void CUsbdProcess::Stop()
{
    if (!Running())
        throw std::runtime_error("merlox-usbd is not running: " + ErrorOutput());
    kill(m_pid, SIGTERM);
    int status = 0;
    if (!simtest::WaitFor(m_pid, kStopTimeout, &status)) {
        Kill();
        throw std::runtime_error("merlox-usbd did not end within 5 s of SIGTERM");
    }
    // WaitFor has reaped the child; clearing the pid keeps Running and the destructor from
    // touching a number that may be reused.
    m_pid = -1;
    // For example, a service ended by SIGTERM without handling it yields 143, which counts as a
    // failure here.
    if (const int code = simtest::ExitCodeOf(status); code != 0)
        throw std::runtime_error("merlox-usbd ended with " + std::to_string(code) + ": " + ErrorOutput());
}

void CUsbdProcess::Kill()
{
    simtest::KillChild(m_pid);
}

bool CUsbdProcess::Running() const
{
    // Const, yet it changes the mutable m_pid, since ChildRunning clears it once the child is
    // reaped.
    return simtest::ChildRunning(m_pid);
}

int CUsbdProcess::Run(const std::vector<std::string>& args, std::string* out, std::string* err) const
{
    std::vector<std::string> words = {UsbdPath()};
    words.insert(words.end(), args.begin(), args.end());
    return simtest::RunProgram(std::move(words), out, err);
}

nlohmann::json CUsbdProcess::State() const
{
    std::string out;
    std::string err;
    // The state comes from a separate run of the program's command, not from the state file; that
    // run's standard error goes into the exception.
    if (Run({"state"}, &out, &err) != 0)
        throw std::runtime_error("merlox-usbd state failed: " + err);
    // nlohmann::json::parse throws its own parse_error when the output is not JSON.
    return nlohmann::json::parse(out);
}

bool CUsbdProcess::WaitPipeWire(bool connected) const
{
    const auto deadline = Clock::now() + kStartTimeout;
    for (;;) {
        // Each check runs the state command anew; a missing "pipewire" or "connected" key throws
        // from at() instead of waiting.
        if (State().at("pipewire").at("connected").get<bool>() == connected)
            return true;
        if (Clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

std::string CUsbdProcess::ErrorOutput() const
{
    return simtest::FileText(m_stderrPath);
}

std::string CUsbdProcess::StateText() const
{
    return simtest::FileText(m_statePath);
}

void CUsbdProcess::WriteStreamFile(unsigned int card, const std::string& text) const
{
    const std::string folder = m_procAsound + "/card" + std::to_string(card);
    std::filesystem::create_directories(folder);
    // Written aside and renamed, as the kernel's file never shows half a text.
    const std::string path = folder + "/stream0";
    std::ofstream(path + ".new", std::ios::binary | std::ios::trunc) << text;
    // The rename replaces the old file in one step within the same folder, so a reader sees either
    // the old or the new text.
    std::filesystem::rename(path + ".new", path);
}

void CUsbdProcess::RemoveStreamFile(unsigned int card) const
{
    // Returns false without throwing when the file is absent; other failures throw
    // std::filesystem::filesystem_error.
    std::filesystem::remove(m_procAsound + "/card" + std::to_string(card) + "/stream0");
}

} // namespace usbdtest
