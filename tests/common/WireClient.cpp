// SPDX-License-Identifier: GPL-2.0-or-later
#include "tests/common/WireClient.h"

#include "driver/control_interface.h"
#include "tests/common/SimProcess.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <stdexcept>

namespace simtest {

namespace {

void StoreU32(std::uint8_t* bytes, std::uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        bytes[i] = static_cast<std::uint8_t>(value >> (8 * i));
}

std::uint32_t LoadU32(const std::uint8_t* bytes)
{
    return static_cast<std::uint32_t>(bytes[0]) | static_cast<std::uint32_t>(bytes[1]) << 8
        | static_cast<std::uint32_t>(bytes[2]) << 16 | static_cast<std::uint32_t>(bytes[3]) << 24;
}

} // namespace

CWireClient::CWireClient(const std::string& socketPath)
{
    const std::string path = socketPath.empty() ? CSimProcess::DevicePath() : socketPath;
    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    if (path.size() >= sizeof address.sun_path)
        throw std::runtime_error("socket path too long: " + path);
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    m_fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (m_fd < 0 || connect(m_fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        const int error = errno;
        if (m_fd >= 0)
            close(m_fd);
        throw std::runtime_error("cannot connect to " + path + ": " + std::strerror(error));
    }
}

CWireClient::~CWireClient()
{
    if (m_fd >= 0)
        close(m_fd);
}

bool CWireClient::SendRaw(const void* data, std::size_t size, int passFd)
{
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    std::size_t done = 0;
    bool fdSent = passFd < 0;
    while (done < size || !fdSent) {
        iovec io {const_cast<std::uint8_t*>(bytes + done), size - done};
        msghdr message {};
        message.msg_iov = &io;
        message.msg_iovlen = 1;
        alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int))] {};
        if (!fdSent) {
            message.msg_control = control;
            message.msg_controllen = sizeof control;
            cmsghdr* header = CMSG_FIRSTHDR(&message);
            header->cmsg_level = SOL_SOCKET;
            header->cmsg_type = SCM_RIGHTS;
            header->cmsg_len = CMSG_LEN(sizeof(int));
            std::memcpy(CMSG_DATA(header), &passFd, sizeof passFd);
        }
        const ssize_t n = sendmsg(m_fd, &message, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 || (n == 0 && size > 0))
            return false;
        fdSent = true;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

bool CWireClient::ReadExactly(void* data, std::size_t size, int timeoutMs)
{
    auto* bytes = static_cast<std::uint8_t*>(data);
    std::size_t done = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (done < size) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        pollfd ready {m_fd, POLLIN, 0};
        if (left.count() <= 0 || poll(&ready, 1, static_cast<int>(left.count())) <= 0)
            return false;
        const ssize_t n = recv(m_fd, bytes + done, size - done, 0);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

bool CWireClient::ReadReply(SReply& reply, int timeoutMs)
{
    std::uint8_t header[8];
    if (!ReadExactly(header, sizeof header, timeoutMs))
        return false;
    reply.status = LoadU32(header);
    const std::uint32_t returned = LoadU32(header + 4);
    if (returned > 4096)
        return false;
    reply.out.assign(returned, 0);
    return ReadExactly(reply.out.data(), returned, timeoutMs);
}

SReply CWireClient::Request(std::uint32_t code, const void* in, std::uint32_t inSize, std::uint32_t outSize,
                            int passFd)
{
    std::vector<std::uint8_t> frame(12 + inSize);
    StoreU32(frame.data(), code);
    StoreU32(frame.data() + 4, inSize);
    StoreU32(frame.data() + 8, outSize);
    if (inSize > 0)
        std::memcpy(frame.data() + 12, in, inSize);
    if (!SendRaw(frame.data(), frame.size(), passFd))
        throw std::runtime_error("the service closed the connection");
    SReply reply;
    if (!ReadReply(reply))
        throw std::runtime_error("no answer from the service");
    return reply;
}

SReply CWireClient::RequestU32(std::uint32_t code, std::uint32_t value, std::uint32_t outSize)
{
    return Request(code, &value, sizeof value, outSize);
}

bool CWireClient::WaitClosed(int timeoutMs)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        pollfd ready {m_fd, POLLIN, 0};
        if (left.count() <= 0 || poll(&ready, 1, static_cast<int>(left.count())) <= 0)
            return false;
        char buffer[256];
        const ssize_t n = recv(m_fd, buffer, sizeof buffer, 0);
        if (n == 0 || (n < 0 && errno != EINTR && errno != EAGAIN))
            return true;
    }
}

int RegisterNewEvent(CWireClient& client)
{
    const int event = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (event < 0)
        throw std::runtime_error("eventfd failed");
    const std::uint32_t value = static_cast<std::uint32_t>(event);
    const SReply reply = client.Request(IOCTL_ZAV_USB_REGISTER_EVENT, &value, sizeof value, 0, event);
    if (reply.status != ERROR_SUCCESS) {
        close(event);
        throw std::runtime_error("event registration refused with " + std::to_string(reply.status));
    }
    return event;
}

bool WaitEvent(int eventFd, int timeoutMs)
{
    pollfd ready {eventFd, POLLIN, 0};
    if (poll(&ready, 1, timeoutMs) <= 0)
        return false;
    std::uint64_t count = 0;
    return read(eventFd, &count, sizeof count) == sizeof count;
}

} // namespace simtest
