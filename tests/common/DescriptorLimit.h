// SPDX-License-Identifier: GPL-2.0-or-later
// Leaves the process no descriptor to create, as if the system had run out
// (EMFILE): for good in a child process, or for a while in the test's own.
#pragma once

#include <sys/resource.h>
#include <unistd.h>

namespace drvtest {

inline bool ExhaustDescriptors()
{
    // New descriptors take the lowest free number; capping the limit there
    // leaves none to take.
    const int lowestFree = dup(0);
    if (lowestFree < 0)
        return false;
    close(lowestFree);
    const rlimit limit{static_cast<rlim_t>(lowestFree), static_cast<rlim_t>(lowestFree)};
    return setrlimit(RLIMIT_NOFILE, &limit) == 0 && dup(0) < 0;
}

// Lowers only the soft limit, so the old one comes back when it goes.
class CDescriptorShortage {
public:
    CDescriptorShortage()
    {
        getrlimit(RLIMIT_NOFILE, &m_old);
        const int lowestFree = dup(0);
        if (lowestFree < 0)
            return;
        close(lowestFree);
        const rlimit limit{static_cast<rlim_t>(lowestFree), m_old.rlim_max};
        m_active = setrlimit(RLIMIT_NOFILE, &limit) == 0;
    }
    ~CDescriptorShortage() { setrlimit(RLIMIT_NOFILE, &m_old); }
    CDescriptorShortage(const CDescriptorShortage&) = delete;
    CDescriptorShortage& operator=(const CDescriptorShortage&) = delete;

    bool Active() const { return m_active; }

private:
    rlimit m_old{};
    bool m_active = false;
};

} // namespace drvtest
