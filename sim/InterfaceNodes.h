// SPDX-License-Identifier: GPL-2.0-or-later
// The device-interface nodes in <ns>/interfaces/: one empty file per
// connected device, which the panel watches to learn of arrivals and removals.
#pragma once

#include "sim/ModelData.h"

#include <set>
#include <string>
#include <vector>

namespace sim {

class CInterfaceNodes {
public:
    // Takes over `folder`, removing nodes a service that died left behind.
    explicit CInterfaceNodes(std::string folder);
    ~CInterfaceNodes();
    CInterfaceNodes(const CInterfaceNodes&) = delete;
    CInterfaceNodes& operator=(const CInterfaceNodes&) = delete;

    // Publishes the nodes of `connected` and removes every other node of ours.
    void Sync(const std::vector<const SDevice*>& connected);

    // USB#VID_xxxx&PID_yyyy#SERIAL#{interface class}, the serial reduced to
    // characters that are safe in a file name.
    static std::string NodeName(const SDevice& device);

private:
    std::string m_folder;
    std::set<std::string> m_published;
};

} // namespace sim
