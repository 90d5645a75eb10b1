// SPDX-License-Identifier: GPL-2.0-or-later
#include "usbd/ChannelNames.h"

#include <algorithm>

namespace usbd {

// Gives one name per channel, at most kMaxAltsetChannels of them: a non-empty channel-map entry is
// used as it stands, otherwise "Input N" or "Output N" by direction. For example, 3 capture
// channels with the map {"FL", ""} give FL, Input 2, Input 3.
std::vector<std::string> HardwareChannelNames(EStreamDirection direction, std::uint32_t channels,
                                              const std::vector<std::string>& channelMap)
{
    const char* numbered = direction == EStreamDirection::kCapture ? "Input " : "Output ";
    const std::uint32_t count = std::min(channels, kMaxAltsetChannels);
    std::vector<std::string> names;
    names.reserve(count);
    for (std::uint32_t i = 0; i < count; ++i) {
        const bool mapped = i < channelMap.size() && !channelMap[i].empty();
        names.push_back(mapped ? channelMap[i] : numbered + std::to_string(i + 1));
    }
    return names;
}

} // namespace usbd
