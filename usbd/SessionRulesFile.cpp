// SPDX-License-Identifier: GPL-2.0-or-later
#include "usbd/SessionRulesFile.h"

#include "service/StateFile.h"

#include <cerrno>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>

namespace usbd {

namespace {

// Both versions' files share this stem and differ only in folder and extension, so
// WriteSessionRules can find and delete the other version's file from the same name.
constexpr std::string_view kFileStem = "51-merlox-usbd";

// Gives an empty string for a missing key, so DetectSessionManager can compare against
// "WirePlumber" without a separate presence check.
std::string Lookup(const std::map<std::string, std::string>& properties, const std::string& key)
{
    const auto found = properties.find(key);
    return found == properties.end() ? std::string() : found->second;
}

// "0.4", "0.4.13", "0.5.2-dev": the version's major and minor number, as
// the rules formats tell them apart.
ESessionManager FromVersion(std::string_view version)
{
    // The prefix must be followed by the end of the string, a '.' or a '-'. So "0.4.13" and
    // "0.5.2-dev" match, while "0.40" stays Unknown instead of passing for 0.4.
    for (const auto& [prefix, manager] : {std::pair {std::string_view("0.4"), ESessionManager::WirePlumber04},
                                          std::pair {std::string_view("0.5"), ESessionManager::WirePlumber05}}) {
        if (version.substr(0, prefix.size()) == prefix &&
            (version.size() == prefix.size() || version[prefix.size()] == '.' || version[prefix.size()] == '-'))
            return manager;
    }
    return ESessionManager::Unknown;
}

// mkdir -p with mode 0700 for what is missing; existing folders keep theirs.
bool MakeFolders(const std::string& path)
{
    // The search starts at index 1 so the leading '/' of an absolute path does not produce an
    // empty first folder. For "/a/b" it makes "/a", then, once find returns npos, the whole
    // "/a/b".
    for (std::size_t slash = path.find('/', 1);; slash = path.find('/', slash + 1)) {
        const std::string folder = path.substr(0, slash);
        // EEXIST is accepted because existing folders are expected. mkdir also reports EEXIST for
        // a plain file, so the stat below checks that the last component really is a folder.
        if (mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST)
            return false;
        if (slash == std::string::npos)
            break;
    }
    struct stat status {};
    if (stat(path.c_str(), &status) != 0)
        return false;
    if (!S_ISDIR(status.st_mode)) {
        errno = ENOTDIR;
        return false;
    }
    return true;
}

std::string FolderOf(const std::string& path)
{
    // Every path from SessionRulesPath contains "/wireplumber/", so rfind always finds a slash
    // here. With none, substr(0, npos) would return the whole path.
    return path.substr(0, path.rfind('/'));
}

} // namespace

ESessionManager DetectSessionManager(const std::map<std::string, std::string>& clientProperties)
{
    // Any other client is Unknown before its version is looked at.
    if (Lookup(clientProperties, "application.name") != "WirePlumber")
        return ESessionManager::Unknown;
    if (const auto version = clientProperties.find("application.version"); version != clientProperties.end())
        return FromVersion(version->second);
    // Without a version, 0.5's own properties decide. A WirePlumber client with neither property
    // is taken as 0.4.
    if (clientProperties.count("wireplumber.daemon") != 0 || clientProperties.count("wireplumber.profile") != 0)
        return ESessionManager::WirePlumber05;
    return ESessionManager::WirePlumber04;
}

std::optional<std::string> UserConfigHome(const char* xdgConfigHome, const char* home)
{
    // A relative $XDG_CONFIG_HOME falls through to $HOME, and a relative $HOME gives nothing.
    if (xdgConfigHome != nullptr && xdgConfigHome[0] == '/')
        return std::string(xdgConfigHome);
    if (home != nullptr && home[0] == '/')
        return std::string(home) + "/.config";
    return std::nullopt;
}

std::string SessionRulesPath(ESessionManager version, const std::string& configHome)
{
    switch (version) {
    case ESessionManager::WirePlumber04:
        return configHome + "/wireplumber/main.lua.d/" + std::string(kFileStem) + ".lua";
    case ESessionManager::WirePlumber05:
        return configHome + "/wireplumber/wireplumber.conf.d/" + std::string(kFileStem) + ".conf";
    case ESessionManager::Unknown:
        break;
    }
    return {};
}

bool WriteSessionRules(ESessionManager version, const std::string& configHome,
                       const std::vector<SSessionDevice>& devices)
{
    const std::string path = SessionRulesPath(version, configHome);
    // configHome is checked as well as the path, so that folders are never created relative to the
    // working directory.
    if (path.empty() || configHome.empty() || configHome[0] != '/') {
        errno = EINVAL;
        return false;
    }
    // On failure errno is left as mkdir or stat set it, for the caller to report.
    if (!MakeFolders(FolderOf(path)))
        return false;
    const std::string text =
        version == ESessionManager::WirePlumber04 ? SessionRulesLua(devices) : SessionRulesSpaJson(devices);
    const svc::CStateFile file(path);
    file.RemoveLeftovers();
    if (!file.Write(text))
        return false;
    // The other version's file is removed only after the new one is written, so a failed write
    // leaves both files as they were. ENOENT counts as success because usually there is no such
    // file.
    const ESessionManager other = version == ESessionManager::WirePlumber04 ? ESessionManager::WirePlumber05
                                                                           : ESessionManager::WirePlumber04;
    return unlink(SessionRulesPath(other, configHome).c_str()) == 0 || errno == ENOENT;
}

} // namespace usbd
