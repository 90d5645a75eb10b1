// SPDX-License-Identifier: GPL-2.0-or-later
// A running driver service: serves the control device and the service's
// command socket from one thread with non-blocking I/O, so no client can hold
// up another, publishes the device-interface nodes and keeps the state file.
// What the records say comes from the device model; the model's own event
// sources join the loop through IServiceHost.
#pragma once

#include "platform/SingleInstance.h"
#include "platform/UniqueFd.h"
#include "service/CommandConnection.h"
#include "service/CommandResult.h"
#include "service/DeviceConnection.h"
#include "service/DeviceModel.h"
#include "service/InterfaceNodes.h"
#include "service/PublishedSocket.h"
#include "service/RequestDispatcher.h"
#include "service/RequestLog.h"
#include "service/StateFile.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace svc {

class CService final : public IServiceHost {
public:
    // A command other than `log` and `quit`, with its words.
    using CommandRunner = std::function<SCommandResult(const std::vector<std::string>& args)>;

    // `commandSocket` is the name of the command socket in the namespace
    // root. `stateFile`, when given, is written after every accepted change
    // of a user-changeable value, before the change is acknowledged.
    CService(IDeviceModel& model, std::string commandSocket, std::optional<CStateFile> stateFile);
    ~CService();
    CService(const CService&) = delete;
    CService& operator=(const CService&) = delete;

    void SetCommands(CommandRunner runner) { m_runCommand = std::move(runner); }

    // Blocks SIGINT and SIGTERM, which the service takes through a
    // descriptor, so that they can never end it half-way, and ignores
    // SIGPIPE. Call first, before any thread starts.
    static void PrepareSignals();

    // Takes the driver lock of the session, prepares the namespace, writes
    // the state file (clearing what a killed service left beside it),
    // publishes the nodes and the sockets. PrepareSignals must have run.
    // Throws std::runtime_error with a one-line reason.
    void Open();
    // Serves until `quit`, SIGINT or SIGTERM.
    void Run();
    const std::string& DevicePath() const;
    CRequestDispatcher& Dispatcher() { return m_dispatcher; }
    std::uint64_t ConnectionsAccepted() const { return m_connectionsAccepted; }

    void Watch(int fd, short events, std::function<void(short revents)> onReady) override;
    void Unwatch(int fd) override;
    void Changed(EChange change) override;
    void Complete(std::uint64_t ticket, SOutcome outcome) override;

private:
    // A write whose answer waits for the model.
    struct SPendingAnswer {
        std::uint32_t connection = 0;
        std::uint32_t code = 0;
        std::vector<std::uint8_t> in;
        std::uint32_t outSize = 0;
    };
    struct SWatch {
        short events = 0;
        std::function<void(short)> onReady;
    };

    // A connection from the listener, or an invalid descriptor when none is pending.
    plat::CUniqueFd AcceptFrom(int listenFd);
    bool Full() const;
    void AcceptDevices();
    void AcceptCommands();
    // False when the connection is to be closed.
    bool ServeDevice(CDeviceConnection& connection);
    bool ServeCommand(CCommandConnection& connection);
    SCommandResult RunCommand(const std::vector<std::string>& args);
    // Answers a request once its outcome is known: persists first, so a
    // change is never acknowledged before it is safe.
    bool Finish(CDeviceConnection& connection, std::uint32_t code, const std::vector<std::uint8_t>& in,
                std::uint32_t outSize, SAnswer answer);
    bool Persist();
    void Publish(EChange change);
    void Broadcast(std::uint32_t type);
    bool Accepting() const;
    CDeviceConnection* FindDevice(std::uint32_t number);

    IDeviceModel& m_model;
    CRequestDispatcher m_dispatcher;
    CRequestLog m_log;
    std::string m_commandSocketName;
    CommandRunner m_runCommand;
    std::optional<CStateFile> m_stateFile;
    std::unique_ptr<plat::CSingleInstance> m_driverLock;
    std::unique_ptr<CInterfaceNodes> m_nodes;
    std::unique_ptr<CPublishedSocket> m_controlSocket;
    std::unique_ptr<CPublishedSocket> m_deviceSocket;
    plat::CUniqueFd m_signals;
    std::map<int, SWatch> m_watches;
    std::map<std::uint64_t, SPendingAnswer> m_pending;
    std::vector<std::unique_ptr<CDeviceConnection>> m_devices;
    std::vector<std::unique_ptr<CCommandConnection>> m_commandClients;
    std::uint64_t m_connectionsAccepted = 0;
    std::size_t m_maxConnections = 0;
    std::chrono::steady_clock::time_point m_acceptPausedUntil {};
    bool m_quit = false;
};

} // namespace svc
