// SPDX-License-Identifier: GPL-2.0-or-later
// Writes WirePlumber 0.4's rules file for a fixed set of awkward devices under
// the configuration folder given as the argument, as the service writes it;
// wireplumber/check-rules.lua holds what WirePlumber must read from it.
#include "usbd/SessionRulesFile.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s CONFIG_HOME\n", argv[0]);
        return 2;
    }
    const std::vector<usbd::SSessionDevice> devices {
        {"pci-0000:00:14.0-usb-0:2:1.0", "usb-Example_Audio_4x4_SN0042-00", "Example_Audio_4x4_SN0042", "SN0042",
         0x1234, 0x5678, std::string("Studio \"A\" ]]--\n\\ \xe2\x80\xaex: \x01 \0 \xff", 29), 0},
        {"pci-0000:00:14.0-usb-0:3:1.0", "usb-Example_Audio_4x4_T-00", "Example_Audio_4x4_T", "T", 0x1234, 0x5678,
         "Twin A", 1},
        {"pci-0000:00:14.0-usb-0:4:1.0", "usb-Example_Audio_4x4_T-00", "Example_Audio_4x4_T", "T", 0x1234, 0x5678,
         "Twin B", 2},
    };
    if (!usbd::WriteSessionRules(usbd::ESessionManager::WirePlumber04, argv[1], devices)) {
        std::fprintf(stderr, "cannot write the rules: %s\n", std::strerror(errno));
        return 1;
    }
    return 0;
}
