// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/WriteAll.h"

#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace plat {

bool WriteAll(int fd, const void* data, std::size_t size)
{
    const auto* bytes = static_cast<const char*>(data);
    // Starts with send() for its MSG_NOSIGNAL and falls back to write() for good after the first
    // ENOTSOCK.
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
        // A zero-byte result counts as failure, so the loop cannot spin without progress.
        if (n <= 0)
            return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

ssize_t SendWithDescriptor(int fd, const void* data, std::size_t size, std::optional<int> passFd)
{
    iovec part{const_cast<void*>(data), size};
    msghdr message{};
    message.msg_iov = &part;
    message.msg_iovlen = 1;
    // Room for exactly one descriptor, aligned as the control header needs.
    alignas(cmsghdr) unsigned char control[CMSG_SPACE(sizeof(int))] = {};
    // Without passFd msg_control stays null, so the call sends plain bytes.
    if (passFd) {
        message.msg_control = control;
        message.msg_controllen = sizeof control;
        cmsghdr* rights = CMSG_FIRSTHDR(&message);
        rights->cmsg_level = SOL_SOCKET;
        rights->cmsg_type = SCM_RIGHTS;
        rights->cmsg_len = CMSG_LEN(sizeof(int));
        std::memcpy(CMSG_DATA(rights), &*passFd, sizeof(int));
    }
    // One call only: a partial send or EINTR goes back to the caller, not retried.
    return sendmsg(fd, &message, MSG_NOSIGNAL);
}

} // namespace plat
