// SPDX-License-Identifier: GPL-2.0-or-later
// The device-interface nodes in <ns>/interfaces/: one empty file per
// connected device, which the panel watches to learn of arrivals and removals.
#pragma once

#include <cstdint>
#include <set>
#include <string>
#include <vector>

namespace svc {

class CInterfaceNodes {
public:
    // Takes over `folder`, removing nodes a service that died left behind.
    explicit CInterfaceNodes(std::string folder);
    ~CInterfaceNodes();
    CInterfaceNodes(const CInterfaceNodes&) = delete;
    CInterfaceNodes& operator=(const CInterfaceNodes&) = delete;

    // Publishes the nodes named and removes every other node of ours.
    void Sync(const std::vector<std::string>& names);

    // USB#VID_xxxx&PID_yyyy#SERIAL#{interface class}, the serial reduced to
    // characters that are safe in a file name.
    static std::string NodeName(std::uint32_t vendorId, std::uint32_t productId, const std::string& serial);

private:
    std::string m_folder;
    std::set<std::string> m_published;
};

} // namespace svc
