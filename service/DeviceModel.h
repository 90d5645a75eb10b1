// SPDX-License-Identifier: GPL-2.0-or-later
// What a driver service serves, as the request dispatcher asks for it: the
// records of the control interface read from the driver's devices and
// settings, and the writes applied to them. The service core owns the wire,
// the sessions and the notifications; a device model owns what the records say.
#pragma once

#include "driver/control_interface.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace svc {

// What an accepted operation changed, which decides the notification it
// raises and whether the state file is written.
enum class EChange {
    None,
    Settings,   // a user-changeable value: persisted, notification 2
    Streaming,  // streaming state or statistics: notification 2
    DeviceList, // a device joined or left: notification 3
};

// A write's answer. A model that confirms a write later answers
// ERROR_IO_PENDING with a ticket and hands the final outcome to
// IServiceHost::Complete under that ticket.
struct SOutcome {
    std::uint32_t status = 0;
    EChange change = EChange::None;
    std::uint64_t ticket = 0;
};

// The service core as a device model sees it. Called on the service thread only.
class IServiceHost {
public:
    // `onReady` runs on the service thread whenever poll reports `events` on
    // `fd`; the descriptor stays the model's. Watching a descriptor again
    // replaces its callback.
    virtual void Watch(int fd, short events, std::function<void(short revents)> onReady) = 0;
    virtual void Unwatch(int fd) = 0;
    // Something changed outside any request (a device arrived, another
    // program changed a setting): persists and notifies as a write would;
    // a changed device list is persisted too.
    virtual void Changed(EChange change) = 0;
    // The final outcome of a write answered ERROR_IO_PENDING.
    virtual void Complete(std::uint64_t ticket, SOutcome outcome) = 0;

protected:
    ~IServiceHost() = default;
};

// Every read fills its record and returns a status; a record is sent only
// with ERROR_SUCCESS. Unknown device or channel identifiers give
// ERROR_DEVICE_NOT_CONNECTED. Names given to writes are already cut to what
// a record's text field holds.
class IDeviceModel {
public:
    virtual ~IDeviceModel() = default;

    virtual std::uint32_t DriverInfo(_ZAV_USB_DRIVER_INFO& info) = 0;
    virtual std::uint32_t DeviceList(_ZAV_USB_DEVICE_LIST& list) = 0;
    virtual std::uint32_t ChannelList(_ZAV_USB_CHANNEL_LIST& list) = 0;
    virtual std::uint32_t DeviceProperties(std::uint32_t deviceId, _ZAV_USB_DEVICE_PROPERTIES& properties) = 0;
    virtual std::uint32_t ChannelProperties(std::uint32_t channelId, _ZAV_USB_CHANNEL_PROPERTIES& properties) = 0;
    virtual std::uint32_t SynchModeInfo(std::uint32_t deviceId, _ZAV_USB_DEVICE_SYNCH_MODE_INFO& info) = 0;
    virtual std::uint32_t StreamInfo(std::uint32_t deviceId, _ZAV_USB_STREAM_INFO& info) = 0;
    virtual std::uint32_t SamplingRateInfo(_ZAV_USB_SAMPLING_RATE_INFO& info) = 0;
    virtual std::uint32_t AsioNameMode(std::uint32_t& mode) = 0;
    virtual std::uint32_t ClockMaster(std::uint32_t& master) = 0;
    virtual std::uint32_t SamplingRateMode(std::uint32_t& mode) = 0;
    virtual std::uint32_t StreamingMode(std::uint32_t& mode) = 0;
    virtual std::uint32_t AsioBufferSize(std::uint32_t& size) = 0;
    virtual std::uint32_t DropOutCount(std::uint32_t& count) = 0;

    virtual SOutcome SetDeviceProperties(std::uint32_t deviceId, std::uint32_t ranking, const std::string& name) = 0;
    virtual SOutcome SetChannelName(std::uint32_t channelId, const std::string& name) = 0;
    virtual SOutcome SetClockSource(std::uint32_t deviceId, std::uint32_t sourceType, std::uint32_t sourceId) = 0;
    virtual SOutcome SetAsioNameMode(std::uint32_t mode) = 0;
    virtual SOutcome SetClockMaster(std::uint32_t master) = 0;
    virtual SOutcome SetSamplingRateMode(std::uint32_t mode) = 0;
    virtual SOutcome SetSamplingRate(std::uint32_t rate) = 0;
    virtual SOutcome SetStreamingMode(std::uint32_t mode) = 0;
    virtual SOutcome SetAsioBufferSize(std::uint32_t size) = 0;

    // The device-interface node names of the connected devices.
    virtual std::vector<std::string> InterfaceNodes() const = 0;
    // The text of the state file: every user-changeable value.
    virtual std::string StateText() const = 0;
    // Around each write while a state file is kept: Checkpoint before it,
    // Rollback when its change could not be written to the file.
    virtual void Checkpoint() = 0;
    virtual void Rollback() = 0;
};

} // namespace svc
