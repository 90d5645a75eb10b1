// SPDX-License-Identifier: GPL-2.0-or-later
#include "tests/common/WireClient.h"

#include "driver/control_interface.h"
#include "platform/WireFrame.h"
#include "platform/WriteAll.h"
#include "tests/common/SimProcess.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <optional>
#include <stdexcept>

namespace simtest {

CWireClient::CWireClient(const std::string& socketPath)
{
    // An empty path selects CSimProcess::DevicePath.
    const std::string path = socketPath.empty() ? CSimProcess::DevicePath() : socketPath;
    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    // sun_path must hold the path and its terminating null; on Linux it has 108 bytes, so the
    // longest path is 107 characters.
    if (path.size() >= sizeof address.sun_path)
        throw std::runtime_error("socket path too long: " + path);
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    m_fd.Reset(socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (!m_fd.Valid() || connect(m_fd.Get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        // errno is saved before the message is built, since the string operations may change it; a
        // failed socket call reaches the same message.
        const int error = errno;
        throw std::runtime_error("cannot connect to " + path + ": " + std::strerror(error));
    }
}

bool CWireClient::SendRaw(const void* data, std::size_t size, int passFd)
{
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    std::size_t done = 0;
    // With no descriptor to pass, it counts as sent already; the loop then runs while bytes remain
    // or the descriptor is still pending, so a zero-byte send still delivers a descriptor once.
    bool fdSent = passFd < 0;
    while (done < size || !fdSent) {
        const ssize_t n = plat::SendWithDescriptor(m_fd.Get(), bytes + done, size - done,
                                                   fdSent ? std::nullopt : std::optional<int>(passFd));
        if (n < 0 && errno == EINTR)
            continue;
        // A zero-byte result with bytes pending means no progress; with `size` 0 it is the
        // expected result of sending the descriptor alone.
        if (n < 0 || (n == 0 && size > 0))
            return false;
        // The descriptor rides on the first successful send only; later chunks carry bytes alone.
        fdSent = true;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

bool CWireClient::ReadExactly(void* data, std::size_t size, int timeoutMs)
{
    auto* bytes = static_cast<std::uint8_t*>(data);
    std::size_t done = 0;
    // One deadline covers all partial reads, so a peer sending a byte at a time cannot stretch the
    // wait beyond `timeoutMs`.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (done < size) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        pollfd ready {m_fd.Get(), POLLIN, 0};
        // Poll is bounded by the time left; a timeout or a poll error ends the read as failed.
        if (left.count() <= 0 || poll(&ready, 1, static_cast<int>(left.count())) <= 0)
            return false;
        const ssize_t n = recv(m_fd.Get(), bytes + done, size - done, 0);
        if (n < 0 && errno == EINTR)
            continue;
        // 0 is end of stream before `size` bytes arrived.
        if (n <= 0)
            return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

bool CWireClient::ReadReply(SReply& reply, int timeoutMs)
{
    std::uint8_t bytes[plat::kAnswerHeader];
    if (!ReadExactly(bytes, sizeof bytes, timeoutMs))
        return false;
    // The header is decoded against the largest request buffer; a header the decoder rejects fails
    // the read before any body is read.
    const std::optional<plat::SAnswerHeader> header = plat::DecodeAnswerHeader(bytes, plat::kMaxRequestBuffer);
    if (!header)
        return false;
    reply.status = header->status;
    reply.out.assign(header->bytesReturned, 0);
    // The body gets a fresh `timeoutMs`, so one answer can take up to twice that, e.g. 10 s with
    // the default of 5000.
    return ReadExactly(reply.out.data(), header->bytesReturned, timeoutMs);
}

SReply CWireClient::Request(std::uint32_t code, const void* in, std::uint32_t inSize, std::uint32_t outSize,
                            int passFd)
{
    const std::vector<std::uint8_t> frame = RequestFrame(code, in, inSize, outSize);
    if (!SendRaw(frame.data(), frame.size(), passFd))
        throw std::runtime_error("the service closed the connection");
    SReply reply;
    // Uses ReadReply's default of 5000 ms.
    if (!ReadReply(reply))
        throw std::runtime_error("no answer from the service");
    return reply;
}

SReply CWireClient::RequestU32(std::uint32_t code, std::uint32_t value, std::uint32_t outSize)
{
    // The value goes out as its four bytes in host byte order.
    return Request(code, &value, sizeof value, outSize);
}

bool CWireClient::WaitClosed(int timeoutMs)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        pollfd ready {m_fd.Get(), POLLIN, 0};
        if (left.count() <= 0 || poll(&ready, 1, static_cast<int>(left.count())) <= 0)
            return false;
        char buffer[256];
        const ssize_t n = recv(m_fd.Get(), buffer, sizeof buffer, 0);
        // Any data that arrives is read and dropped; end of stream or an error other than EINTR or
        // EAGAIN, such as a reset, counts as closed.
        if (n == 0 || (n < 0 && errno != EINTR && errno != EAGAIN))
            return true;
    }
}

std::vector<std::uint8_t> RequestFrame(std::uint32_t code, const void* in, std::uint32_t inSize, std::uint32_t outSize)
{
    const plat::RequestHeaderBytes header = plat::EncodeRequestHeader({code, inSize, outSize});
    // A frame is the encoded header followed directly by `inSize` input bytes; `in` is read only
    // when `inSize` is positive.
    std::vector<std::uint8_t> frame(header.size() + inSize);
    std::copy(header.begin(), header.end(), frame.begin());
    if (inSize > 0)
        std::memcpy(frame.data() + header.size(), in, inSize);
    return frame;
}

plat::CUniqueFd RegisterNewEvent(CWireClient& client)
{
    // Non-blocking, so WaitEvent's read after a successful poll cannot block.
    plat::CUniqueFd event(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
    if (!event.Valid())
        throw std::runtime_error("eventfd failed");
    // The descriptor's number in this process goes as the 4-byte input, while the descriptor
    // itself travels as SCM_RIGHTS in the same send.
    const std::uint32_t value = static_cast<std::uint32_t>(event.Get());
    const SReply reply = client.Request(IOCTL_ZAV_USB_REGISTER_EVENT, &value, sizeof value, 0, event.Get());
    if (reply.status != ERROR_SUCCESS)
        throw std::runtime_error("event registration refused with " + std::to_string(reply.status));
    return event;
}

bool WaitEvent(int eventFd, int timeoutMs)
{
    pollfd ready {eventFd, POLLIN, 0};
    if (poll(&ready, 1, timeoutMs) <= 0)
        return false;
    std::uint64_t count = 0;
    // Reading the 8-byte counter resets it to zero, so each signal is seen once; a shorter read
    // counts as no event.
    return read(eventFd, &count, sizeof count) == sizeof count;
}

} // namespace simtest
