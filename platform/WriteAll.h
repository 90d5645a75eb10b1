// SPDX-License-Identifier: GPL-2.0-or-later
// Writing a whole buffer to a blocking descriptor.
#pragma once

#include <cstddef>

namespace plat {

// Writes all `size` bytes of `data` to `fd`, again after an interruption. A
// socket whose peer has gone reports failure instead of raising SIGPIPE.
// False on any failure; how much was written is then unknown.
[[nodiscard]] bool WriteAll(int fd, const void* data, std::size_t size);

} // namespace plat
