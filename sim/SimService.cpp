// SPDX-License-Identifier: GPL-2.0-or-later
#include "sim/SimService.h"

#include "driver/control_interface.h"
#include "platform/Namespace.h"
#include "platform/PeerUser.h"
#include "sim/PersistentState.h"

#include <poll.h>
#include <sys/resource.h>
#include <sys/signalfd.h>
#include <sys/socket.h>
#include <sys/timerfd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <stdexcept>

namespace sim {

namespace {

// Runs the simulator's service on one thread, and Open must be called first. Open prepares the
// private namespace folders, writes the state file once, and creates a signal descriptor for
// SIGINT and SIGTERM and a one-second timer. It then publishes the device socket, the interface
// nodes and last the control socket. Run polls all of these: signals end the loop, timer
// expirations become model ticks, device connections carry request frames to the dispatcher, and
// control connections carry JSON word arrays to the command processor. Settings changes are
// persisted before the answer, and Publish turns each change into node syncs and session
// notifications.
constexpr std::size_t kMaxCommandWords = 16;
// Limits the accepts per readable listener in one turn, so a burst of new connections does not
// hold up serving the open ones.
constexpr std::size_t kMaxAcceptsPerTurn = 64;
constexpr std::size_t kReservedDescriptors = 64;
constexpr std::size_t kConnectionCeiling = 8192;
constexpr auto kAcceptPause = std::chrono::milliseconds(100);

// Creates or checks one folder under the namespace root. An access-denied status means the folder
// is not private to this user, and any other failure carries its status number.
std::string PrepareFolder(const std::string& sub)
{
    std::string path;
    const std::uint32_t status = plat::PrepareNamespaceFolder(sub, path);
    if (status == ERROR_ACCESS_DENIED)
        throw std::runtime_error(plat::NamespaceRoot() + ": not a private folder of this user");
    if (status != ERROR_SUCCESS)
        throw std::runtime_error(plat::NamespaceRoot() + ": cannot prepare the namespace folder (error "
                                 + std::to_string(status) + ")");
    return path;
}

// Lifts the descriptor limit as far as allowed; returns how many connections fit.
std::size_t RaiseDescriptorLimit()
{
    rlimit limit {};
    // If the limit cannot be read, a fixed 256 connections is assumed.
    if (getrlimit(RLIMIT_NOFILE, &limit) != 0)
        return 256;
    // Raises the soft limit to the hard one. A failed setrlimit is ignored, and the second
    // getrlimit reads back whatever limit is now in force.
    if (limit.rlim_cur < limit.rlim_max) {
        limit.rlim_cur = limit.rlim_max;
        setrlimit(RLIMIT_NOFILE, &limit);
        getrlimit(RLIMIT_NOFILE, &limit);
    }
    // Example: a limit of 524288 is capped at 8192, which leaves (8192 - 64) / 2 = 4064
    // connections; a limit of 64 or less still allows 16.
    const auto usable = static_cast<std::size_t>(std::min<rlim_t>(limit.rlim_cur, kConnectionCeiling));
    // Every connection may hold its socket, an event and a few passing descriptors.
    return usable > kReservedDescriptors ? (usable - kReservedDescriptors) / 2 : 16;
}

std::optional<std::vector<std::string>> ParseCommandLine(const std::string& line)
{
    // Parsing without exceptions turns bad JSON into a discarded value, which fails is_array. A
    // line must be a non-empty array of at most 16 strings, such as ["x", "y"], and one non-string
    // word rejects the whole line.
    const nlohmann::json words = nlohmann::json::parse(line, nullptr, false);
    if (!words.is_array() || words.empty() || words.size() > kMaxCommandWords)
        return std::nullopt;
    std::vector<std::string> args;
    for (const auto& word : words) {
        if (!word.is_string())
            return std::nullopt;
        args.push_back(word.get<std::string>());
    }
    return args;
}

} // namespace

CSimService::CSimService(SModelData data, std::optional<CStateFile> stateFile)
    : m_model(std::move(data)), m_dispatcher(m_model), m_commands(m_model, m_dispatcher, m_log),
      m_stateFile(std::move(stateFile))
{
}

CSimService::~CSimService() = default;

// m_deviceSocket is created in Open, so this can be called only after Open.
const std::string& CSimService::DevicePath() const
{
    return m_deviceSocket->Path();
}

void CSimService::Open()
{
    const std::string root = PrepareFolder("");
    const std::string devices = PrepareFolder("dev");
    const std::string interfaces = PrepareFolder("interfaces");
    const std::string devicePath = devices + "/" + zav::kInterfaceName;
    // A device socket that still answers means another service is serving this folder.
    if (CPublishedSocket::Answers(devicePath))
        throw std::runtime_error("a service is already running in " + root);
    // Leftovers are removed before the first Persist writes the initial state. Persist can fail
    // only with a state file, so Path() is reached only then.
    if (m_stateFile)
        m_stateFile->RemoveLeftovers();
    if (!Persist())
        throw std::runtime_error("state file " + m_stateFile->Path() + ": cannot be written: " + std::strerror(errno));

    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    m_signals.Reset(signalfd(-1, &stopSignals, SFD_NONBLOCK | SFD_CLOEXEC));
    m_timer.Reset(timerfd_create(CLOCK_MONOTONIC, TFD_NONBLOCK | TFD_CLOEXEC));
    // The timer first expires after one second, then every second.
    const itimerspec everySecond {{1, 0}, {1, 0}};
    if (!m_signals.Valid() || !m_timer.Valid() || timerfd_settime(m_timer.Get(), 0, &everySecond, nullptr) != 0)
        throw std::runtime_error(std::string("cannot set up signals and timer: ") + std::strerror(errno));
    m_maxConnections = RaiseDescriptorLimit();

    // The control device comes before the nodes: a panel that sees a node
    // arrive opens the device at once and must find it answering.
    m_deviceSocket = std::make_unique<CPublishedSocket>(devicePath);
    m_nodes = std::make_unique<CInterfaceNodes>(interfaces);
    m_nodes->Sync(m_model.ConnectedDevices());
    // Last: once the control socket answers, everything else is in place.
    m_controlSocket = std::make_unique<CPublishedSocket>(root + "/sim-control");
}

void CSimService::Run()
{
    // fds is rebuilt each turn with a fixed layout: signals, timer, device listener, control
    // listener, then device and command connections in vector order. The reading loops below
    // depend on that order.
    std::vector<pollfd> fds;
    while (!m_quit) {
        const bool accepting = Accepting();
        fds.clear();
        fds.push_back({m_signals.Get(), POLLIN, 0});
        fds.push_back({m_timer.Get(), POLLIN, 0});
        // While accepting is paused, the listeners get fd -1, which poll skips, and the 100 ms
        // timeout wakes the loop to try again.
        fds.push_back({accepting ? m_deviceSocket->Fd() : -1, POLLIN, 0});
        fds.push_back({accepting ? m_controlSocket->Fd() : -1, POLLIN, 0});
        for (const auto& connection : m_devices)
            fds.push_back({connection->Fd(), connection->PollEvents(), 0});
        for (const auto& connection : m_commandClients)
            fds.push_back({connection->Fd(), connection->PollEvents(), 0});

        const int timeout = accepting ? -1 : static_cast<int>(kAcceptPause.count());
        if (poll(fds.data(), fds.size(), timeout) < 0) {
            if (errno == EINTR)
                continue;
            throw std::runtime_error(std::string("poll: ") + std::strerror(errno));
        }
        if (fds[0].revents != 0) {
            signalfd_siginfo info {};
            [[maybe_unused]] const ssize_t n = read(m_signals.Get(), &info, sizeof info);
            // Only the quit flag is set here; the rest of this turn is still served before the
            // loop condition ends Run.
            m_quit = true;
        }
        if (fds[1].revents != 0) {
            std::uint64_t expirations = 0;
            // The timer reports every expiration since the last read, so a delayed turn passes
            // several seconds to Tick at once.
            if (read(m_timer.Get(), &expirations, sizeof expirations) == sizeof expirations)
                m_model.Tick(expirations);
        }
        std::size_t index = 4;
        for (auto& connection : m_devices) {
            const short events = fds[index++].revents;
            // A closed connection is reset to null instead of erased, so index keeps matching fds;
            // the nulls are erased once both loops are done.
            if (events != 0 && ((events & (POLLERR | POLLNVAL)) != 0 || !ServeDevice(*connection)))
                connection.reset();
        }
        for (auto& connection : m_commandClients) {
            const short events = fds[index++].revents;
            if (events != 0 && ((events & (POLLERR | POLLNVAL)) != 0 || !ServeCommand(*connection)))
                connection.reset();
        }
        m_devices.erase(std::remove(m_devices.begin(), m_devices.end(), nullptr), m_devices.end());
        m_commandClients.erase(std::remove(m_commandClients.begin(), m_commandClients.end(), nullptr),
                               m_commandClients.end());
        // New connections are accepted only after the erase, so they join the next turn's fds and
        // are never read with this turn's results.
        if (fds[2].revents != 0)
            AcceptDevices();
        if (fds[3].revents != 0)
            AcceptCommands();
    }
}

bool CSimService::Accepting() const
{
    return std::chrono::steady_clock::now() >= m_acceptPausedUntil;
}

plat::CUniqueFd CSimService::AcceptFrom(int listenFd)
{
    plat::CUniqueFd socket(accept4(listenFd, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC));
    // The folder's mode guards the sockets only until an operator opens it:
    // another user's connection is closed unserved.
    while (socket.Valid() && !plat::PeerIsThisUserOrRoot(socket.Get()))
        socket.Reset(accept4(listenFd, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC));
    // Out of descriptors: the pending connection keeps the listener readable,
    // so stop looking at it for a moment instead of spinning.
    if (!socket.Valid() && (errno == EMFILE || errno == ENFILE || errno == ENOBUFS || errno == ENOMEM))
        m_acceptPausedUntil = std::chrono::steady_clock::now() + kAcceptPause;
    return socket;
}

bool CSimService::Full() const
{
    // Device and command connections count against one shared limit from RaiseDescriptorLimit.
    return m_devices.size() + m_commandClients.size() >= m_maxConnections;
}

void CSimService::AcceptDevices()
{
    for (std::size_t i = 0; i < kMaxAcceptsPerTurn; ++i) {
        plat::CUniqueFd socket = AcceptFrom(m_deviceSocket->Fd());
        if (!socket.Valid())
            return;
        // When full, the accepted socket is not kept. The loop goes on, so pending connections are
        // drained instead of leaving the listener readable.
        if (Full())
            continue;
        // Device sessions are numbered from 1 in accept order, and this count is also passed to
        // every command run.
        ++m_connectionsAccepted;
        m_devices.push_back(std::make_unique<CDeviceConnection>(std::move(socket),
                                                                static_cast<std::uint32_t>(m_connectionsAccepted)));
    }
}

void CSimService::AcceptCommands()
{
    for (std::size_t i = 0; i < kMaxAcceptsPerTurn; ++i) {
        plat::CUniqueFd socket = AcceptFrom(m_controlSocket->Fd());
        if (!socket.Valid())
            return;
        if (Full())
            continue;
        m_commandClients.push_back(std::make_unique<CCommandConnection>(std::move(socket)));
    }
}

bool CSimService::ServeDevice(CDeviceConnection& connection)
{
    // While an answer is still unsent, the connection is only flushed and no new frame is read.
    if ((connection.PollEvents() & POLLOUT) != 0)
        return connection.Flush();
    SRequestFrame frame;
    switch (connection.Receive(frame)) {
    case CDeviceConnection::EReceive::Pending:
        return true;
    case CDeviceConnection::EReceive::Closed:
        return false;
    case CDeviceConnection::EReceive::Frame:
        break;
    }
    // The copy is taken only when there is a state file. Persist can fail only then, so before is
    // always set where it is restored.
    const std::optional<SModelData> before =
        m_stateFile ? std::optional<SModelData>(m_model.Data()) : std::nullopt;
    SAnswer answer = m_dispatcher.Handle(connection.Session(), frame.code, frame.in.data(), frame.in.size(),
                                         frame.outSize);
    // Descriptors that came with the request are dropped once the dispatcher has handled it.
    connection.Session().DropReceivedDescriptors();
    // A settings change that cannot be written is undone and answered with ERROR_GEN_FAILURE and
    // no change, so the model matches the file.
    if (answer.change == EChange::Settings && !Persist()) {
        m_model.Restore(*before);
        answer = {ERROR_GEN_FAILURE, {}, EChange::None};
    }
    // The log records the final status, after any rollback.
    m_log.Add(connection.Session().Number(), frame.code, frame.in.data(), frame.in.size(), frame.outSize,
              answer.status);
    // Events are set before the answer leaves, so a client that has its
    // answer finds every event of the change already set.
    Publish(answer.change);
    return connection.Answer(answer.status, answer.out, frame.outSize);
}

bool CSimService::ServeCommand(CCommandConnection& connection)
{
    // Once a pending reply is flushed, a finished connection is closed.
    if ((connection.PollEvents() & POLLOUT) != 0)
        return connection.Flush() && !connection.Finished();
    std::string line;
    switch (connection.Receive(line)) {
    case CCommandConnection::EReceive::Pending:
        return true;
    case CCommandConnection::EReceive::Closed:
        return false;
    case CCommandConnection::EReceive::Line:
        break;
    }
    SCommandResult result;
    // A line that is not a valid word array gets exit code 1 and leaves the model untouched.
    if (const std::optional<std::vector<std::string>> args = ParseCommandLine(line)) {
        result = m_commands.Run(*args, m_connectionsAccepted);
    } else {
        result.exitCode = 1;
        result.error = "malformed command";
    }
    // As with device answers, changes are published and any notification is broadcast before the
    // reply. A quit request stops the loop after this turn.
    Publish(result.change);
    if (result.notification)
        Broadcast(*result.notification);
    if (result.quit)
        m_quit = true;
    // A log result is sent as it is; otherwise the exit code, output and error go back.
    const bool open = result.log ? connection.Reply(std::move(*result.log))
                                 : connection.Reply(result.exitCode, result.out, result.error);
    return open && !connection.Finished();
}

bool CSimService::Persist()
{
    if (!m_stateFile)
        return true;
    // Produces the same text as CSimModel::StateText.
    const std::string text = CPersistentState::Snapshot(m_model.Data()).dump(2) + "\n";
    return m_stateFile->Write(text);
}

void CSimService::Publish(EChange change)
{
    switch (change) {
    case EChange::None:
        return;
    // Interface nodes are synced to the connected devices before any session hears that the device
    // list changed.
    case EChange::DeviceList:
        m_nodes->Sync(m_model.ConnectedDevices());
        Broadcast(zav::kNotificationDeviceListChanged);
        return;
    // Settings and streaming changes share one notification type.
    case EChange::Settings:
    case EChange::Streaming:
        Broadcast(zav::kNotificationChanged);
        return;
    }
}

void CSimService::Broadcast(std::uint32_t type)
{
    // A connection closed earlier in this turn stays as a null entry until
    // the turn ends, and a change later in the same turn must pass over it.
    for (const auto& connection : m_devices)
        if (connection != nullptr)
            connection->Session().Notify(type);
}

} // namespace sim
