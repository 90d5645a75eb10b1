// SPDX-License-Identifier: GPL-2.0-or-later
#include "service/OutputBuffer.h"

#include <sys/socket.h>

#include <cerrno>

namespace svc {

bool COutputBuffer::Append(const void* data, std::size_t size)
{
    // Once everything is sent, the storage is reset, so bytes already sent never count against the
    // bound.
    if (Empty()) {
        m_bytes.clear();
        m_sent = 0;
    }
    // The check uses subtraction, so a huge size cannot overflow the sum.
    if (size > kMaxPending - (m_bytes.size() - m_sent))
        return false;
    m_bytes.append(static_cast<const char*>(data), size);
    return true;
}

bool COutputBuffer::Flush(int fd)
{
    while (!Empty()) {
        // MSG_NOSIGNAL turns a closed peer into an EPIPE error instead of a SIGPIPE.
        const ssize_t n = send(fd, m_bytes.data() + m_sent, m_bytes.size() - m_sent, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n < 0 && errno == EINTR)
            continue;
        // A full socket keeps the rest for a later Flush.
        if (n < 0)
            return errno == EAGAIN || errno == EWOULDBLOCK;
        m_sent += static_cast<std::size_t>(n);
    }
    return true;
}

} // namespace svc
