// SPDX-License-Identifier: GPL-2.0-or-later
#include "tests/driver/FakeDevicePeer.h"

#include "platform/Namespace.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

namespace drvtest {

std::vector<unsigned char> Le32(std::uint32_t value)
{
    return {static_cast<unsigned char>(value), static_cast<unsigned char>(value >> 8),
            static_cast<unsigned char>(value >> 16), static_cast<unsigned char>(value >> 24)};
}

PeerReply Answer(std::uint32_t status, const std::vector<unsigned char>& data)
{
    PeerReply reply;
    reply.bytes = Le32(status);
    const auto count = Le32(static_cast<std::uint32_t>(data.size()));
    reply.bytes.insert(reply.bytes.end(), count.begin(), count.end());
    reply.bytes.insert(reply.bytes.end(), data.begin(), data.end());
    return reply;
}

CFakeDevicePeer::CFakeDevicePeer(std::string name, Handler handler)
    : m_name(std::move(name)), m_handler(std::move(handler))
{
    std::string folder;
    if (plat::PrepareNamespaceFolder("dev", folder) != 0)
        throw std::runtime_error("cannot prepare the namespace");
    m_socketPath = folder + "/" + m_name;
    m_listenFd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (m_listenFd < 0 || m_socketPath.size() >= sizeof address.sun_path)
        throw std::runtime_error("cannot create the peer socket");
    std::memcpy(address.sun_path, m_socketPath.c_str(), m_socketPath.size() + 1);
    unlink(m_socketPath.c_str());
    if (bind(m_listenFd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0
        || listen(m_listenFd, 4) != 0) {
        close(m_listenFd);
        throw std::runtime_error("cannot listen on " + m_socketPath);
    }
    m_thread = std::thread(&CFakeDevicePeer::Serve, this);
}

CFakeDevicePeer::~CFakeDevicePeer()
{
    m_stop.Set();
    m_thread.join();
    close(m_listenFd);
    unlink(m_socketPath.c_str());
}

std::string CFakeDevicePeer::DevicePath() const
{
    return "\\\\.\\" + m_name;
}

void CFakeDevicePeer::Serve()
{
    for (;;) {
        pollfd fds[2] = {{m_stop.Fd(), POLLIN, 0}, {m_listenFd, POLLIN, 0}};
        if (poll(fds, 2, -1) < 0 && errno != EINTR)
            return;
        if ((fds[0].revents & POLLIN) != 0)
            return;
        if ((fds[1].revents & POLLIN) == 0)
            continue;
        const int fd = accept4(m_listenFd, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0)
            continue;
        ServeConnection(fd);
        close(fd);
        ++m_hangUps;
    }
}

void CFakeDevicePeer::ServeConnection(int fd)
{
    PeerRequest request;
    while (ReadRequest(fd, request)) {
        ++m_requests;
        const PeerReply reply = m_handler(request);
        if (request.passedFd >= 0)
            close(request.passedFd);
        if (reply.silent) {
            // Hold the line until the client hangs up or the test ends.
            unsigned char sink = 0;
            while (ReadFull(fd, &sink, 1, nullptr)) {
            }
            return;
        }
        if (!reply.bytes.empty()
            && send(fd, reply.bytes.data(), reply.bytes.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(reply.bytes.size()))
            return;
        if (reply.closeAfter)
            return;
    }
}

bool CFakeDevicePeer::ReadRequest(int fd, PeerRequest& request)
{
    request = PeerRequest{};
    unsigned char header[12];
    if (!ReadFull(fd, header, sizeof header, &request.passedFd))
        return false;
    const auto u32 = [&header](int at) {
        std::uint32_t value = 0;
        std::memcpy(&value, header + at, 4);
        return value;
    };
    request.code = u32(0);
    request.inSize = u32(4);
    request.outSize = u32(8);
    if (request.inSize > 4096)
        return false;
    request.input.resize(request.inSize);
    return request.inSize == 0 || ReadFull(fd, request.input.data(), request.inSize, nullptr);
}

bool CFakeDevicePeer::ReadFull(int fd, void* data, std::size_t size, int* passedFd)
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
        alignas(cmsghdr) unsigned char control[CMSG_SPACE(sizeof(int))] = {};
        msghdr message{};
        message.msg_iov = &part;
        message.msg_iovlen = 1;
        message.msg_control = control;
        message.msg_controllen = sizeof control;
        const ssize_t n = recvmsg(fd, &message, MSG_CMSG_CLOEXEC);
        if (n <= 0)
            return false;
        for (cmsghdr* c = CMSG_FIRSTHDR(&message); c != nullptr; c = CMSG_NXTHDR(&message, c)) {
            if (c->cmsg_level == SOL_SOCKET && c->cmsg_type == SCM_RIGHTS) {
                int passed = -1;
                std::memcpy(&passed, CMSG_DATA(c), sizeof passed);
                if (passedFd != nullptr && *passedFd < 0)
                    *passedFd = passed;
                else
                    close(passed);
            }
        }
        got += static_cast<std::size_t>(n);
    }
    return true;
}

} // namespace drvtest
