// SPDX-License-Identifier: GPL-2.0-or-later
// Reading a reply of the control socket as raw text, for tests that take it
// slowly or in parts, as the command-line client never does.
#pragma once

#include <cstddef>
#include <string>

namespace simtest {

// What arrives on `fd` until the service ends the connection, `limit` bytes
// have come, or nothing comes for 10 s.
std::string ReadUntilClosed(int fd, std::size_t limit = std::string::npos);

} // namespace simtest
