// The file that keeps the user's settings across restarts of the service.
// Writes are atomic: the new text goes to a temporary file in the same
// folder, is synced, and replaces the old file by rename, so a reader (or a
// service killed at any moment) finds either the old text or the new one.
#pragma once

#include <optional>
#include <string>

namespace sim {

class CStateFile {
public:
    explicit CStateFile(std::string path) : m_path(std::move(path)) {}

    const std::string& Path() const { return m_path; }
    // The file's text, or nothing when there is no file yet. Throws
    // std::runtime_error when it exists but cannot be read.
    std::optional<std::string> Read() const;
    // Replaces the file's text. On failure the old file stays as it was and
    // errno tells why.
    bool Write(const std::string& text) const;

private:
    std::string m_path;
};

} // namespace sim
