// SPDX-License-Identifier: GPL-2.0-or-later
// Whether the session bus answers at all. A bus daemon that hangs (stopped,
// or wedged) still has its connections accepted, queued by the kernel, but
// never answers them; the first use of the bus then waits for it, and a
// toolkit that uses the bus while it starts never shows a window.
#pragma once

#include <chrono>
#include <string>
#include <string_view>
#include <vector>

namespace plat {

// A unix socket a bus address names: a path in the file system, or a name
// in the abstract namespace.
struct BusSocket {
    std::string name;
    bool abstract = false;

    bool operator==(const BusSocket& other) const { return name == other.name && abstract == other.abstract; }
};

// The unix sockets a client of `address` (DBUS_SESSION_BUS_ADDRESS's form:
// entries separated by ';', each `transport:key=value,...` with
// %-escaped values) tries in turn, up to the first entry of a transport no
// socket can stand for (tcp, autolaunch, ...). Empty when the address is
// malformed, as a client then fails at once.
std::vector<BusSocket> BusSockets(std::string_view address);

// True when the first socket of the session bus that takes a connection
// sends nothing back within `bound` after the client's first
// authentication line, or holds the connection in its queue. The bus is
// DBUS_SESSION_BUS_ADDRESS's or, without it, $XDG_RUNTIME_DIR/bus, as the
// D-Bus library finds it. False when the bus answers, refuses, cannot be
// reached, or sits behind a transport that cannot be probed here.
bool SessionBusSilent(std::chrono::milliseconds bound);

} // namespace plat
