// SPDX-License-Identifier: GPL-2.0-or-later
// The substitute driver's whole state as plain data: what a scenario describes,
// what `state` prints and what the model's operations change.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace sim {

struct SClockSource {
    std::uint32_t type = 0;
    std::uint32_t id = 0;
    std::string name;
};

struct SChannel {
    std::uint32_t id = 0;
    std::string hardwareName;
    std::string name;
};

// The four stream plugs of a device, in the order of the stream info record.
enum EPlug : std::size_t { kAudioOut, kAudioIn, kSynchOut, kSynchIn, kPlugCount };

// A plug a scenario fixes to one state, whatever the streaming state is.
struct SPlugPin {
    bool pinned = false;
    std::uint32_t state = 0;
    std::uint32_t status = 0;
    std::uint32_t streamNumber = 0;
};

struct SDevice {
    std::uint32_t id = 0;
    std::string name;
    std::string serial;
    std::uint32_t vendorId = 0;
    std::uint32_t productId = 0;
    bool connected = true;
    std::uint32_t ranking = 0;
    std::vector<std::uint32_t> samplingRates;
    std::vector<SClockSource> clockSources;
    std::uint32_t currentClockSource = 0;
    std::vector<SChannel> inputs;
    std::vector<SChannel> outputs;
    std::array<SPlugPin, kPlugCount> plugs {};
};

struct SSettings {
    std::uint32_t interfaceMajor = 3;
    std::uint32_t interfaceMinor = 1;
    std::uint32_t driverMajor = 1;
    std::uint32_t driverMinor = 20;
    std::uint32_t driverBuild = 300;
    std::uint32_t asioNameMode = 1;
    std::uint32_t samplingRateMode = 1;
    std::uint32_t currentSamplingRate = 48000;
    std::uint32_t streamingMode = 4;
    std::uint32_t asioBufferSize = 512;
    std::uint32_t clockMaster = 0;
    bool streaming = false;
    std::uint32_t dropOuts = 0;
};

struct SModelData {
    SSettings settings;
    // In the driver's list order: by ranking, ties in their previous order.
    std::vector<SDevice> devices;
};

} // namespace sim
