// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/PeerUser.h"

#include <sys/socket.h>
#include <unistd.h>

namespace plat {

// A reply shorter than a whole ucred counts as no answer.
std::optional<uid_t> PeerUser(int fd)
{
    ucred credentials {};
    socklen_t length = sizeof credentials;
    if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &credentials, &length) != 0 || length != sizeof credentials)
        return std::nullopt;
    return credentials.uid;
}

bool PeerIsThisUserOrRoot(int fd)
{
    const std::optional<uid_t> user = PeerUser(fd);
    // An unknown peer is refused; root passes alongside the effective user.
    return user && (*user == geteuid() || *user == 0);
}

} // namespace plat
