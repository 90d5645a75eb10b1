// SPDX-License-Identifier: GPL-2.0-or-later
#include "tests/common/PipeWireProcess.h"

#include "platform/UniqueFd.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

// posix_spawnp is given this process's environment, so spawned programs see the variables the
// constructor sets.
extern char** environ;

namespace pwtest {

namespace {

using Clock = std::chrono::steady_clock;

constexpr auto kStartTimeout = std::chrono::seconds(10);
constexpr auto kStopTimeout = std::chrono::seconds(2);
constexpr auto kWaitPeriod = std::chrono::milliseconds(5);

// The `default` metadata, made by the session manager on a desktop; tests
// without one still need somewhere to set the default devices.
constexpr const char* kDefaultMetadataConf = R"(context.objects = [
    { factory = metadata args = { metadata.name = default } }
]
)";

// Starts `words` (looked up on PATH) with stdout and stderr on the given
// descriptors; -1 when it cannot be started.
pid_t SpawnProgram(const std::vector<std::string>& words, int outFd, int errFd)
{
    std::vector<char*> argv;
    // The copies give each word as a non-const char* and stay alive until posix_spawnp returns.
    std::vector<std::string> copies = words;
    for (std::string& word : copies)
        argv.push_back(word.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The descriptors passed in may be close-on-exec; the dup2 actions give the child standard
    // output and error without that flag.
    posix_spawn_file_actions_adddup2(&actions, outFd, STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, errFd, STDERR_FILENO);
    pid_t pid = -1;
    // posix_spawnp searches PATH for argv[0] and returns an error number instead of setting errno;
    // any non-zero result becomes -1.
    const int res = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    return res == 0 ? pid : -1;
}

// True once `pid` has ended (and is reaped) within `timeout`.
bool WaitEnded(pid_t pid, Clock::duration timeout)
{
    const auto deadline = Clock::now() + timeout;
    for (;;) {
        const pid_t done = waitpid(pid, nullptr, WNOHANG);
        // A waitpid error, such as a pid already reaped, counts as ended so the caller does not
        // wait on it.
        if (done == pid || done < 0)
            return true;
        if (Clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(kWaitPeriod);
    }
}

// SIGTERM (and SIGCONT, should it be stopped), SIGKILL after 2 s; reaps it.
void EndProcess(pid_t* pid)
{
    // A pid of 0 or -1 passed to kill would signal the process group or every permitted process,
    // so unset pids are skipped.
    if (*pid <= 0)
        return;
    kill(*pid, SIGTERM);
    // A stopped process acts on SIGTERM only once continued, so SIGCONT lets a paused daemon end.
    kill(*pid, SIGCONT);
    if (!WaitEnded(*pid, kStopTimeout)) {
        kill(*pid, SIGKILL);
        waitpid(*pid, nullptr, 0);
    }
    *pid = -1;
}

std::string FileText(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

// Starts `words` with its output appended to `logPath`; the kernel ends it
// should the test crash.
pid_t SpawnLogged(const std::vector<std::string>& words, const std::string& logPath)
{
    // O_APPEND keeps the output of every restart in the one log; this descriptor closes on return
    // while the child keeps its duplicates.
    const plat::CUniqueFd log(open(logPath.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600));
    // setpriv sets the parent-death signal and then executes the command in place, so the returned
    // pid is the command's own.
    std::vector<std::string> guarded = {"setpriv", "--pdeathsig", "TERM", "--"};
    guarded.insert(guarded.end(), words.begin(), words.end());
    return SpawnProgram(guarded, log.Get(), log.Get());
}

bool SocketAnswers(const std::string& path)
{
    const plat::CUniqueFd fd(socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // sun_path must hold the path and its terminating NUL, hence the strict less-than; a longer
    // path never answers.
    if (!fd.Valid() || path.size() >= sizeof(address.sun_path))
        return false;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    // connect succeeds only once the daemon listens on the socket; the descriptor closes on return
    // either way.
    return connect(fd.Get(), reinterpret_cast<const sockaddr*>(&address), sizeof(address)) == 0;
}

} // namespace

CPipeWireProcess::CPipeWireProcess(EStart start, ESessionManager sessionManager)
    : m_sessionManager(sessionManager)
{
    char name[] = "/tmp/merlox-pipewire-XXXXXX";
    if (mkdtemp(name) == nullptr)
        throw std::runtime_error("cannot create a temporary folder for PipeWire");
    m_root = name;
    m_runtimeDir = m_root + "/run";
    m_logPath = m_root + "/pipewire.log";
    const std::string configDir = m_root + "/config";
    std::filesystem::create_directories(configDir + "/pipewire/pipewire.conf.d");
    std::filesystem::create_directories(m_root + "/home");
    std::filesystem::create_directory(m_runtimeDir);
    // owner_all leaves the runtime folder at mode 0700, as an XDG runtime folder is expected to
    // be.
    std::filesystem::permissions(m_runtimeDir, std::filesystem::perms::owner_all);
    // Written only without a session manager; with WirePlumber the metadata comes from it and
    // WaitForDefaultMetadata waits for it.
    if (sessionManager == ESessionManager::None)
        std::ofstream(configDir + "/pipewire/pipewire.conf.d/50-default-metadata.conf") << kDefaultMetadataConf;

    // A nullopt value unsets the variable instead of setting it.
    const std::vector<std::pair<const char*, std::optional<std::string>>> variables = {
        {"XDG_RUNTIME_DIR", m_runtimeDir},
        {"XDG_CONFIG_HOME", configDir},
        {"HOME", m_root + "/home"},
        {"DBUS_SESSION_BUS_ADDRESS", std::nullopt},
        {"PIPEWIRE_REMOTE", std::nullopt},
        {"PIPEWIRE_RUNTIME_DIR", std::nullopt},
    };
    for (const auto& [variable, value] : variables) {
        const char* previous = std::getenv(variable);
        // Each previous value, or its absence, is saved before the change so the destructor can
        // put it back.
        m_saved.push_back({variable, previous != nullptr ? std::optional<std::string>(previous) : std::nullopt});
        if (value)
            setenv(variable, value->c_str(), 1);
        else
            unsetenv(variable);
    }
    if (start == EStart::Now)
        Start();
}

CPipeWireProcess::~CPipeWireProcess()
{
    // The session manager and daemon end before the bus, and the folder is removed only once every
    // child is gone; remove_all reports failure in `ignored` instead of throwing.
    Stop();
    EndProcess(&m_busPid);
    for (const SSavedVariable& saved : m_saved) {
        if (saved.value)
            setenv(saved.name.c_str(), saved.value->c_str(), 1);
        else
            unsetenv(saved.name.c_str());
    }
    std::error_code ignored;
    std::filesystem::remove_all(m_root, ignored);
}

void CPipeWireProcess::Start()
{
    if (Running())
        throw std::runtime_error("PipeWire is running already");
    m_pid = SpawnLogged({"pipewire"}, m_logPath);
    if (m_pid < 0)
        throw std::runtime_error("cannot start pipewire");
    const auto deadline = Clock::now() + kStartTimeout;
    // The daemon serves under PIPEWIRE_CORE when a test sets it.
    const char* core = std::getenv("PIPEWIRE_CORE");
    // An unset or empty PIPEWIRE_CORE gives RUNTIMEDIR/pipewire-0 as the socket to poll.
    const std::string socketPath = m_runtimeDir + "/" + (core != nullptr && core[0] != '\0' ? core : "pipewire-0");
    while (!SocketAnswers(socketPath)) {
        // A daemon that exits before answering is reaped here, its pid cleared so Running() is
        // false, and its log goes into the exception.
        if (waitpid(m_pid, nullptr, WNOHANG) == m_pid) {
            m_pid = -1;
            throw std::runtime_error("pipewire ended at start:\n" + Log());
        }
        if (Clock::now() >= deadline) {
            Kill();
            throw std::runtime_error("pipewire did not answer within 10 s:\n" + Log());
        }
        std::this_thread::sleep_for(kWaitPeriod);
    }
    if (m_sessionManager == ESessionManager::WirePlumber)
        StartSessionManager();
}

void CPipeWireProcess::StartSessionManager()
{
    const std::string busPath = m_runtimeDir + "/bus";
    // The private bus is started once and kept across restarts of the daemon; only the destructor
    // ends it.
    if (m_busPid < 0) {
        m_busPid = SpawnLogged({"dbus-daemon", "--session", "--nofork", "--address=unix:path=" + busPath},
                               m_root + "/dbus.log");
        const auto deadline = Clock::now() + kStartTimeout;
        while (!SocketAnswers(busPath)) {
            if (Clock::now() >= deadline)
                throw std::runtime_error("the private session bus did not start:\n" + FileText(m_root + "/dbus.log"));
            std::this_thread::sleep_for(kWaitPeriod);
        }
        // Set in this process only after the bus answers, so wireplumber, spawned next, inherits
        // it; the destructor restores the saved value.
        setenv("DBUS_SESSION_BUS_ADDRESS", ("unix:path=" + busPath).c_str(), 1);
    }
    m_managerPid = SpawnLogged({"wireplumber"}, m_root + "/wireplumber.log");
    if (m_managerPid < 0)
        throw std::runtime_error("cannot start wireplumber");
    // Start returns only once the session manager has made the metadata tests rely on.
    WaitForDefaultMetadata();
}

void CPipeWireProcess::WaitForDefaultMetadata()
{
    const auto deadline = Clock::now() + kStartTimeout;
    for (;;) {
        std::string out;
        // Success needs both exit code 0 and a listed metadata object named default; a failed run
        // just retries until the deadline.
        if (Run({"pw-cli", "ls", "Metadata"}, &out) == 0 && out.find("metadata.name = \"default\"") != std::string::npos)
            return;
        if (Clock::now() >= deadline)
            throw std::runtime_error("wireplumber made no default metadata within 10 s:\n" + Log());
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

void CPipeWireProcess::Stop()
{
    EndProcess(&m_managerPid);
    EndProcess(&m_pid);
}

void CPipeWireProcess::Kill()
{
    if (Running()) {
        kill(m_pid, SIGKILL);
        waitpid(m_pid, nullptr, 0);
        m_pid = -1;
    }
    // The session manager leaves with its daemon; reaped here so that a
    // restart starts a new one.
    EndProcess(&m_managerPid);
}

void CPipeWireProcess::Pause()
{
    if (Running())
        kill(m_pid, SIGSTOP);
}

void CPipeWireProcess::Resume()
{
    if (Running())
        kill(m_pid, SIGCONT);
}

bool CPipeWireProcess::Running() const
{
    // Only the held pid is checked: a daemon that exited by itself still counts as running until
    // Stop or Kill clears it.
    return m_pid > 0;
}

std::string CPipeWireProcess::Log() const
{
    std::string log = FileText(m_logPath);
    if (m_sessionManager == ESessionManager::WirePlumber)
        log += "\n--- wireplumber:\n" + FileText(m_root + "/wireplumber.log");
    return log;
}

int CPipeWireProcess::Run(const std::vector<std::string>& words, std::string* out) const
{
    int pipeFds[2];
    if (pipe2(pipeFds, O_CLOEXEC) != 0)
        return -1;
    plat::CUniqueFd readEnd(pipeFds[0]);
    plat::CUniqueFd writeEnd(pipeFds[1]);
    const plat::CUniqueFd nullFd(open("/dev/null", O_WRONLY | O_CLOEXEC));
    const pid_t pid = SpawnProgram(words, writeEnd.Get(), nullFd.Get());
    // The parent closes its write end right after spawning so that read returns 0 once the tool
    // exits, instead of waiting on its own copy.
    writeEnd.Reset();
    if (pid < 0)
        return -1;
    std::string text;
    char buffer[4096];
    ssize_t length = 0;
    while ((length = read(readEnd.Get(), buffer, sizeof(buffer))) > 0)
        text.append(buffer, static_cast<std::size_t>(length));
    int status = 0;
    waitpid(pid, &status, 0);
    if (out != nullptr)
        *out = std::move(text);
    // -1 also when the pipe or spawn failed or the tool was ended by a signal; otherwise the
    // tool's exit status.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::optional<std::string> CPipeWireProcess::Metadata(const std::string& name, const std::string& key) const
{
    std::string out;
    if (Run({"pw-metadata", "-n", name, "0", key}, &out) != 0)
        throw std::runtime_error("pw-metadata failed on " + name);
    // update: id:0 key:'KEY' value:'VALUE' type:'TYPE'
    const std::string keyField = "key:'" + key + "' value:'";
    std::istringstream lines(out);
    std::string line;
    while (std::getline(lines, line)) {
        const std::size_t start = line.find(keyField);
        // rfind takes the last "' type:", so a value that itself contains that text is kept whole.
        const std::size_t end = line.rfind("' type:");
        // end equal to start plus the field length gives an empty value rather than nullopt.
        if (start != std::string::npos && end != std::string::npos && end >= start + keyField.size())
            return line.substr(start + keyField.size(), end - start - keyField.size());
    }
    return std::nullopt;
}

void CPipeWireProcess::SetMetadata(const std::string& name, const std::string& key, const std::string& value,
                                   const std::string& type) const
{
    std::vector<std::string> words = {"pw-metadata", "-n", name, "0", key, value};
    if (!type.empty())
        words.push_back(type);
    if (Run(words) != 0)
        throw std::runtime_error("pw-metadata could not set " + key);
}

void CPipeWireProcess::CreateNode(const std::string& properties) const
{
    if (Run({"pw-cli", "create-node", "adapter", properties}) != 0)
        throw std::runtime_error("pw-cli could not create the node");
}

std::optional<std::uint32_t> CPipeWireProcess::NodeId(const std::string& nodeName) const
{
    std::string out;
    if (Run({"pw-cli", "ls", "Node"}, &out) != 0)
        throw std::runtime_error("pw-cli could not list the nodes");
    // \tid 31, type PipeWire:Interface:Node/3, then its properties, one a line.
    const std::string nameLine = "node.name = \"" + nodeName + "\"";
    std::optional<std::uint32_t> id;
    std::istringstream lines(out);
    std::string line;
    while (std::getline(lines, line)) {
        const std::size_t idAt = line.find("id ");
        // A line with "id " and ", type " starts an object, and its id is kept for the property
        // lines after it; for "\tid 31, type PipeWire:Interface:Node/3", stoul reads 31 and stops
        // at the comma.
        if (idAt != std::string::npos && line.find(", type ") != std::string::npos)
            id = static_cast<std::uint32_t>(std::stoul(line.substr(idAt + 3)));
        else if (line.find(nameLine) != std::string::npos)
            return id;
    }
    return std::nullopt;
}

void CPipeWireProcess::Feed(const std::string& sinkNodeName) const
{
    const std::string sourceName = "merlox-test-feed";
    // A null sink's monitor port is the one output a node without a session
    // manager can have; the lowest driver priority leaves the driving to the sink fed.
    CreateNode("{ factory.name=support.null-audio-sink node.name=" + sourceName +
               " media.class=Audio/Sink audio.channels=1 audio.position=MONO priority.driver=1 object.linger=true }");
    const auto sourceId = NodeId(sourceName);
    const auto sinkId = NodeId(sinkNodeName);
    if (!sourceId || !sinkId)
        throw std::runtime_error("no node to feed " + sinkNodeName + " from");
    // Both nodes get the same format, 32-bit float planar at 48000 Hz on one mono channel, so
    // their ports match for linking.
    const std::string format =
        R"("format": { "mediaType": "audio", "mediaSubtype": "raw", "format": "F32P", "rate": 48000, "channels": 1, "position": [ "MONO" ] })";
    // monitor true gives the source its monitor_MONO output port; the sink gets input ports only,
    // in dsp mode.
    if (Run({"pw-cli", "set-param", std::to_string(*sourceId), "PortConfig",
             R"({ "direction": "Input", "mode": "dsp", "monitor": true, )" + format + " }"}) != 0 ||
        Run({"pw-cli", "set-param", std::to_string(*sinkId), "PortConfig",
             R"({ "direction": "Input", "mode": "dsp", )" + format + " }"}) != 0)
        throw std::runtime_error("pw-cli could not set up the ports");
    // The ports appear once the daemon has applied the configuration.
    const auto deadline = Clock::now() + kStartTimeout;
    // Retried every 20 ms while pw-link fails, for example before playback_MONO exists; port names
    // follow the node name and the MONO position.
    while (Run({"pw-link", sourceName + ":monitor_MONO", sinkNodeName + ":playback_MONO"}) != 0) {
        if (Clock::now() >= deadline)
            throw std::runtime_error("pw-link could not link " + sourceName + " to " + sinkNodeName);
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

} // namespace pwtest
