#include "sim/StateFile.h"

#include "sim/FileText.h"
#include "sim/UniqueFd.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

namespace sim {

namespace {

bool WriteAll(int fd, const std::string& text)
{
    std::size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

std::string FolderOf(const std::string& path)
{
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

} // namespace

std::optional<std::string> CStateFile::Read() const
{
    try {
        return ReadFileText(m_path);
    } catch (const std::runtime_error& error) {
        throw std::runtime_error(m_path + ": " + error.what());
    }
}

bool CStateFile::Write(const std::string& text) const
{
    const std::string temporary = m_path + ".tmp";
    {
        CUniqueFd fd(open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600));
        if (!fd.Valid())
            return false;
        if (!WriteAll(fd.Get(), text) || fsync(fd.Get()) != 0) {
            const int error = errno;
            unlink(temporary.c_str());
            errno = error;
            return false;
        }
    }
    if (rename(temporary.c_str(), m_path.c_str()) != 0) {
        const int error = errno;
        unlink(temporary.c_str());
        errno = error;
        return false;
    }
    // The rename made the new text the file's, and nothing can take it back
    // now: a failing sync of the folder must not have the change refused
    // while the file keeps it. The sync only hardens the rename against a
    // power cut; a killed service loses nothing without it.
    CUniqueFd folder(open(FolderOf(m_path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (folder.Valid())
        fsync(folder.Get());
    return true;
}

} // namespace sim
