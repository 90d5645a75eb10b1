// One connection to the control socket: a single command line in, a single
// reply out, then the connection ends.
#pragma once

#include "sim/OutputBuffer.h"
#include "sim/UniqueFd.h"

#include <string>

namespace sim {

class CCommandConnection {
public:
    // A command line longer than this is refused.
    static constexpr std::size_t kMaxLine = 64 * 1024;

    enum class EReceive { Pending, Line, Closed };

    explicit CCommandConnection(CUniqueFd socket) : m_socket(std::move(socket)) {}

    int Fd() const { return m_socket.Get(); }
    short PollEvents() const;
    EReceive Receive(std::string& line);
    // Queues the reply; the connection is finished once it has gone out.
    bool Reply(const std::string& text);
    bool Flush() { return m_output.Flush(m_socket.Get()); }
    bool Finished() const { return m_replied && m_output.Empty(); }

private:
    CUniqueFd m_socket;
    std::string m_input;
    bool m_replied = false;
    COutputBuffer m_output;
};

} // namespace sim
