// SPDX-License-Identifier: GPL-2.0-or-later
// The platform's object namespace: the folder that holds device sockets,
// locks, window sockets and device-interface nodes.
#pragma once

#include <cstdint>
#include <string>

namespace plat {

// $XDG_RUNTIME_DIR/merlox-usb, or /tmp/merlox-usb-<uid> when that is unset.
// Read anew on every call, so a test can point it elsewhere.
std::string NamespaceRoot();

// Checks, without creating anything, that `path` is a folder owned by this
// user and closed to others. Returns 0, ERROR_ACCESS_DENIED for a folder that
// fails the check, or the mapped error (ERROR_FILE_NOT_FOUND when missing).
[[nodiscard]] std::uint32_t CheckPrivateFolder(const std::string& path);

// Creates `path` (and missing parents of the root) with mode 0700 and checks
// that it is a folder owned by this user and closed to others. Returns 0, or
// ERROR_ACCESS_DENIED for a folder that fails the check, or the mapped error.
[[nodiscard]] std::uint32_t EnsurePrivateFolder(const std::string& path);

// EnsurePrivateFolder on the root, then on root + "/" + sub (sub may be empty).
// On success `out` holds the full path.
[[nodiscard]] std::uint32_t PrepareNamespaceFolder(const std::string& sub, std::string& out);

// `path` as a message quotes it: its start and its end with "..." between
// when it is longer than a few dozen characters, control characters escaped.
std::string QuotedPath(const std::string& path);

// Linux errno to the Win32 code the panel reports.
std::uint32_t StatusFromErrno(int error);

} // namespace plat
