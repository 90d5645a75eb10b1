// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/Namespace.h"

#include "platform/Status.h"
#include "platform/TerminalText.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

namespace plat {

std::string NamespaceRoot()
{
    // With XDG_RUNTIME_DIR set and not empty the root lies inside it; otherwise the real user id
    // names a folder under /tmp, e.g. uid 1000 gives /tmp/merlox-usb-1000.
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (runtime != nullptr && runtime[0] != '\0')
        return std::string(runtime) + "/merlox-usb";
    return "/tmp/merlox-usb-" + std::to_string(getuid());
}

std::uint32_t StatusFromErrno(int error)
{
    // ECONNREFUSED counts as not found because a socket path with no listener is reported like a
    // missing device; any errno not listed becomes ERROR_GEN_FAILURE.
    switch (error) {
    case ENOENT:
    case ECONNREFUSED:
        return ERROR_FILE_NOT_FOUND;
    case EACCES:
    case EPERM:
        return ERROR_ACCESS_DENIED;
    case ENAMETOOLONG:
        return ERROR_FILENAME_EXCED_RANGE;
    case EMFILE:
    case ENFILE:
        return ERROR_TOO_MANY_OPEN_FILES;
    case EPIPE:
    case ECONNRESET:
    case ENOTCONN:
        return ERROR_DEVICE_NOT_CONNECTED;
    default:
        return ERROR_GEN_FAILURE;
    }
}

std::uint32_t CheckPrivateFolder(const std::string& path)
{
    struct stat info {};
    // lstat, not stat, so a symbolic link at the path is refused as not a directory instead of
    // being followed.
    if (lstat(path.c_str(), &info) != 0)
        return StatusFromErrno(errno);
    // Any group or other permission bit fails: mode 0700 passes, 0750 gives ERROR_ACCESS_DENIED.
    if (!S_ISDIR(info.st_mode) || info.st_uid != geteuid() || (info.st_mode & 0077) != 0)
        return ERROR_ACCESS_DENIED;
    return ERROR_SUCCESS;
}

std::uint32_t EnsurePrivateFolder(const std::string& path)
{
    // A folder that already exists is accepted here and then checked like a new one, so one made
    // by another user is still refused.
    if (mkdir(path.c_str(), 0700) != 0 && errno != EEXIST)
        return StatusFromErrno(errno);
    return CheckPrivateFolder(path);
}

std::uint32_t PrepareNamespaceFolder(const std::string& sub, std::string& out)
{
    const std::string root = NamespaceRoot();
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    // The runtime folder itself is made if missing so the root can be created inside it; only the
    // root and the sub folder are checked for privacy.
    if (runtime != nullptr && runtime[0] != '\0' && mkdir(runtime, 0700) != 0 && errno != EEXIST)
        return StatusFromErrno(errno);
    std::uint32_t status = EnsurePrivateFolder(root);
    if (status != ERROR_SUCCESS)
        return status;
    // An empty `sub` yields the root itself.
    out = sub.empty() ? root : root + "/" + sub;
    if (!sub.empty())
        status = EnsurePrivateFolder(out);
    return status;
}

std::string QuotedPath(const std::string& path)
{
    constexpr std::size_t kHead = 16;
    constexpr std::size_t kTail = 40;
    // The path comes from the environment, and goes to a terminal.
    if (path.size() <= kHead + kTail + 3)
        return EscapeTerminalText(path);
    // Paths up to 59 characters are shown whole; longer ones keep their first 16 and last 40
    // characters around "...".
    return EscapeTerminalText(path.substr(0, kHead)) + "..." + EscapeTerminalText(path.substr(path.size() - kTail));
}

} // namespace plat
