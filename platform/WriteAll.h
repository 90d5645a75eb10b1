// SPDX-License-Identifier: GPL-2.0-or-later
// Writing to a descriptor: a whole buffer, or one socket message that
// carries a descriptor along.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <optional>

namespace plat {

// Writes all `size` bytes of `data` to `fd`, again after an interruption. A
// socket whose peer has gone reports failure instead of raising SIGPIPE.
// False on any failure; how much was written is then unknown.
[[nodiscard]] bool WriteAll(int fd, const void* data, std::size_t size);

// One sendmsg() of `size` bytes at `data` on the socket `fd`, with `passFd`
// (when given) as the message's SCM_RIGHTS, without SIGPIPE. Returns what
// sendmsg() returns; errno tells a failure.
[[nodiscard]] ssize_t SendWithDescriptor(int fd, const void* data, std::size_t size, std::optional<int> passFd);

} // namespace plat
