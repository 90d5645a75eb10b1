// SPDX-License-Identifier: GPL-2.0-or-later
// Feeds arbitrary bytes to the reading of a bus address.
//
// Besides surviving every byte: every socket named is non-empty, and an
// entry appended after a transport that cannot be probed changes nothing.
#include "platform/SessionBus.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string address(reinterpret_cast<const char*>(data), size);
    const std::vector<plat::BusSocket> sockets = plat::BusSockets(address);
    for (const plat::BusSocket& socket : sockets) {
        if (socket.name.empty())
            __builtin_trap();
    }
    if (plat::BusSockets(address + ";tcp:host=localhost;unix:path=/later") != sockets)
        __builtin_trap();
    return 0;
}
