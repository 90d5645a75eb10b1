// SPDX-License-Identifier: GPL-2.0-or-later
// The substitute driver's devices and settings, and every operation that reads
// or changes them. No I/O: the service core and the command processor drive it.
#pragma once

#include "service/DeviceModel.h"
#include "sim/ModelData.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace sim {

using svc::EChange;
using svc::SOutcome;

// What one plug reports at this moment.
struct SPlugState {
    std::uint32_t state = 0;
    std::uint32_t status = 0;
    std::uint32_t streamNumber = 0;
};

class CSimModel final : public svc::IDeviceModel {
public:
    explicit CSimModel(SModelData data);

    const SModelData& Data() const { return m_data; }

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

    std::uint32_t DriverInfo(_ZAV_USB_DRIVER_INFO& info) override;
    std::uint32_t DeviceList(_ZAV_USB_DEVICE_LIST& list) override;
    std::uint32_t ChannelList(_ZAV_USB_CHANNEL_LIST& list) override;
    std::uint32_t DeviceProperties(std::uint32_t deviceId, _ZAV_USB_DEVICE_PROPERTIES& properties) override;
    std::uint32_t ChannelProperties(std::uint32_t channelId, _ZAV_USB_CHANNEL_PROPERTIES& properties) override;
    std::uint32_t SynchModeInfo(std::uint32_t deviceId, _ZAV_USB_DEVICE_SYNCH_MODE_INFO& info) override;
    std::uint32_t StreamInfo(std::uint32_t deviceId, _ZAV_USB_STREAM_INFO& info) override;
    std::uint32_t SamplingRateInfo(_ZAV_USB_SAMPLING_RATE_INFO& info) override;
    std::uint32_t AsioNameMode(std::uint32_t& mode) override;
    std::uint32_t ClockMaster(std::uint32_t& master) override;
    std::uint32_t SamplingRateMode(std::uint32_t& mode) override;
    std::uint32_t StreamingMode(std::uint32_t& mode) override;
    std::uint32_t AsioBufferSize(std::uint32_t& size) override;
    std::uint32_t DropOutCount(std::uint32_t& count) override;

    SOutcome SetAsioNameMode(std::uint32_t mode) override;
    SOutcome SetSamplingRateMode(std::uint32_t mode) override;
    SOutcome SetSamplingRate(std::uint32_t rate) override;
    SOutcome SetClockMaster(std::uint32_t master) override;
    SOutcome SetStreamingMode(std::uint32_t mode) override;
    SOutcome SetAsioBufferSize(std::uint32_t size) override;
    SOutcome SetDeviceProperties(std::uint32_t id, std::uint32_t ranking, const std::string& name) override;
    SOutcome SetChannelName(std::uint32_t id, const std::string& name) override;
    SOutcome SetClockSource(std::uint32_t deviceId, std::uint32_t sourceType, std::uint32_t sourceId) override;

    std::vector<std::string> InterfaceNodes() const override;
    std::string StateText() const override;
    // Keeps a copy of the whole model, and puts it back.
    void Checkpoint() override { m_checkpoint = m_data; }
    void Rollback() override { m_data = m_checkpoint; }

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
    SModelData m_checkpoint;
};

} // namespace sim
