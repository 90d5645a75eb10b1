// SPDX-License-Identifier: GPL-2.0-or-later
#include "sim/DeviceConnection.h"

#include <poll.h>
#include <sys/socket.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace sim {

namespace {

// The control buffer below holds at most this many descriptors from one recvmsg call.
constexpr std::size_t kMaxDescriptors = 4;

// Little-endian: the bytes 01 02 00 00 give 0x0201.
std::uint32_t LoadU32(const std::uint8_t* bytes)
{
    return static_cast<std::uint32_t>(bytes[0]) | static_cast<std::uint32_t>(bytes[1]) << 8
        | static_cast<std::uint32_t>(bytes[2]) << 16 | static_cast<std::uint32_t>(bytes[3]) << 24;
}

void StoreU32(std::uint8_t* bytes, std::uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        bytes[i] = static_cast<std::uint8_t>(value >> (8 * i));
}

} // namespace

CDeviceConnection::CDeviceConnection(CUniqueFd socket, std::uint32_t number)
    : m_socket(std::move(socket)), m_session(number)
{
    m_header.reserve(kHeaderSize);
}

short CDeviceConnection::PollEvents() const
{
    // While a reply is still queued, the connection stops reading. Each frame is therefore
    // answered before the next one is taken in.
    return m_output.Empty() ? POLLIN : POLLOUT;
}

// A frame is a header of little-endian 32-bit words (request code, input size, output size)
// followed by that many input bytes. Partial reads are kept across calls in m_header and m_frame.
CDeviceConnection::EReceive CDeviceConnection::Receive(SRequestFrame& frame)
{
    // Asks for no more than the current part still needs, so bytes of the following frame stay in
    // the socket.
    const std::size_t wanted = m_haveHeader ? m_inSize - m_frame.in.size() : kHeaderSize - m_header.size();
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

    // Descriptors are taken before the end-of-stream and size checks. Any that arrive alongside
    // the data are thus handed to the session, even when the connection then closes.
    for (cmsghdr* header = CMSG_FIRSTHDR(&message); header != nullptr; header = CMSG_NXTHDR(&message, header)) {
        if (header->cmsg_level != SOL_SOCKET || header->cmsg_type != SCM_RIGHTS)
            continue;
        const std::size_t count = (header->cmsg_len - CMSG_LEN(0)) / sizeof(int);
        for (std::size_t i = 0; i < count; ++i) {
            int fd = -1;
            std::memcpy(&fd, CMSG_DATA(header) + i * sizeof(int), sizeof fd);
            m_session.AddReceivedDescriptor(CUniqueFd(fd));
        }
    }
    if (n == 0)
        return EReceive::Closed;

    const auto received = static_cast<std::size_t>(n);
    if (!m_haveHeader) {
        m_header.insert(m_header.end(), buffer, buffer + received);
        if (m_header.size() < kHeaderSize)
            return EReceive::Pending;
        m_frame.code = LoadU32(m_header.data());
        m_inSize = LoadU32(m_header.data() + 4);
        m_frame.outSize = LoadU32(m_header.data() + 8);
        // Both sizes are checked before any input is read, so a header claiming more than
        // kMaxBuffer ends the connection.
        if (m_inSize > kMaxBuffer || m_frame.outSize > kMaxBuffer)
            return EReceive::Closed;
        m_haveHeader = true;
        m_frame.in.clear();
    } else {
        m_frame.in.insert(m_frame.in.end(), buffer, buffer + received);
    }
    // A frame whose input size is 0 is complete as soon as its header is.
    if (m_frame.in.size() < m_inSize)
        return EReceive::Pending;

    // Resets the state so the next call starts reading a fresh header.
    frame = std::move(m_frame);
    m_frame = {};
    m_header.clear();
    m_haveHeader = false;
    return EReceive::Frame;
}

// Sends the status, then the returned length, then that many bytes of out. The length is the
// lesser of out's size and outSize, so 100 bytes of out with an outSize of 64 send a length of 64
// and the first 64 bytes.
bool CDeviceConnection::Answer(std::uint32_t status, const std::vector<std::uint8_t>& out, std::uint32_t outSize)
{
    const std::uint32_t returned = static_cast<std::uint32_t>(std::min<std::size_t>(out.size(), outSize));
    std::uint8_t header[8];
    StoreU32(header, status);
    StoreU32(header + 4, returned);
    return m_output.Append(header, sizeof header) && m_output.Append(out.data(), returned) && Flush();
}

} // namespace sim
