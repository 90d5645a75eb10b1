// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/StandardOutput.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>

namespace plat {

int FinishStandardOutput(const char* program, int status)
{
    errno = 0;
    const bool failed = std::fflush(stdout) != 0 || std::ferror(stdout) != 0;
    const int flushError = errno;
    const bool closeFailed = std::fclose(stdout) != 0;
    if (!failed && !closeFailed)
        return status;
    const int error = failed ? flushError : errno;
    if (error == EPIPE) {
        // SIGPIPE was ignored (inherited so): end as if it had not been.
        std::signal(SIGPIPE, SIG_DFL);
        std::raise(SIGPIPE);
    }
    std::fprintf(stderr, "%s: write error: %s\n", program, error != 0 ? std::strerror(error) : "output failed");
    return 1;
}

} // namespace plat
