// SPDX-License-Identifier: GPL-2.0-or-later
#include "tests/sim/SocketText.h"

#include <poll.h>
#include <sys/socket.h>

#include <algorithm>
#include <cerrno>

namespace simtest {

// Gathers bytes until the limit is reached, 10000 ms pass with nothing ready, poll fails, or recv
// reports end of stream or an error; whatever came so far is returned.
std::string ReadUntilClosed(int fd, std::size_t limit)
{
    std::string text;
    char buffer[65536];
    while (text.size() < limit) {
        pollfd ready {fd, POLLIN, 0};
        if (poll(&ready, 1, 10000) <= 0)
            break;
        // Asks for no more than the room left under the limit, so the result never exceeds it;
        // with the default npos limit the 64 KiB buffer sets the size of each read.
        const ssize_t n = recv(fd, buffer, std::min(sizeof buffer, limit - text.size()), 0);
        // A read broken by a signal is tried again rather than taken for the end.
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        text.append(buffer, static_cast<std::size_t>(n));
    }
    return text;
}

} // namespace simtest
