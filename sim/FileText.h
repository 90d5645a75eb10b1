// Reading the small text files the service is given: scenarios and state.
#pragma once

#include <optional>
#include <string>

namespace sim {

// The whole text of a regular file, or nothing when it does not exist.
// Throws std::runtime_error with a one-line reason for anything else,
// including files too large to be ours.
std::optional<std::string> ReadFileText(const std::string& path);

} // namespace sim
