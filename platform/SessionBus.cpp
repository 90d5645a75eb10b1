// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/SessionBus.h"

#include "platform/UniqueFd.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <optional>

namespace plat {

namespace {

int HexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// A value with its %XX escapes decoded; nothing when an escape is broken.
std::optional<std::string> Unescaped(std::string_view value)
{
    std::string text;
    for (std::size_t i = 0; i < value.size(); ++i) {
        if (value[i] != '%') {
            text += value[i];
            continue;
        }
        if (i + 2 >= value.size())
            return std::nullopt;
        const int high = HexDigit(value[i + 1]);
        const int low = HexDigit(value[i + 2]);
        if (high < 0 || low < 0)
            return std::nullopt;
        text += static_cast<char>(high * 16 + low);
        i += 2;
    }
    return text;
}

// The part of `rest` before the next `separator`, which is taken off `rest`
// with it.
std::string_view NextPart(std::string_view& rest, char separator)
{
    const std::size_t end = std::min(rest.find(separator), rest.size());
    const std::string_view part = rest.substr(0, end);
    rest.remove_prefix(std::min(end + 1, rest.size()));
    return part;
}

// Reads an entry's `key=value,...`; false when a pair or an escape is
// malformed, which makes a client refuse the whole address. A `unix:`
// entry's socket is its path or abstract name; with neither, or both at
// once, the client passes over the entry, and so does `socket`.
bool ReadKeys(std::string_view keys, bool isUnix, std::optional<BusSocket>& socket)
{
    std::optional<std::string> path;
    std::optional<std::string> abstract;
    while (!keys.empty()) {
        const std::string_view pair = NextPart(keys, ',');
        const std::size_t equals = pair.find('=');
        if (equals == std::string_view::npos || equals == 0)
            return false;
        std::optional<std::string> value = Unescaped(pair.substr(equals + 1));
        if (!value)
            return false;
        const std::string_view key = pair.substr(0, equals);
        if (key == "path")
            path = std::move(value);
        else if (key == "abstract")
            abstract = std::move(value);
    }
    if (isUnix && path.has_value() != abstract.has_value()) {
        const bool isAbstract = abstract.has_value();
        std::string name = isAbstract ? *abstract : *path;
        if (!name.empty())
            socket = BusSocket{std::move(name), isAbstract};
    }
    return true;
}

// Connects without waiting: 0 when the daemon took the connection, else the
// error (EAGAIN: its queue of connections not yet accepted is full).
int Connect(const BusSocket& bus, CUniqueFd& fd)
{
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (bus.name.size() > sizeof address.sun_path - 1)
        return ENAMETOOLONG;
    if (!bus.abstract && bus.name.find('\0') != std::string::npos)
        return EINVAL;
    std::memcpy(address.sun_path + (bus.abstract ? 1 : 0), bus.name.data(), bus.name.size());
    const auto length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + (bus.abstract ? 1 : 0)
                                               + bus.name.size() + (bus.abstract ? 0 : 1));
    fd.Reset(socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
    if (!fd.Valid())
        return errno;
    return connect(fd.Get(), reinterpret_cast<const sockaddr*>(&address), length) == 0 ? 0 : errno;
}

// Sends the first bytes a client sends (a zero byte, then its
// authentication line) and waits until `deadline` for anything back. A
// daemon that answers, refuses or closes is alive either way; so is one
// this process cannot wait for, as nothing then says it hangs.
bool Answers(int fd, std::chrono::steady_clock::time_point deadline)
{
    std::string hexUser;
    for (const char digit : std::to_string(geteuid())) {
        static constexpr char kHex[] = "0123456789abcdef";
        hexUser += kHex[static_cast<unsigned char>(digit) >> 4];
        hexUser += kHex[static_cast<unsigned char>(digit) & 0xF];
    }
    const std::string greeting = std::string(1, '\0') + "AUTH EXTERNAL " + hexUser + "\r\n";
    if (send(fd, greeting.data(), greeting.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(greeting.size()))
        return true;
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        pollfd ready{fd, POLLIN, 0};
        const int events = poll(&ready, 1, static_cast<int>(std::max<long long>(left.count(), 0)));
        if (events == 0)
            return false;
        if (events > 0 || errno != EINTR)
            return true;
    }
}

} // namespace

std::vector<BusSocket> BusSockets(std::string_view address)
{
    std::vector<BusSocket> sockets;
    bool probing = true;
    while (!address.empty()) {
        const std::string_view entry = NextPart(address, ';');
        if (entry.empty())
            continue;
        const std::size_t colon = entry.find(':');
        if (colon == std::string_view::npos)
            return {};
        const bool isUnix = entry.substr(0, colon) == "unix";
        std::optional<BusSocket> socket;
        if (!ReadKeys(entry.substr(colon + 1), isUnix, socket))
            return {};
        // Any later entry is only checked: a client may connect through the
        // transport before it, which cannot be probed from here.
        probing = probing && isUnix;
        if (probing && socket)
            sockets.push_back(std::move(*socket));
    }
    return sockets;
}

bool SessionBusSilent(std::chrono::milliseconds bound)
{
    std::vector<BusSocket> sockets;
    if (const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS"))
        sockets = BusSockets(address);
    else if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime != nullptr && *runtime != '\0')
        sockets.push_back({std::string(runtime) + "/bus", false});
    const auto deadline = std::chrono::steady_clock::now() + bound;
    for (const BusSocket& bus : sockets) {
        CUniqueFd fd;
        const int error = Connect(bus, fd);
        if (error == EAGAIN)
            return true;
        if (error == 0)
            return !Answers(fd.Get(), deadline);
    }
    return false;
}

} // namespace plat
