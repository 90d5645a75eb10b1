// SPDX-License-Identifier: GPL-2.0-or-later
#include "service/Service.h"

#include "driver/control_interface.h"
#include "platform/Namespace.h"
#include "platform/PeerUser.h"
#include "service/TextLine.h"

#include <nlohmann/json.hpp>

#include <poll.h>
#include <sys/resource.h>
#include <sys/signalfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <iostream>
#include <stdexcept>

namespace svc {

namespace {

// A command line is a JSON array of 1 to this many strings; a longer array is refused as
// malformed.
constexpr std::size_t kMaxCommandWords = 16;
// Caps accepts per loop turn so a flood of new connections cannot starve the clients already
// connected.
constexpr std::size_t kMaxAcceptsPerTurn = 64;
// Descriptors kept out of the connection budget in ConnectionsThatFit.
constexpr std::size_t kReservedDescriptors = 64;
// Upper bound on the descriptor limit used for the budget, so a very high limit still yields at
// most (8192 - 64) / 2 = 4064 connections.
constexpr std::size_t kConnectionCeiling = 8192;
// How long both listeners are ignored after accept ran out of descriptors or memory; it is also
// the poll timeout while paused, so accepting resumes on time.
constexpr auto kAcceptPause = std::chrono::milliseconds(100);

// Turns the status into an exception: ERROR_ACCESS_DENIED means the root is not this user's
// private folder, and any other failure reports its error number.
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

// Shared by PrepareSignals, which blocks the set, and Open, which reads it through a signal
// descriptor; both must name the same signals.
sigset_t StopSignals()
{
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    return signals;
}

// How many connections fit in the descriptor limit, raised by the program at start.
std::size_t ConnectionsThatFit()
{
    rlimit limit {};
    // When the limit cannot be read, a fixed budget of 256 connections is used.
    if (getrlimit(RLIMIT_NOFILE, &limit) != 0)
        return 256;
    // Example: a limit of 1024 gives (1024 - 64) / 2 = 480 connections, and a limit of 64 or less
    // gives 16.
    const auto usable = static_cast<std::size_t>(std::min<rlim_t>(limit.rlim_cur, kConnectionCeiling));
    // Every connection may hold its socket, an event and a few passing descriptors.
    return usable > kReservedDescriptors ? (usable - kReservedDescriptors) / 2 : 16;
}

// Parses with exceptions off: invalid JSON yields a discarded value, which is not an array, so it
// is refused like any other malformed line. For example, ["log","--clear"] gives two words, while
// ["log",1] or "log" give nothing.
std::optional<std::vector<std::string>> ParseCommandLine(const std::string& line)
{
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

// Only stores its parts; nothing is opened or published until Open.
CService::CService(IDeviceModel& model, std::string commandSocket, std::optional<CStateFile> stateFile)
    : m_model(model), m_dispatcher(model), m_commandSocketName(std::move(commandSocket)),
      m_stateFile(std::move(stateFile))
{
}

CService::~CService() = default;

// The signals must be blocked so the signal descriptor receives them rather than their default
// action ending the process. With SIGPIPE ignored, a write to a closed peer fails with an error
// instead of killing the service.
void CService::PrepareSignals()
{
    const sigset_t stopSignals = StopSignals();
    sigprocmask(SIG_BLOCK, &stopSignals, nullptr);
    std::signal(SIGPIPE, SIG_IGN);
}

const std::string& CService::DevicePath() const
{
    return m_deviceSocket->Path();
}

void CService::Open()
{
    // The root folder comes first; its path names the control socket and appears in the errors
    // below.
    const std::string root = PrepareFolder("");
    // One driver serves a session: whoever holds the lock publishes, and two
    // services started together can never both do so.
    m_driverLock = std::make_unique<plat::CSingleInstance>("driver");
    // ERROR_ALREADY_EXISTS means another process holds the lock, whose pid is reported; any other
    // failure to be first is reported by its status.
    if (m_driverLock->Status() == ERROR_ALREADY_EXISTS)
        throw std::runtime_error("another driver serves this session (pid " + std::to_string(m_driverLock->Owner())
                                 + ")");
    if (!m_driverLock->IsFirst())
        throw std::runtime_error(root + ": cannot take the driver lock (error "
                                 + std::to_string(m_driverLock->Status()) + ")");
    m_driverLock->RecordOwner();
    const std::string devices = PrepareFolder("dev");
    const std::string interfaces = PrepareFolder("interfaces");
    const std::string devicePath = devices + "/" + zav::kInterfaceName;
    // Refuses to start beside a device socket that still answers a connection.
    if (CPublishedSocket::Answers(devicePath))
        throw std::runtime_error("a service is already running in " + root);
    // Leftover temporary files are removed before the first write below.
    if (m_stateFile)
        m_stateFile->RemoveLeftovers();
    // Writing the current state at once makes an unwritable state file stop the start rather than
    // fail on the first change. Persist is true without a state file, so the message only reads
    // m_stateFile when it exists.
    if (!Persist())
        throw std::runtime_error("state file " + m_stateFile->Path() + ": cannot be written: " + std::strerror(errno));

    const sigset_t stopSignals = StopSignals();
    // Non-blocking, so the loop's read never stalls; the signals blocked by PrepareSignals are
    // delivered here instead.
    m_signals.Reset(signalfd(-1, &stopSignals, SFD_NONBLOCK | SFD_CLOEXEC));
    if (!m_signals.Valid())
        throw std::runtime_error(std::string("cannot set up signals: ") + std::strerror(errno));
    m_maxConnections = ConnectionsThatFit();

    // The control device comes before the nodes: a panel that sees a node
    // arrive opens the device at once and must find it answering.
    m_deviceSocket = std::make_unique<CPublishedSocket>(devicePath);
    m_nodes = std::make_unique<CInterfaceNodes>(interfaces);
    // The nodes start out matching the model's current interfaces; later DeviceList changes resync
    // them in Publish.
    m_nodes->Sync(m_model.InterfaceNodes());
    // Last: once the control socket answers, everything else is in place.
    m_controlSocket = std::make_unique<CPublishedSocket>(root + "/" + m_commandSocketName);
}

// Each turn rebuilds the poll set in a fixed layout: slot 0 is the signal descriptor, 1 the device
// listener and 2 the command listener, followed by every device connection, every command client
// and every watch, in that order. Results are read back in the same order, so a connection closed
// during the turn is nulled rather than erased until every slot has been read.
void CService::Run()
{
    std::vector<pollfd> fds;
    std::vector<int> watched;
    while (!m_quit) {
        const bool accepting = Accepting();
        fds.clear();
        fds.push_back({m_signals.Get(), POLLIN, 0});
        // poll skips a negative descriptor, so while paused the listeners keep their slots but
        // report nothing.
        fds.push_back({accepting ? m_deviceSocket->Fd() : -1, POLLIN, 0});
        fds.push_back({accepting ? m_controlSocket->Fd() : -1, POLLIN, 0});
        for (const auto& connection : m_devices)
            fds.push_back({connection->Fd(), connection->PollEvents(), 0});
        for (const auto& connection : m_commandClients)
            fds.push_back({connection->Fd(), connection->PollEvents(), 0});
        watched.clear();
        for (const auto& [fd, watch] : m_watches) {
            fds.push_back({fd, watch.events, 0});
            watched.push_back(fd);
        }

        // Waits without limit while accepting; while paused, it wakes after the pause so the
        // listeners are polled again.
        const int timeout = accepting ? -1 : static_cast<int>(kAcceptPause.count());
        if (poll(fds.data(), fds.size(), timeout) < 0) {
            // A signal interrupting poll only starts the turn over.
            if (errno == EINTR)
                continue;
            throw std::runtime_error(std::string("poll: ") + std::strerror(errno));
        }
        if (fds[0].revents != 0) {
            signalfd_siginfo info {};
            // Reading drains the signal so it is not reported again; the rest of this turn still
            // runs, and the loop ends at the next check of m_quit.
            [[maybe_unused]] const ssize_t n = read(m_signals.Get(), &info, sizeof info);
            m_quit = true;
        }
        // Per-connection results start after the three fixed slots.
        std::size_t index = 3;
        for (auto& connection : m_devices) {
            const short events = fds[index++].revents;
            if (events == 0)
                continue;
            const bool broken = (events & (POLLERR | POLLNVAL)) != 0;
            // A connection waiting on the model is not served: only an error or hang-up closes it.
            // Any other connection is served, and it is closed when serving fails.
            if (connection->Awaiting() ? broken || (events & POLLHUP) != 0 : broken || !ServeDevice(*connection))
                connection.reset();
        }
        for (auto& connection : m_commandClients) {
            const short events = fds[index++].revents;
            if (events != 0 && ((events & (POLLERR | POLLNVAL)) != 0 || !ServeCommand(*connection)))
                connection.reset();
        }
        // A callback may watch or unwatch descriptors: each is looked up as its turn comes.
        for (const int fd : watched) {
            const short events = fds[index++].revents;
            const auto watch = m_watches.find(fd);
            if (events != 0 && watch != m_watches.end()) {
                // The callback is copied before the call, because it may unwatch its own
                // descriptor and so destroy the stored one while it runs.
                const std::function<void(short)> onReady = watch->second.onReady;
                onReady(events);
            }
        }
        // Connections closed this turn are erased only now, after every slot in fds has been read.
        m_devices.erase(std::remove(m_devices.begin(), m_devices.end(), nullptr), m_devices.end());
        m_commandClients.erase(std::remove(m_commandClients.begin(), m_commandClients.end(), nullptr),
                               m_commandClients.end());
        // New connections are accepted last, so they join the poll set on the next turn without
        // shifting this turn's slots.
        if (fds[1].revents != 0)
            AcceptDevices();
        if (fds[2].revents != 0)
            AcceptCommands();
    }
}

void CService::Watch(int fd, short events, std::function<void(short revents)> onReady)
{
    // Replaces any earlier watch on the same descriptor; the change takes effect from the next
    // turn's poll set.
    m_watches[fd] = {events, std::move(onReady)};
}

void CService::Unwatch(int fd)
{
    m_watches.erase(fd);
}

// Only settings and device-list changes are written, while streaming changes are published only. A
// failed write is reported here because there is no request to refuse, and the change still goes
// out.
void CService::Changed(EChange change)
{
    // A device that arrives is remembered as well as announced.
    if ((change == EChange::Settings || change == EChange::DeviceList) && !Persist())
        std::cerr << "state file " << m_stateFile->Path() << ": cannot be written: " << std::strerror(errno) << '\n';
    Publish(change);
}

void CService::Complete(std::uint64_t ticket, SOutcome outcome)
{
    // An unknown ticket, such as one already completed, is ignored.
    const auto found = m_pending.find(ticket);
    if (found == m_pending.end())
        return;
    const SPendingAnswer pending = std::move(found->second);
    m_pending.erase(found);
    SAnswer answer;
    answer.status = outcome.status;
    // A failed outcome publishes nothing.
    answer.change = outcome.status == ERROR_SUCCESS ? outcome.change : EChange::None;
    // Connections are matched by number rather than pointer, because the client may have closed
    // and its object be gone while the model worked.
    CDeviceConnection* connection = FindDevice(pending.connection);
    // With no client to answer, a settings change that cannot be persisted is rolled back instead
    // of published; any other change is published.
    if (connection == nullptr) {
        // The client went away while it waited: the change stands all the same.
        if (answer.change == EChange::Settings && !Persist())
            m_model.Rollback();
        else
            Publish(answer.change);
        return;
    }
    // Clears the wait before answering so the loop serves this connection again.
    connection->SetAwaiting(false);
    // A connection whose answer cannot be sent is closed and removed here, because Complete runs
    // outside the loop's pass over the devices.
    if (!Finish(*connection, pending.code, pending.in, pending.outSize, std::move(answer))) {
        for (auto& device : m_devices) {
            if (device.get() == connection)
                device.reset();
        }
        m_devices.erase(std::remove(m_devices.begin(), m_devices.end(), nullptr), m_devices.end());
    }
}

CDeviceConnection* CService::FindDevice(std::uint32_t number)
{
    for (const auto& connection : m_devices) {
        // Skips entries nulled earlier in the same turn.
        if (connection != nullptr && connection->Session().Number() == number)
            return connection.get();
    }
    return nullptr;
}

bool CService::Accepting() const
{
    // True once the pause set by AcceptFrom has passed; the default time point makes it true from
    // the start.
    return std::chrono::steady_clock::now() >= m_acceptPausedUntil;
}

plat::CUniqueFd CService::AcceptFrom(int listenFd)
{
    // Each peer that is neither this user nor root is closed by the reset, and the next pending
    // connection is tried. One call therefore returns an accepted socket or an invalid one.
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

bool CService::Full() const
{
    // Both kinds of connection share one budget.
    return m_devices.size() + m_commandClients.size() >= m_maxConnections;
}

void CService::AcceptDevices()
{
    for (std::size_t i = 0; i < kMaxAcceptsPerTurn; ++i) {
        plat::CUniqueFd socket = AcceptFrom(m_deviceSocket->Fd());
        if (!socket.Valid())
            return;
        // When full, the connection is still taken off the queue and closed at once, so new
        // clients are refused rather than left pending.
        if (Full())
            continue;
        // The running count, cut to 32 bits, is handed to the connection as its number; the first
        // connection gets 1.
        ++m_connectionsAccepted;
        m_devices.push_back(std::make_unique<CDeviceConnection>(std::move(socket),
                                                                static_cast<std::uint32_t>(m_connectionsAccepted)));
    }
}

void CService::AcceptCommands()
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

bool CService::ServeDevice(CDeviceConnection& connection)
{
    // A connection with output still queued is only flushed, so no new request is read until its
    // previous answer has gone.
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
    // With a state file, the model checkpoints before each request, giving Rollback a point to
    // return to if the change cannot be persisted.
    if (m_stateFile)
        m_model.Checkpoint();
    SAnswer answer = m_dispatcher.Handle(connection.Session(), frame.code, frame.in.data(), frame.in.size(),
                                         frame.outSize);
    // Descriptors that came with the request are dropped once it is handled, whether or not it
    // used them.
    connection.Session().DropReceivedDescriptors();
    // ERROR_IO_PENDING means the model answers later through Complete with this ticket. The input
    // is kept for the log, and the connection is not served until then.
    if (answer.status == ERROR_IO_PENDING) {
        connection.SetAwaiting(true);
        m_pending[answer.ticket] = {connection.Session().Number(), frame.code, std::move(frame.in), frame.outSize};
        return true;
    }
    return Finish(connection, frame.code, frame.in, frame.outSize, std::move(answer));
}

bool CService::Finish(CDeviceConnection& connection, std::uint32_t code, const std::vector<std::uint8_t>& in,
                      std::uint32_t outSize, SAnswer answer)
{
    // A settings change that cannot be written is undone and reported as ERROR_GEN_FAILURE, with
    // no output and no change to publish.
    if (answer.change == EChange::Settings && !Persist()) {
        m_model.Rollback();
        answer = {ERROR_GEN_FAILURE, {}, EChange::None, 0};
    }
    // Every answered request is logged with its final status, including those answered later
    // through Complete.
    m_log.Add(connection.Session().Number(), code, in.data(), in.size(), outSize, answer.status);
    // Events are set before the answer leaves, so a client that has its
    // answer finds every event of the change already set.
    Publish(answer.change);
    return connection.Answer(answer.status, answer.out, outSize);
}

bool CService::ServeCommand(CCommandConnection& connection)
{
    // As with devices, queued output is flushed before anything is read; a connection marked
    // finished closes once its reply is out.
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
    // A line that is not a JSON array of strings fails with exit code 1.
    if (const std::optional<std::vector<std::string>> args = ParseCommandLine(line)) {
        result = RunCommand(*args);
    } else {
        result.exitCode = 1;
        result.error = "malformed command";
    }
    // The command's effects are published to the device connections before its reply is queued.
    Publish(result.change);
    if (result.notification)
        Broadcast(*result.notification);
    if (result.quit)
        m_quit = true;
    // The log command's reply carries a copy of the whole log in place of an exit code and text.
    const bool open = result.log ? connection.Reply(std::move(*result.log))
                                 : connection.Reply(result.exitCode, result.out, result.error);
    return open && !connection.Finished();
}

SCommandResult CService::RunCommand(const std::vector<std::string>& args)
{
    SCommandResult result;
    const std::string& command = args[0];
    // Built-in commands need exact argument counts; any other word list goes to the runner set by
    // SetCommands.
    if (command == "log" && args.size() == 1) {
        result.log.emplace(m_log);
    } else if (command == "log" && args.size() == 2 && args[1] == "--clear") {
        m_log.Clear();
    } else if (command == "quit" && args.size() == 1) {
        result.quit = true;
    } else if (command == "log" || command == "quit") {
        result.exitCode = 1;
        // Example: "log --all" gets "bad arguments for log, use: log [--clear]".
        result.error = "bad arguments for " + command + ", use: " + (command == "log" ? "log [--clear]" : "quit");
    } else if (m_runCommand) {
        result = m_runCommand(args);
    } else {
        result.exitCode = 1;
        // The command word is cut to 64 bytes and escaped, so a long word or one with control
        // characters still gives a short one-line message.
        result.error = "unknown command \"" + OneLine(Excerpt(command, 64)) + "\"";
    }
    return result;
}

bool CService::Persist()
{
    // Without a state file there is nothing to keep, so the state counts as written.
    return !m_stateFile || m_stateFile->Write(m_model.StateText());
}

void CService::Publish(EChange change)
{
    switch (change) {
    case EChange::None:
        return;
    case EChange::DeviceList:
        // A device-list change resyncs the interface nodes before it notifies the devices.
        m_nodes->Sync(m_model.InterfaceNodes());
        Broadcast(zav::kNotificationDeviceListChanged);
        return;
    case EChange::Settings:
    case EChange::Streaming:
        Broadcast(zav::kNotificationChanged);
        return;
    }
}

void CService::Broadcast(std::uint32_t type)
{
    // A connection closed earlier in this turn stays as a null entry until
    // the turn ends, and a change later in the same turn must pass over it.
    for (const auto& connection : m_devices)
        if (connection != nullptr)
            connection->Session().Notify(type);
}

} // namespace svc
