// SPDX-License-Identifier: GPL-2.0-or-later
#include "service/CommandClient.h"

#include "platform/Namespace.h"
#include "platform/TerminalText.h"
#include "platform/UniqueFd.h"
#include "platform/WriteAll.h"
#include "service/TextLine.h"

#include <nlohmann/json.hpp>

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <iostream>

namespace svc {

namespace {

// The deadline is fixed once before the first read, so each poll waits only for the time still
// left and the whole reply must arrive within these 30 seconds.
constexpr auto kReplyTimeout = std::chrono::seconds(30);
// The log of 100000 requests is the largest reply there is.
constexpr std::size_t kMaxReply = 256 * 1024 * 1024;

// Every failure path returns through here: one line on stderr behind the program name, and exit
// code 1.
int Failure(const std::string& program, const std::string& message)
{
    std::cerr << program << ": " << OneLine(message) << '\n';
    return 1;
}

} // namespace

int CCommandClient::Run(const std::string& program, const std::string& socketName,
                        const std::vector<std::string>& args)
{
    const std::string path = plat::NamespaceRoot() + "/" + socketName;
    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    // sun_path must also hold the terminating zero, so a path exactly as long as sun_path is
    // refused as well.
    if (path.size() >= sizeof address.sun_path)
        return Failure(program, "namespace path too long: " + path);
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    plat::CUniqueFd socket(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (!socket.Valid() || connect(socket.Get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0)
        return Failure(program, "no service running (nothing answers at " + path + ")");

    // The arguments go out as one JSON array of strings on one newline-ended line; invalid UTF-8
    // is replaced rather than thrown on, so any argument bytes still make a line.
    const nlohmann::json words = args;
    const std::string line = words.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";
    if (!plat::WriteAll(socket.Get(), line.data(), line.size()))
        return Failure(program, "the service closed the connection");

    std::string reply;
    const auto deadline = std::chrono::steady_clock::now() + kReplyTimeout;
    char buffer[65536];
    // The reply is complete only when the service closes the connection, so reading runs to end of
    // stream.
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        pollfd ready {socket.Get(), POLLIN, 0};
        // With, say, 12 ms left, poll waits at most 12 ms; a zero from poll, or no time left,
        // counts as no answer.
        if (left.count() <= 0 || poll(&ready, 1, static_cast<int>(left.count())) == 0)
            return Failure(program, "the service did not answer");
        const ssize_t n = recv(socket.Get(), buffer, sizeof buffer, 0);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return Failure(program, std::string("reading the answer: ") + std::strerror(errno));
        if (n == 0)
            break;
        reply.append(buffer, static_cast<std::size_t>(n));
        // The size is checked after each append, so the reply can pass the limit by at most one
        // buffer before it is refused.
        if (reply.size() > kMaxReply)
            return Failure(program, "the answer is too large");
    }

    // Parsing does not throw: malformed text yields a discarded value, which is not an object and
    // so fails the check below.
    const nlohmann::json answer = nlohmann::json::parse(reply, nullptr, false);
    if (!answer.is_object() || !answer.contains("exit") || !answer["exit"].is_number_integer())
        return Failure(program, "the service gave no answer");
    // What the service prints is JSON (the model, the log), holding names
    // and bytes that clients wrote.
    const std::string out = plat::EscapeJsonText(answer.value("out", std::string()));
    // The output is printed before the exit code is looked at, so a failing command still shows
    // what it wrote.
    if (!out.empty())
        std::cout << out << '\n';
    // A nonzero code from the service is not passed on: the program exits with 1 and prints the
    // service's error text.
    const int exitCode = answer["exit"].get<int>();
    if (exitCode != 0)
        return Failure(program, answer.value("error", std::string("failed")));
    return 0;
}

} // namespace svc
