// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/SingleInstance.h"

#include "platform/Namespace.h"
#include "platform/Status.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>

namespace plat {

namespace {

bool IsPlainName(const std::string& name)
{
    // Keeps NAME a single entry directly inside the mutex folder: a slash, "." or ".." would reach
    // elsewhere, and a NUL would cut the path short in c_str().
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos
        && name.find('\0') == std::string::npos;
}

bool TryLock(int fd)
{
    int result;
    do {
        // LOCK_NB makes a held lock fail at once with EWOULDBLOCK; only a signal's EINTR is
        // retried.
        result = flock(fd, LOCK_EX | LOCK_NB);
    } while (result != 0 && errno == EINTR);
    return result == 0;
}

} // namespace

CSingleInstance::CSingleInstance(const std::string& name)
    : m_status(ERROR_INVALID_PARAMETER)
{
    if (!IsPlainName(name))
        return;
    std::string folder;
    m_status = PrepareNamespaceFolder("mutex", folder);
    if (m_status != ERROR_SUCCESS)
        return;
    const std::string path = folder + "/" + name;
    // O_NOFOLLOW refuses a symbolic link at the path; the lock lasts as long as m_fd stays open.
    m_fd.Reset(open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600));
    if (!m_fd.Valid()) {
        m_status = StatusFromErrno(errno);
        return;
    }
    // On failure errno still holds flock's error here; EWOULDBLOCK means another open file holds
    // the lock.
    if (TryLock(m_fd.Get()))
        m_status = ERROR_SUCCESS;
    else
        m_status = errno == EWOULDBLOCK ? ERROR_ALREADY_EXISTS : StatusFromErrno(errno);
}

void CSingleInstance::RecordOwner() const
{
    const std::string pid = std::to_string(getpid()) + "\n";
    // Truncating first leaves no digits of a longer earlier id, e.g. 12345 overwritten by 987
    // reads 987, not 98745; failures are ignored.
    if (ftruncate(m_fd.Get(), 0) != 0)
        return;
    [[maybe_unused]] const ssize_t written = pwrite(m_fd.Get(), pid.data(), pid.size(), 0);
}

long CSingleInstance::Owner() const
{
    char text[24] {};
    if (!m_fd.Valid() || pread(m_fd.Get(), text, sizeof text - 1, 0) <= 0)
        return 0;
    char* end = nullptr;
    const long pid = std::strtol(text, &end, 10);
    // strtol stops at the newline; no digits, zero or a negative value all yield 0.
    return end != text && pid > 0 ? pid : 0;
}

bool CSingleInstance::IsHeld(const std::string& name)
{
    if (!IsPlainName(name))
        return false;
    const CUniqueFd fd(open((NamespaceRoot() + "/mutex/" + name).c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW));
    return fd.Valid() && !TryLock(fd.Get()) && errno == EWOULDBLOCK;
}

} // namespace plat
