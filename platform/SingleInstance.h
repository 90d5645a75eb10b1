// SPDX-License-Identifier: GPL-2.0-or-later
// The single-instance rule: an exclusive lock on <ns>/mutex/NAME, held for the
// life of the object. The kernel drops it when the process dies, so a crashed
// instance never blocks the next start.
#pragma once

#include "platform/UniqueFd.h"

#include <cstdint>
#include <string>

namespace plat {

class CSingleInstance {
public:
    // Creates the lock file if needed and tries to take the lock without waiting.
    explicit CSingleInstance(const std::string& name);
    CSingleInstance(const CSingleInstance&) = delete;
    CSingleInstance& operator=(const CSingleInstance&) = delete;

    // True when this object holds the lock: the process is the first instance.
    bool IsFirst() const { return m_status == 0; }
    // 0 when the lock was taken; ERROR_ALREADY_EXISTS when another process holds
    // it; otherwise the status of the failure (the lock could not be created).
    std::uint32_t Status() const { return m_status; }

    // The holder writes its process id into the lock file; whoever found the
    // lock taken reads it back (0 when it cannot be read).
    void RecordOwner() const;
    long Owner() const;

    // True when another process holds the lock NAME now. Creates nothing:
    // without a lock file nobody holds it.
    static bool IsHeld(const std::string& name);

private:
    CUniqueFd m_fd;
    std::uint32_t m_status;
};

} // namespace plat
