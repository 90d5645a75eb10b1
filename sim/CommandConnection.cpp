/*
 * Reads one newline-ended command from a non-blocking socket and queues a one-line reply. Receive
 * gathers bytes until a newline appears. After Reply, PollEvents asks only for writability, so the
 * poll loop drains the reply until Finished turns true.
 */
#include "sim/CommandConnection.h"

#include <poll.h>
#include <sys/socket.h>

#include <cerrno>

namespace sim {

short CCommandConnection::PollEvents() const
{
    return m_replied ? POLLOUT : POLLIN;
}

CCommandConnection::EReceive CCommandConnection::Receive(std::string& line)
{
    char buffer[4096];
    const ssize_t n = recv(m_socket.Get(), buffer, sizeof buffer, MSG_DONTWAIT);
    if (n < 0)
        return errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR ? EReceive::Pending : EReceive::Closed;
    if (n == 0)
        return EReceive::Closed;
    m_input.append(buffer, static_cast<std::size_t>(n));
    const std::size_t end = m_input.find('\n');
    if (end == std::string::npos)
        return m_input.size() > kMaxLine ? EReceive::Closed : EReceive::Pending;
    if (end > kMaxLine)
        return EReceive::Closed;
    line = m_input.substr(0, end);
    return EReceive::Line;
}

bool CCommandConnection::Reply(const std::string& text)
{
    m_replied = true;
    m_output.Append(text.data(), text.size());
    m_output.Append("\n", 1);
    return Flush();
}

} // namespace sim
