// SPDX-License-Identifier: GPL-2.0-or-later
// The hardware names of a device's channels: the stream file's channel map
// where it names a position, "Input 1" / "Output 1" where it does not.
#pragma once

#include "usbd/StreamFile.h"

#include <cstdint>
#include <string>
#include <vector>

namespace usbd {

// One name for each of `channels` channels (at most kMaxAltsetChannels) of a
// playback (outputs) or capture (inputs) stream. `channelMap` is an altset's
// map as the stream file parser gives it: an empty or missing entry takes the
// numbered name, counted from 1.
std::vector<std::string> HardwareChannelNames(EStreamDirection direction, std::uint32_t channels,
                                              const std::vector<std::string>& channelMap);

} // namespace usbd
