// SPDX-License-Identifier: GPL-2.0-or-later
// Who is on the other end of a local socket, as the kernel recorded it when
// the peer connected (SO_PEERCRED): it cannot be forged by the peer.
#pragma once

#include <sys/types.h>

#include <optional>

namespace plat {

// The user id of the process connected to the Unix socket `fd`; nullopt
// when the kernel does not tell.
std::optional<uid_t> PeerUser(int fd);

// True when the peer of `fd` runs as this process's user or as root. Sockets
// of a driver service accept only these: the namespace folder guards them,
// but an operator may open it.
bool PeerIsThisUserOrRoot(int fd);

} // namespace plat
