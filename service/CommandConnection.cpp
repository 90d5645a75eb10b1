// SPDX-License-Identifier: GPL-2.0-or-later
#include "service/CommandConnection.h"

#include <nlohmann/json.hpp>

#include <poll.h>
#include <sys/socket.h>

#include <cerrno>

namespace svc {

namespace {

// A piece of the log, and how many go out in one turn of the service.
constexpr std::size_t kLogPiece = 64 * 1024;
constexpr std::size_t kLogPiecesPerTurn = 4;

// The keys of a reply in the order nlohmann writes them, up to the text of
// `out`, which a log reply then writes piece by piece.
constexpr char kLogReplyStart[] = R"({"error":"","exit":0,"out":")";
constexpr char kLogReplyEnd[] = "\"}\n";

std::string Dump(const nlohmann::json& value)
{
    return value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

// `json` as the text of a JSON string, without its quotes. The log's JSON is
// printable ASCII, so quotes and backslashes are all there is to escape; runs
// between them are copied whole, since the text runs to tens of megabytes.
std::string EscapedAscii(const std::string& json)
{
    std::string text;
    text.reserve(json.size() + json.size() / 4);
    std::size_t from = 0;
    for (std::size_t at = json.find_first_of("\"\\"); at != std::string::npos;
         at = json.find_first_of("\"\\", from)) {
        text.append(json, from, at - from);
        text.push_back('\\');
        text.push_back(json[at]);
        from = at + 1;
    }
    text.append(json, from, std::string::npos);
    return text;
}

} // namespace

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

bool CCommandConnection::Reply(int exitCode, const std::string& out, const std::string& error)
{
    m_replied = true;
    const std::string text = Dump({{"exit", exitCode}, {"out", out}, {"error", error}}) + "\n";
    return m_output.Append(text.data(), text.size()) && Flush();
}

bool CCommandConnection::Reply(CLogReply log)
{
    m_replied = true;
    m_log.emplace(std::move(log));
    return m_output.Append(kLogReplyStart, sizeof kLogReplyStart - 1) && Flush();
}

bool CCommandConnection::Flush()
{
    for (std::size_t piece = 0;; ++piece) {
        if (!m_output.Flush(m_socket.Get()))
            return false;
        if (!m_output.Empty() || !m_log || piece == kLogPiecesPerTurn)
            return true;
        std::string list;
        if (m_log->Next(list, kLogPiece)) {
            const std::string text = EscapedAscii(list);
            if (!m_output.Append(text.data(), text.size()))
                return false;
        } else {
            m_log.reset();
            if (!m_output.Append(kLogReplyEnd, sizeof kLogReplyEnd - 1))
                return false;
        }
    }
}

} // namespace svc
