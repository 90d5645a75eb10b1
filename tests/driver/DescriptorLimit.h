// For tests run in a child process: leaves the process no descriptor to
// create, as if the system had run out (EMFILE).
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

} // namespace drvtest
