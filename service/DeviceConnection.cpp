// SPDX-License-Identifier: GPL-2.0-or-later
#include "service/DeviceConnection.h"

#include <poll.h>
#include <sys/socket.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <optional>

namespace svc {

namespace {

// The control buffer has room for this many descriptors from one message.
constexpr std::size_t kMaxDescriptors = 4;

} // namespace

// The header buffer is reserved to its full size, since it is filled in pieces of any length.
CDeviceConnection::CDeviceConnection(plat::CUniqueFd socket, std::uint32_t number)
    : m_socket(std::move(socket)), m_session(number)
{
    m_header.reserve(plat::kRequestHeader);
}

short CDeviceConnection::PollEvents() const
{
    if (m_awaiting)
        return 0;
    // Requests are read only while nothing waits to be sent, so each answer goes out whole before
    // the next request is read.
    return m_output.Empty() ? POLLIN : POLLOUT;
}

CDeviceConnection::EReceive CDeviceConnection::Receive(SRequestFrame& frame)
{
    // Only the bytes still missing from the current part are asked for, so a read never runs past
    // the header or into the next request. With the header done, inSize 100 and 40 bytes in hand,
    // 60 are wanted.
    const std::size_t wanted = m_haveHeader ? m_inSize - m_frame.in.size() : plat::kRequestHeader - m_header.size();
    std::uint8_t buffer[kMaxBuffer];
    iovec io {buffer, std::min(wanted, sizeof buffer)};
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int) * kMaxDescriptors)];
    msghdr message {};
    message.msg_iov = &io;
    message.msg_iovlen = 1;
    message.msg_control = control;
    message.msg_controllen = sizeof control;
    const ssize_t n = recvmsg(m_socket.Get(), &message, MSG_DONTWAIT | MSG_CMSG_CLOEXEC);
    if (n < 0)
        return errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR ? EReceive::Pending : EReceive::Closed;

    // Descriptors are handed to the session before the end-of-stream check; the session keeps at
    // most four and drops the rest.
    for (cmsghdr* header = CMSG_FIRSTHDR(&message); header != nullptr; header = CMSG_NXTHDR(&message, header)) {
        if (header->cmsg_level != SOL_SOCKET || header->cmsg_type != SCM_RIGHTS)
            continue;
        // The payload after the control header, divided by the size of an int, gives the number of
        // descriptors in this message.
        const std::size_t count = (header->cmsg_len - CMSG_LEN(0)) / sizeof(int);
        for (std::size_t i = 0; i < count; ++i) {
            int fd = -1;
            std::memcpy(&fd, CMSG_DATA(header) + i * sizeof(int), sizeof fd);
            m_session.AddReceivedDescriptor(plat::CUniqueFd(fd));
        }
    }
    if (n == 0)
        return EReceive::Closed;

    const auto received = static_cast<std::size_t>(n);
    if (!m_haveHeader) {
        m_header.insert(m_header.end(), buffer, buffer + received);
        if (m_header.size() < plat::kRequestHeader)
            return EReceive::Pending;
        const std::optional<plat::SRequestHeader> header = plat::DecodeRequestHeader(m_header.data());
        if (!header)
            return EReceive::Closed;
        m_frame.code = header->code;
        m_inSize = header->inSize;
        m_frame.outSize = header->outSize;
        m_haveHeader = true;
        m_frame.in.clear();
    } else {
        m_frame.in.insert(m_frame.in.end(), buffer, buffer + received);
    }
    // With inSize 0, the frame is complete as soon as the header is.
    if (m_frame.in.size() < m_inSize)
        return EReceive::Pending;

    // The frame is handed out and the state reset, so the next read starts a new header.
    frame = std::move(m_frame);
    m_frame = {};
    m_header.clear();
    m_haveHeader = false;
    return EReceive::Frame;
}

bool CDeviceConnection::Answer(std::uint32_t status, const std::vector<std::uint8_t>& out, std::uint32_t outSize)
{
    // At most outSize bytes of `out` are sent, and the header reports that count: 300 bytes with
    // outSize 256 send 256.
    const std::uint32_t returned = static_cast<std::uint32_t>(std::min<std::size_t>(out.size(), outSize));
    const plat::AnswerHeaderBytes header = plat::EncodeAnswerHeader({status, returned});
    return m_output.Append(header.data(), header.size()) && m_output.Append(out.data(), returned) && Flush();
}

} // namespace svc
