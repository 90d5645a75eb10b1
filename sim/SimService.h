// SPDX-License-Identifier: GPL-2.0-or-later
// The running substitute driver: serves the control device and the control
// socket from one thread with non-blocking I/O, so no client can hold up
// another, publishes the device-interface nodes and keeps the state file.
#pragma once

#include "sim/CommandConnection.h"
#include "sim/CommandProcessor.h"
#include "sim/DeviceConnection.h"
#include "sim/InterfaceNodes.h"
#include "sim/PublishedSocket.h"
#include "sim/RequestDispatcher.h"
#include "sim/RequestLog.h"
#include "sim/SimModel.h"
#include "sim/StateFile.h"
#include "platform/UniqueFd.h"

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace sim {

class CSimService {
public:
    // `stateFile`, when given, is written after every accepted change of a
    // user-changeable value, before the change is acknowledged.
    CSimService(SModelData data, std::optional<CStateFile> stateFile);
    ~CSimService();
    CSimService(const CSimService&) = delete;
    CSimService& operator=(const CSimService&) = delete;

    // Prepares the namespace, writes the state file (clearing what a killed
    // service left beside it), publishes the nodes and the sockets. SIGINT and SIGTERM must be blocked in every thread before.
    // Throws std::runtime_error with a one-line reason.
    void Open();
    // Serves until `quit`, SIGINT or SIGTERM.
    void Run();
    const std::string& DevicePath() const;

private:
    // A connection from the listener, or an invalid descriptor when none is pending.
    plat::CUniqueFd AcceptFrom(int listenFd);
    bool Full() const;
    void AcceptDevices();
    void AcceptCommands();
    // False when the connection is to be closed.
    bool ServeDevice(CDeviceConnection& connection);
    bool ServeCommand(CCommandConnection& connection);
    // Persistence first, so a change is never acknowledged before it is safe.
    bool Persist();
    void Publish(EChange change);
    void Broadcast(std::uint32_t type);
    bool Accepting() const;

    CSimModel m_model;
    CRequestDispatcher m_dispatcher;
    CRequestLog m_log;
    CCommandProcessor m_commands;
    std::optional<CStateFile> m_stateFile;
    std::unique_ptr<CInterfaceNodes> m_nodes;
    std::unique_ptr<CPublishedSocket> m_controlSocket;
    std::unique_ptr<CPublishedSocket> m_deviceSocket;
    plat::CUniqueFd m_signals;
    plat::CUniqueFd m_timer;
    std::vector<std::unique_ptr<CDeviceConnection>> m_devices;
    std::vector<std::unique_ptr<CCommandConnection>> m_commandClients;
    std::uint64_t m_connectionsAccepted = 0;
    std::size_t m_maxConnections = 0;
    std::chrono::steady_clock::time_point m_acceptPausedUntil {};
    bool m_quit = false;
};

} // namespace sim
