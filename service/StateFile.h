// SPDX-License-Identifier: GPL-2.0-or-later
// The file that keeps the user's settings across restarts of the service.
// Writes are atomic: the new text goes to a fresh temporary file in the same
// folder, is synced, and replaces the old file by rename, so a reader (or a
// service killed at any moment) finds either the old text or the new one.
// The folder may be shared with others: the temporary file is always one this
// service has just created, never a file or link that was already there.
#pragma once

#include <optional>
#include <string>

namespace svc {

class CStateFile {
public:
    explicit CStateFile(std::string path) : m_path(std::move(path)) {}

    const std::string& Path() const { return m_path; }
    // The file's text, or nothing when there is no file yet. Throws
    // std::runtime_error with the reason (the path left to the caller) when
    // it cannot be read, is a symbolic link or is not a regular file: the
    // service replaces the file it writes, so a link would be replaced rather
    // than followed and the file it names never be updated.
    std::optional<std::string> Read() const;
    // Replaces the file's text. On failure the old file stays as it was, no
    // temporary file is left behind, and errno tells why.
    [[nodiscard]] bool Write(const std::string& text) const;
    // Removes the temporary files that a service killed in the middle of a
    // write left beside the file: only regular files of this user named as
    // Write names them, never what others put there.
    void RemoveLeftovers() const;

private:
    std::string m_path;
};

} // namespace svc
