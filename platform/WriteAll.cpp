// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/WriteAll.h"

#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

namespace plat {

bool WriteAll(int fd, const void* data, std::size_t size)
{
    const auto* bytes = static_cast<const char*>(data);
    bool socket = true;
    std::size_t done = 0;
    while (done < size) {
        ssize_t n = socket ? send(fd, bytes + done, size - done, MSG_NOSIGNAL) : write(fd, bytes + done, size - done);
        if (n < 0 && errno == ENOTSOCK && socket) {
            socket = false;
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

} // namespace plat
