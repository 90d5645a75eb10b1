// SPDX-License-Identifier: GPL-2.0-or-later
// Bytes waiting to go out on a non-blocking socket, never more than a bound:
// what a client does not read stays with the kernel and, past that, here,
// but no client can make the service hold more for it than kMaxPending.
#pragma once

#include <cstddef>
#include <string>

namespace svc {

class COutputBuffer {
public:
    // Above any single answer or reply the service makes (the `state` of
    // the largest scenario is under 1 MiB; the log goes out in pieces).
    static constexpr std::size_t kMaxPending = 4 * 1024 * 1024;

    // False, with nothing appended, when the bytes waiting would pass
    // kMaxPending: the connection is to be closed.
    [[nodiscard]] bool Append(const void* data, std::size_t size);
    bool Empty() const { return m_sent == m_bytes.size(); }
    // Sends what the socket takes now. False when the peer is gone.
    [[nodiscard]] bool Flush(int fd);

private:
    std::string m_bytes;
    std::size_t m_sent = 0;
};

} // namespace svc
