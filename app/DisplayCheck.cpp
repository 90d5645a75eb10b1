// SPDX-License-Identifier: GPL-2.0-or-later
#include "app/DisplayCheck.h"

#include <xcb/xcb.h>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

namespace {

// An unset variable and an empty one both give nullptr, so "DISPLAY=" counts as not set.
const char* Variable(const char* name)
{
    const char* value = std::getenv(name);
    return value != nullptr && *value != '\0' ? value : nullptr;
}

bool XDisplayOpens()
{
    // xcb_connect with a null name uses DISPLAY and returns a connection object even when it
    // fails. The result is therefore checked with xcb_connection_has_error, and the connection is
    // always disconnected.
    xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
    const bool opened = xcb_connection_has_error(connection) == 0;
    xcb_disconnect(connection);
    return opened;
}

// The compositor's socket: WAYLAND_DISPLAY as a path, or a name in the
// runtime folder.
bool WaylandDisplayOpens(const char* display)
{
    // The callers pass only non-empty values from Variable, so front() has a character to read.
    std::string path = display;
    if (path.front() != '/') {
        const char* runtime = Variable("XDG_RUNTIME_DIR");
        if (runtime == nullptr)
            return false;
        // A relative name such as wayland-0 becomes $XDG_RUNTIME_DIR/wayland-0.
        path = std::string(runtime) + '/' + path;
    }
    sockaddr_un address{};
    // The path plus its terminating NUL must fit in sun_path, which is why size + 1 bytes are
    // copied below.
    if (path.size() >= sizeof(address.sun_path))
        return false;
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    // Only whether connect succeeds matters; the socket is closed again at once.
    const bool opened = ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) == 0;
    ::close(fd);
    return opened;
}

// A plain name is 1 to 32 letters, digits or characters from -_;:=,. so "wayland;xcb" passes, and
// any text with a space or a slash fails.
bool IsPlainName(const std::string& text)
{
    constexpr std::size_t kLongestName = 32;
    if (text.empty() || text.size() > kLongestName)
        return false;
    for (const char c : text) {
        const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-'
                           || c == '_' || c == ';' || c == ':' || c == '=' || c == ',' || c == '.';
        if (!plain)
            return false;
    }
    return true;
}

} // namespace

std::optional<std::string> MissingDisplay()
{
    if (Variable("QT_QPA_PLATFORM") != nullptr)
        return std::nullopt;
    const char* wayland = Variable("WAYLAND_DISPLAY");
    const bool x = Variable("DISPLAY") != nullptr;
    if (wayland == nullptr && !x)
        return "no display: neither DISPLAY nor WAYLAND_DISPLAY is set";
    // Either display that opens is enough. X is tried only when Wayland is not set or does not
    // open.
    if ((wayland != nullptr && WaylandDisplayOpens(wayland)) || (x && XDisplayOpens()))
        return std::nullopt;
    if (wayland != nullptr && x)
        return "cannot open the display that WAYLAND_DISPLAY or DISPLAY names";
    return wayland != nullptr ? "cannot open the display that WAYLAND_DISPLAY names"
                              : "cannot open the display that DISPLAY names";
}

std::string NamedDesktopPlatform()
{
    // A value that is not a plain name is reported as "(unreadable)", not as it stands.
    if (const char* platform = Variable("QT_QPA_PLATFORM"))
        return IsPlainName(platform) ? std::string(platform) : std::string("(unreadable)");
    if (Variable("WAYLAND_DISPLAY") != nullptr)
        return "wayland";
    return Variable("DISPLAY") != nullptr ? "xcb" : "none";
}
