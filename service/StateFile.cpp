// SPDX-License-Identifier: GPL-2.0-or-later
#include "service/StateFile.h"

#include "platform/UniqueFd.h"
#include "platform/WriteAll.h"
#include "service/FileText.h"

#include <dirent.h>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <memory>

namespace svc {

namespace {

// What mkostemp puts in place of the X's: six letters or digits.
constexpr char kTemporarySuffix[] = ".XXXXXX";
constexpr std::size_t kRandomLength = 6;

std::string FolderOf(const std::string& path)
{
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string NameOf(const std::string& path)
{
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

bool IsTemporaryName(const std::string& name, const std::string& stateName)
{
    if (name.size() != stateName.size() + 1 + kRandomLength || name.compare(0, stateName.size(), stateName) != 0
        || name[stateName.size()] != '.')
        return false;
    return std::all_of(name.end() - kRandomLength, name.end(),
                       [](char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0; });
}

// Removes the temporary file of a write that failed, keeping the errno that
// tells why it failed.
bool Abandon(const std::string& temporary)
{
    const int error = errno;
    unlink(temporary.c_str());
    errno = error;
    return false;
}

} // namespace

std::optional<std::string> CStateFile::Read() const
{
    return ReadFileText(m_path, ELinks::Refuse);
}

bool CStateFile::Write(const std::string& text) const
{
    // mkostemp creates the file with O_EXCL under a name of its own choosing,
    // mode 0600: whatever another user planted in the folder is never opened.
    std::string temporary = m_path + kTemporarySuffix;
    plat::CUniqueFd fd(mkostemp(temporary.data(), O_CLOEXEC));
    if (!fd.Valid())
        return false;
    if (!plat::WriteAll(fd.Get(), text.data(), text.size()) || fsync(fd.Get()) != 0)
        return Abandon(temporary);
    fd.Reset();
    // The rename replaces the directory entry itself: a link put where the
    // state file was is replaced, never followed.
    if (rename(temporary.c_str(), m_path.c_str()) != 0)
        return Abandon(temporary);
    // The rename made the new text the file's, and nothing can take it back
    // now: a failing sync of the folder must not have the change refused
    // while the file keeps it. The sync only hardens the rename against a
    // power cut; a killed service loses nothing without it.
    plat::CUniqueFd folder(open(FolderOf(m_path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (folder.Valid())
        fsync(folder.Get());
    return true;
}

void CStateFile::RemoveLeftovers() const
{
    const std::unique_ptr<DIR, int (*)(DIR*)> folder(opendir(FolderOf(m_path).c_str()), closedir);
    if (!folder)
        return;
    const std::string stateName = NameOf(m_path);
    while (const dirent* entry = readdir(folder.get())) {
        const std::string name = entry->d_name;
        struct stat info {};
        if (IsTemporaryName(name, stateName)
            && fstatat(dirfd(folder.get()), name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0
            && S_ISREG(info.st_mode) && info.st_uid == geteuid())
            unlinkat(dirfd(folder.get()), name.c_str(), 0);
    }
}

} // namespace svc
