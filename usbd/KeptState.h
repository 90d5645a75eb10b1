// SPDX-License-Identifier: GPL-2.0-or-later
// What the Linux driver service keeps across restarts of itself and of
// PipeWire: the user's names and ranking of every device it has seen, the
// ASIO name mode, the sampling-rate mode and rate, the forced quantum and the
// streaming mode. PipeWire's own settings are never taken as storage.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace usbd {

struct SKeptDevice {
    std::string name;
    std::uint32_t ranking = 0;
    std::vector<std::string> inputs;  // channel names, by position
    std::vector<std::string> outputs;
    std::uint64_t lastSeen = 0; // the service's own clock: a number that grows with every sighting
};

struct SKeptState {
    // Devices remembered at most; the one unseen longest is forgotten first.
    static constexpr std::size_t kMaxDevices = 256;

    std::uint32_t asioNameMode = 1;
    std::uint32_t samplingRateMode = 1; // 1 automatic, 0 manual
    std::uint32_t samplingRate = 0;     // 0: none chosen
    std::uint32_t asioBufferSize = 0;   // 0: the quantum is not forced
    std::uint32_t streamingMode = 4;    // ms
    std::uint64_t clock = 0;
    std::map<std::string, SKeptDevice> devices; // by identity key

    // Marks the device seen now, creating it with `defaultName` and the next
    // ranking when it is new, and forgets the longest unseen beyond the limit.
    SKeptDevice& See(const std::string& key, const std::string& defaultName);

    std::string ToText() const;
    // Throws std::runtime_error naming what is wrong; values out of range
    // and over-long lists are refused, not cut.
    static SKeptState FromText(const std::string& text);
};

} // namespace usbd
