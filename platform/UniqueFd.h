// SPDX-License-Identifier: GPL-2.0-or-later
// Owner of one file descriptor: closes it on destruction, moves but never copies.
#pragma once

#include <unistd.h>

#include <utility>

namespace plat {

class CUniqueFd {
public:
    CUniqueFd() = default;
    explicit CUniqueFd(int fd) : m_fd(fd) {}
    ~CUniqueFd() { Reset(); }
    CUniqueFd(CUniqueFd&& other) noexcept : m_fd(other.Release()) {}
    CUniqueFd& operator=(CUniqueFd&& other) noexcept
    {
        if (this != &other)
            Reset(other.Release());
        return *this;
    }
    CUniqueFd(const CUniqueFd&) = delete;
    CUniqueFd& operator=(const CUniqueFd&) = delete;

    int Get() const { return m_fd; }
    bool Valid() const { return m_fd >= 0; }
    // Closes the descriptor held, if any, and takes `fd`. Linux releases a
    // descriptor even when close reports EINTR, so it is never retried.
    void Reset(int fd = -1)
    {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = fd;
    }
    // Hands the descriptor over to the caller, who closes it from now on.
    [[nodiscard]] int Release() { return std::exchange(m_fd, -1); }

private:
    int m_fd = -1;
};

} // namespace plat
