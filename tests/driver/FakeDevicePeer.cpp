// SPDX-License-Identifier: GPL-2.0-or-later
#include "tests/driver/FakeDevicePeer.h"

#include "platform/Namespace.h"
#include "platform/WireFrame.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <optional>
#include <stdexcept>

namespace drvtest {

// The header announces announced bytes whatever data holds. For example, announcing 3 while
// carrying 2 bytes yields a short answer.
std::vector<unsigned char> AnswerBytes(std::uint32_t status, std::uint32_t announced,
                                       const std::vector<unsigned char>& data)
{
    const plat::AnswerHeaderBytes header = plat::EncodeAnswerHeader({status, announced});
    std::vector<unsigned char> bytes(header.size() + data.size());
    // The inner copy returns the end of the header, which is where the data starts.
    std::copy(data.begin(), data.end(), std::copy(header.begin(), header.end(), bytes.begin()));
    return bytes;
}

// A well-formed answer, because it announces exactly the size of data.
PeerReply Answer(std::uint32_t status, const std::vector<unsigned char>& data)
{
    PeerReply reply;
    reply.bytes = AnswerBytes(status, static_cast<std::uint32_t>(data.size()), data);
    return reply;
}

CFakeDevicePeer::CFakeDevicePeer(std::string name, Handler handler)
    : m_name(std::move(name)), m_handler(std::move(handler))
{
    std::string folder;
    if (plat::PrepareNamespaceFolder("dev", folder) != 0)
        throw std::runtime_error("cannot prepare the namespace");
    m_socketPath = folder + "/" + m_name;
    m_listenFd.Reset(socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // sun_path must also hold the terminator copied below, so a path of exactly its size is
    // refused.
    if (!m_listenFd.Valid() || m_socketPath.size() >= sizeof address.sun_path)
        throw std::runtime_error("cannot create the peer socket");
    std::memcpy(address.sun_path, m_socketPath.c_str(), m_socketPath.size() + 1);
    // Removes a socket left at this path by an earlier run, which would otherwise make bind fail.
    unlink(m_socketPath.c_str());
    if (bind(m_listenFd.Get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0
        || listen(m_listenFd.Get(), 4) != 0)
        throw std::runtime_error("cannot listen on " + m_socketPath);
    // Started last, so Serve only ever sees a bound, listening socket.
    m_thread = std::thread(&CFakeDevicePeer::Serve, this);
}

CFakeDevicePeer::~CFakeDevicePeer()
{
    // Wakes Serve or a blocking ReadFull through the stop descriptor, so join returns even with a
    // client connected or idle.
    m_stop.Set();
    m_thread.join();
    unlink(m_socketPath.c_str());
}

std::string CFakeDevicePeer::DevicePath() const
{
    return "\\\\.\\" + m_name;
}

// Serves one connection at a time, so a second client waits in the listen backlog until the first
// ends.
void CFakeDevicePeer::Serve()
{
    for (;;) {
        pollfd fds[2] = {{m_stop.Fd(), POLLIN, 0}, {m_listenFd.Get(), POLLIN, 0}};
        if (poll(fds, 2, -1) < 0 && errno != EINTR)
            return;
        // Stop is checked before the listener, so a pending connection never delays shutdown.
        if ((fds[0].revents & POLLIN) != 0)
            return;
        if ((fds[1].revents & POLLIN) == 0)
            continue;
        const plat::CUniqueFd connection(accept4(m_listenFd.Get(), nullptr, nullptr, SOCK_CLOEXEC));
        if (!connection.Valid())
            continue;
        ServeConnection(connection.Get());
        // Counts every end of a connection, whether the peer hung up or the client closed first.
        ++m_hangUps;
    }
}

void CFakeDevicePeer::ServeConnection(int fd)
{
    PeerRequest request;
    plat::CUniqueFd passed;
    while (ReadRequest(fd, request, passed)) {
        ++m_requests;
        const PeerReply reply = m_handler(request);
        // A descriptor sent with the request is closed once the handler has returned, so handlers
        // must not keep it.
        passed.Reset();
        if (reply.silent) {
            // Hold the line until the client hangs up or the test ends.
            unsigned char sink = 0;
            // Reads and discards until the client closes or stop is set, so the client's request
            // never gets an answer.
            while (ReadFull(fd, &sink, 1, nullptr)) {
            }
            return;
        }
        // An empty reply sends nothing and keeps reading requests. A short or failed send ends the
        // connection, and MSG_NOSIGNAL turns a closed client into an error instead of a signal.
        if (!reply.bytes.empty()
            && send(fd, reply.bytes.data(), reply.bytes.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(reply.bytes.size()))
            return;
        if (reply.closeAfter)
            return;
    }
}

// Returns false on end of input, on stop, or on a header that does not decode; each of these ends
// the connection.
bool CFakeDevicePeer::ReadRequest(int fd, PeerRequest& request, plat::CUniqueFd& passed)
{
    request = PeerRequest{};
    unsigned char bytes[plat::kRequestHeader];
    if (!ReadFull(fd, bytes, sizeof bytes, &passed))
        return false;
    // The request gets only the descriptor number, while ownership stays with passed until
    // ServeConnection resets it.
    request.passedFd = passed.Get();
    const std::optional<plat::SRequestHeader> header = plat::DecodeRequestHeader(bytes);
    if (!header)
        return false;
    request.code = header->code;
    request.inSize = header->inSize;
    request.outSize = header->outSize;
    request.input.resize(request.inSize);
    // The header's inSize sets how many input bytes follow.
    return request.inSize == 0 || ReadFull(fd, request.input.data(), request.inSize, nullptr);
}

// Loops until size bytes have arrived, taking them in as many reads as the client's writes need.
// It returns false on stop, on a closed connection or on a poll or read error.
bool CFakeDevicePeer::ReadFull(int fd, void* data, std::size_t size, plat::CUniqueFd* passed)
{
    auto* at = static_cast<unsigned char*>(data);
    std::size_t got = 0;
    while (got < size) {
        pollfd fds[2] = {{m_stop.Fd(), POLLIN, 0}, {fd, POLLIN, 0}};
        if (poll(fds, 2, -1) < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        if ((fds[0].revents & POLLIN) != 0)
            return false;
        iovec part{at + got, size - got};
        // There is room for one descriptor per read, and MSG_CMSG_CLOEXEC keeps it out of any
        // child process.
        alignas(cmsghdr) unsigned char control[CMSG_SPACE(sizeof(int))] = {};
        msghdr message{};
        message.msg_iov = &part;
        message.msg_iovlen = 1;
        message.msg_control = control;
        message.msg_controllen = sizeof control;
        // Zero means the client closed, so a partial request is dropped.
        const ssize_t n = recvmsg(fd, &message, MSG_CMSG_CLOEXEC);
        if (n <= 0)
            return false;
        for (cmsghdr* c = CMSG_FIRSTHDR(&message); c != nullptr; c = CMSG_NXTHDR(&message, c)) {
            if (c->cmsg_level == SOL_SOCKET && c->cmsg_type == SCM_RIGHTS) {
                int fd = -1;
                std::memcpy(&fd, CMSG_DATA(c), sizeof fd);
                plat::CUniqueFd received(fd);
                // Only the first descriptor is kept. Any other, or all of them when passed is
                // null, closes when received goes out of scope.
                if (passed != nullptr && !passed->Valid())
                    *passed = std::move(received);
            }
        }
        got += static_cast<std::size_t>(n);
    }
    return true;
}

} // namespace drvtest
