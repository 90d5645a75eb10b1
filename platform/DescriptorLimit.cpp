// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/DescriptorLimit.h"

#include <sys/resource.h>

namespace plat {

void RaiseDescriptorLimit()
{
    rlimit limit {};
    if (getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == limit.rlim_max)
        return;
    limit.rlim_cur = limit.rlim_max;
    // An unlimited hard limit is more than the kernel gives (fs.nr_open):
    // the call then fails and the soft limit stays.
    setrlimit(RLIMIT_NOFILE, &limit);
}

} // namespace plat
