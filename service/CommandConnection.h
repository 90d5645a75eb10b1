// SPDX-License-Identifier: GPL-2.0-or-later
// One connection to the control socket: a single command line in, a single
// reply line out ({"error", "exit", "out"}), then the connection ends.
#pragma once

#include "service/LogReply.h"
#include "service/OutputBuffer.h"
#include "platform/UniqueFd.h"

#include <optional>
#include <string>

namespace svc {

class CCommandConnection {
public:
    // A command line longer than this is refused.
    static constexpr std::size_t kMaxLine = 64 * 1024;

    enum class EReceive { Pending, Line, Closed };

    explicit CCommandConnection(plat::CUniqueFd socket) : m_socket(std::move(socket)) {}

    int Fd() const { return m_socket.Get(); }
    short PollEvents() const;
    EReceive Receive(std::string& line);
    // Queue the reply and send what the socket takes; the connection is
    // finished once all of it has gone out. False when the connection is to
    // be closed.
    [[nodiscard]] bool Reply(int exitCode, const std::string& out, const std::string& error);
    // A successful reply whose text for stdout is the request log, written a
    // piece at a time as the client takes it.
    [[nodiscard]] bool Reply(CLogReply log);
    // Sends what the socket takes now, and more of the log as room appears,
    // a few pieces a turn so that other clients are served in between.
    [[nodiscard]] bool Flush();
    bool Finished() const { return m_replied && m_output.Empty() && !m_log; }

private:
    plat::CUniqueFd m_socket;
    std::string m_input;
    bool m_replied = false;
    std::optional<CLogReply> m_log;
    COutputBuffer m_output;
};

} // namespace svc
