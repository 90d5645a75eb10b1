// SPDX-License-Identifier: GPL-2.0-or-later
#include "service/PublishedSocket.h"

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

namespace svc {

namespace {

constexpr int kBacklog = 128;

bool MakeAddress(const std::string& path, sockaddr_un& address)
{
    address = {};
    address.sun_family = AF_UNIX;
    // The path must leave room in sun_path for the terminating NUL.
    if (path.size() >= sizeof address.sun_path)
        return false;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    return true;
}

[[noreturn]] void Throw(const std::string& path, const char* what)
{
    throw std::runtime_error(path + ": " + what);
}

} // namespace

bool CPublishedSocket::Answers(const std::string& path)
{
    sockaddr_un address {};
    if (!MakeAddress(path, address))
        return false;
    // Without waiting: a service that hangs with its backlog full is still a
    // service there, and must not hold this start up.
    plat::CUniqueFd fd(socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
    if (!fd.Valid())
        return false;
    // A non-blocking connect to a listener whose backlog is full fails with EAGAIN. Any other
    // failure, such as ECONNREFUSED from a socket nobody listens on, means nothing answers.
    return connect(fd.Get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0 || errno == EAGAIN;
}

CPublishedSocket::CPublishedSocket(std::string path) : m_path(std::move(path))
{
    // The process id keeps two services starting at once from binding the same temporary name.
    const std::string temporary = m_path + "." + std::to_string(getpid());
    sockaddr_un address {};
    // The temporary name is longer than m_path, so if it fits, m_path fits too.
    if (!MakeAddress(temporary, address))
        Throw(m_path, "path too long for a socket");
    // A socket that refuses connections is left in place for the rename to replace.
    if (Answers(m_path))
        Throw(m_path, "another service is already serving here");
    m_fd.Reset(socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
    if (!m_fd.Valid())
        Throw(m_path, std::strerror(errno));
    // A temporary name left behind by an earlier process with the same id would otherwise make
    // bind fail.
    unlink(temporary.c_str());
    if (bind(m_fd.Get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0)
        Throw(m_path, std::strerror(errno));
    // Permissions are set and listening starts before the rename. The rename puts the socket under
    // m_path in one step, replacing a stale socket there.
    if (chmod(temporary.c_str(), 0600) != 0 || listen(m_fd.Get(), kBacklog) != 0
        || rename(temporary.c_str(), m_path.c_str()) != 0) {
        const int error = errno;
        unlink(temporary.c_str());
        Throw(m_path, std::strerror(error));
    }
}

CPublishedSocket::~CPublishedSocket()
{
    unlink(m_path.c_str());
}

} // namespace svc
