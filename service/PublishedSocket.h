// SPDX-License-Identifier: GPL-2.0-or-later
// A listening Unix socket that appears under its name only once it listens:
// it is bound under a temporary name, closed to others and then renamed, so
// whoever sees the name can connect.
#pragma once

#include "platform/UniqueFd.h"

#include <string>

namespace svc {

class CPublishedSocket {
public:
    // Throws std::runtime_error with a one-line reason. A socket left behind
    // by a service that died is replaced; one that still answers is not.
    explicit CPublishedSocket(std::string path);
    ~CPublishedSocket();
    CPublishedSocket(const CPublishedSocket&) = delete;
    CPublishedSocket& operator=(const CPublishedSocket&) = delete;

    int Fd() const { return m_fd.Get(); }
    const std::string& Path() const { return m_path; }

    // True when something accepts connections at `path`.
    static bool Answers(const std::string& path);

private:
    std::string m_path;
    plat::CUniqueFd m_fd;
};

} // namespace svc
