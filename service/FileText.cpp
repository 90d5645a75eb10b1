// SPDX-License-Identifier: GPL-2.0-or-later
#include "service/FileText.h"

#include "platform/UniqueFd.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

namespace svc {

namespace {

// Files the service reads are small; reading stops with an error once the text grows past this.
constexpr std::size_t kMaxFileSize = 16 * 1024 * 1024;

} // namespace

std::optional<std::string> ReadFileText(const std::string& path, ELinks links)
{
    // O_NOFOLLOW applies only to the last part of the path. O_NONBLOCK keeps the open of a FIFO
    // from waiting for a writer, and fstat then rejects the FIFO as not a regular file.
    const int noFollow = links == ELinks::Refuse ? O_NOFOLLOW : 0;
    plat::CUniqueFd fd(open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | noFollow));
    if (!fd.Valid()) {
        const int error = errno;
        if (error == ENOENT)
            return std::nullopt;
        // ELOOP is also what a loop of links among the folders gives.
        struct stat info {};
        // Only a path whose own last part is a link gets the link message; every other ELOOP falls
        // through to strerror.
        if (error == ELOOP && noFollow != 0 && lstat(path.c_str(), &info) == 0 && S_ISLNK(info.st_mode))
            throw std::runtime_error("is a symbolic link; give the path of the file itself");
        throw std::runtime_error(std::strerror(error));
    }
    struct stat info {};
    if (fstat(fd.Get(), &info) != 0 || !S_ISREG(info.st_mode))
        throw std::runtime_error("not a regular file");
    std::string text;
    char buffer[65536];
    for (;;) {
        const ssize_t n = read(fd.Get(), buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            throw std::runtime_error(std::strerror(errno));
        // At end of file, an existing empty file gives an empty string, not nullopt.
        if (n == 0)
            return text;
        text.append(buffer, static_cast<std::size_t>(n));
        // The size is checked after each chunk, so up to one buffer past the limit is read before
        // this throws.
        if (text.size() > kMaxFileSize)
            throw std::runtime_error("larger than 16 MiB");
    }
}

} // namespace svc
