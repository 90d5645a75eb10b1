// Bytes waiting to go out on a non-blocking socket.
#pragma once

#include <cstddef>
#include <string>

namespace sim {

class COutputBuffer {
public:
    void Append(const void* data, std::size_t size);
    bool Empty() const { return m_sent == m_bytes.size(); }
    // Sends what the socket takes now. False when the peer is gone.
    bool Flush(int fd);

private:
    std::string m_bytes;
    std::size_t m_sent = 0;
};

} // namespace sim
