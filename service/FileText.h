// SPDX-License-Identifier: GPL-2.0-or-later
// Reading the small text files the service is given: scenarios and state.
#pragma once

#include <optional>
#include <string>

namespace svc {

// Whether the last part of a path may be a symbolic link.
enum class ELinks { Follow, Refuse };

// The whole text of a regular file, or nothing when it does not exist.
// Throws std::runtime_error with a one-line reason for anything else,
// including files too large to be ours and, with ELinks::Refuse, a path that
// is itself a symbolic link.
std::optional<std::string> ReadFileText(const std::string& path, ELinks links = ELinks::Follow);

} // namespace svc
