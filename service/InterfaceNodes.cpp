// SPDX-License-Identifier: GPL-2.0-or-later
#include "service/InterfaceNodes.h"

#include "platform/UniqueFd.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <memory>

namespace svc {

namespace {

// The interface class as device-interface names spell it, in upper case.
constexpr const char* kInterfaceClass = "{5FE43DEE-7D44-43E9-9756-D2840D0BF172}";
// The serial is cut to this many bytes before filtering, which bounds the length of a node name.
constexpr std::size_t kMaxSerialInName = 128;

bool EndsWith(const std::string& text, const std::string& tail)
{
    return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

} // namespace

CInterfaceNodes::CInterfaceNodes(std::string folder) : m_folder(std::move(folder))
{
    // A missing or unreadable folder leaves nothing to clean up, and the opens in Sync then fail
    // and publish nothing.
    const std::unique_ptr<DIR, int (*)(DIR*)> dir(opendir(m_folder.c_str()), closedir);
    if (!dir)
        return;
    std::vector<std::string> stale;
    // Names are collected first and removed only after the listing ends, because readdir may or
    // may not return entries removed during the walk.
    while (const dirent* entry = readdir(dir.get())) {
        const std::string name = entry->d_name;
        // Any name ending in the interface class counts, whichever process created it.
        if (EndsWith(name, std::string("#") + kInterfaceClass))
            stale.push_back(name);
    }
    for (const std::string& name : stale)
        unlink((m_folder + "/" + name).c_str());
}

CInterfaceNodes::~CInterfaceNodes()
{
    // Only nodes this object created are removed; stale nodes were already cleared at
    // construction.
    for (const std::string& name : m_published)
        unlink((m_folder + "/" + name).c_str());
}

std::string CInterfaceNodes::NodeName(std::uint32_t vendorId, std::uint32_t productId, const std::string& serial)
{
    char prefix[32];
    // Masking to 16 bits keeps each id to four hex digits, so the prefix fits its 32 bytes. For
    // example, vendor 0x1234 and product 0xAB give USB#VID_1234&PID_00AB#.
    std::snprintf(prefix, sizeof prefix, "USB#VID_%04X&PID_%04X#", static_cast<unsigned>(vendorId & 0xFFFF),
                  static_cast<unsigned>(productId & 0xFFFF));
    std::string safeSerial;
    for (const char c : serial.substr(0, kMaxSerialInName)) {
        const bool safe = std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '-' || c == '_' || c == '.';
        // Every other byte, including each byte of a multibyte character, becomes '_'. For
        // example, serial "A B/1" gives "A_B_1".
        safeSerial.push_back(safe ? c : '_');
    }
    return prefix + safeSerial + "#" + kInterfaceClass;
}

void CInterfaceNodes::Sync(const std::vector<std::string>& names)
{
    // The set drops duplicate names, so each node is created once.
    const std::set<std::string> wanted(names.begin(), names.end());
    for (auto it = m_published.begin(); it != m_published.end();) {
        if (wanted.count(*it) == 0) {
            unlink((m_folder + "/" + *it).c_str());
            it = m_published.erase(it);
        } else {
            ++it;
        }
    }
    for (const std::string& name : wanted) {
        if (m_published.count(name) != 0)
            continue;
        plat::CUniqueFd node(open((m_folder + "/" + name).c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600));
        // A node whose creation failed is not recorded in m_published, so the next Sync tries to
        // create it again. O_CREAT without O_TRUNC leaves an existing file as it is.
        if (node.Valid())
            m_published.insert(name);
    }
}

} // namespace svc
