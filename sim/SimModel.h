// SPDX-License-Identifier: GPL-2.0-or-later
// The substitute driver's devices and settings, and every operation that reads
// or changes them. No I/O: the service and the command processor drive it.
#pragma once

#include "sim/ModelData.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace sim {

// What an accepted operation changed, which decides the notification it
// raises and whether the state file is written.
enum class EChange {
    None,
    Settings,   // a user-changeable value: persisted, notification 2
    Streaming,  // streaming state or statistics: notification 2
    DeviceList, // a device joined or left: notification 3
};

struct SOutcome {
    std::uint32_t status = 0;
    EChange change = EChange::None;
};

// What one plug reports at this moment.
struct SPlugState {
    std::uint32_t state = 0;
    std::uint32_t status = 0;
    std::uint32_t streamNumber = 0;
};

class CSimModel {
public:
    explicit CSimModel(SModelData data);

    const SModelData& Data() const { return m_data; }
    // Puts back a copy taken earlier (a change that could not be persisted).
    void Restore(SModelData data) { m_data = std::move(data); }

    std::vector<const SDevice*> ConnectedDevices() const;
    // nullptr for an unknown or unplugged device.
    const SDevice* FindConnectedDevice(std::uint32_t id) const;
    // nullptr for an unknown channel or one of an unplugged device.
    const SChannel* FindConnectedChannel(std::uint32_t id, std::uint32_t& deviceId) const;
    // The rates every connected device supports, ascending.
    std::vector<std::uint32_t> OfferedRates() const;
    const SClockSource* CurrentClockSource(const SDevice& device) const;
    std::vector<SPlugState> PlugStates(const SDevice& device) const;
    // Whether drop-outs happen now: streaming with a buffer below the minimum.
    bool BufferTooSmall() const;

    SOutcome SetAsioNameMode(std::uint32_t mode);
    SOutcome SetSamplingRateMode(std::uint32_t mode);
    SOutcome SetSamplingRate(std::uint32_t rate);
    SOutcome SetClockMaster(std::uint32_t master);
    SOutcome SetStreamingMode(std::uint32_t mode);
    SOutcome SetAsioBufferSize(std::uint32_t size);
    SOutcome SetDeviceProperties(std::uint32_t id, std::uint32_t ranking, const std::string& name);
    SOutcome SetChannelName(std::uint32_t id, const std::string& name);
    SOutcome SetClockSource(std::uint32_t deviceId, std::uint32_t sourceType, std::uint32_t sourceId);

    // Commands of the control socket. Unknown devices give ERROR_DEVICE_NOT_CONNECTED.
    SOutcome Plug(std::uint32_t id, bool connect);
    SOutcome SetStreaming(bool on);
    SOutcome AddDropOuts(std::uint32_t count);
    // One second of streaming has passed `seconds` times.
    SOutcome Tick(std::uint64_t seconds);

    // The ASIO buffer below which the stream runs dry: 110 % of the samples
    // in the stream buffer, truncated at each step.
    static std::uint64_t MinimumAsioBuffer(std::uint32_t rate, std::uint32_t streamingMode);
    static bool ValidStreamingMode(std::uint32_t mode);

private:
    SDevice* FindDevice(std::uint32_t id);

    SModelData m_data;
};

} // namespace sim
