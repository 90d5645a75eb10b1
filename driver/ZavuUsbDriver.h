// SPDX-License-Identifier: GPL-2.0-or-later
// One connection to the driver's control device.
#pragma once

#include "driver/control_interface.h"
#include "platform/DeviceIo.h"

#include <cstdint>
#include <mutex>
#include <optional>

namespace plat {
class CEvent;
}

class CZavuUsbDriver {
public:
    CZavuUsbDriver();
    virtual ~CZavuUsbDriver();
    CZavuUsbDriver(const CZavuUsbDriver&) = delete;
    CZavuUsbDriver& operator=(const CZavuUsbDriver&) = delete;

    // Opens "\\.\<interfaceName>" and checks the interface version. Returns 0
    // without doing anything when already open. UI thread.
    std::uint32_t Open(const char* interfaceName);
    // Safe at any time, also when closed.
    void Close();
    bool IsOpen() const;
    // True when open but the peer has gone (1167 or 121 seen): every request on
    // this handle fails until it is closed and opened again.
    bool IsDisconnected() const;

    // One request under the connection's lock; ZAV_USB_STATUS_NOT_OPEN when
    // closed (no system call). Blocks until the driver answers (at most 5 s).
    // Every wrapper below but RegisterEvent goes through here, so this is the
    // one place a test double answers in process instead of over the socket
    // (the fuzz targets do, to reach depth); the product never overrides it.
    [[nodiscard]] virtual std::uint32_t Control(std::uint32_t code, const void* in, std::uint32_t inSize,
                                                void* out, std::uint32_t outSize);

    [[nodiscard]] std::uint32_t GetDriverInfo(_ZAV_USB_DRIVER_INFO* info);
    [[nodiscard]] std::uint32_t GetAsioNameMode(std::uint32_t* mode);
    [[nodiscard]] std::uint32_t SetAsioNameMode(const std::uint32_t* mode);
    [[nodiscard]] std::uint32_t RegisterEvent(const plat::CEvent& event);
    [[nodiscard]] std::uint32_t GetNotification(_ZAV_USB_NOTIFICATION* notification);
    [[nodiscard]] std::uint32_t GetDeviceList(_ZAV_USB_DEVICE_LIST* list);
    [[nodiscard]] std::uint32_t GetChannelList(_ZAV_USB_CHANNEL_LIST* list);
    [[nodiscard]] std::uint32_t GetClockMaster(_ZAV_USB_CLOCK_MASTER* master);
    [[nodiscard]] std::uint32_t SetClockMaster(const _ZAV_USB_CLOCK_MASTER* master);
    // On failure *mode keeps its old content.
    [[nodiscard]] std::uint32_t GetSamplingRateMode(std::uint32_t* mode);
    [[nodiscard]] std::uint32_t SetSamplingRateMode(std::uint32_t mode);
    [[nodiscard]] std::uint32_t GetSamplingRateInfo(_ZAV_USB_SAMPLING_RATE_INFO* info);
    [[nodiscard]] std::uint32_t SetSamplingRate(std::uint32_t rate);
    [[nodiscard]] std::uint32_t GetDeviceSynchModeInfo(const std::uint32_t* deviceId, _ZAV_USB_DEVICE_SYNCH_MODE_INFO* info);
    [[nodiscard]] std::uint32_t SetDeviceSynchMode(const _ZAV_USB_DEVICE_SYNCH_MODE* mode);
    [[nodiscard]] std::uint32_t GetDeviceProperties(const std::uint32_t* deviceId, _ZAV_USB_DEVICE_PROPERTIES* properties);
    [[nodiscard]] std::uint32_t SetDeviceProperties(const _ZAV_USB_DEVICE_PROPERTIES* properties);
    [[nodiscard]] std::uint32_t GetStreamInfo(const std::uint32_t* deviceId, _ZAV_USB_STREAM_INFO* info);
    [[nodiscard]] std::uint32_t GetChannelProperties(const std::uint32_t* channelId, _ZAV_USB_CHANNEL_PROPERTIES* properties);
    [[nodiscard]] std::uint32_t SetChannelProperties(const _ZAV_USB_CHANNEL_PROPERTIES* properties);
    // The buffer-change requests below may go unchecked: the Settings page
    // reads the driver's values back after them instead.
    std::uint32_t AnnounceBufferChange();
    std::uint32_t ApplyBufferChange();
    [[nodiscard]] std::uint32_t GetStreamingMode(std::uint32_t* mode);
    std::uint32_t SetStreamingMode(const std::uint32_t* mode);
    [[nodiscard]] std::uint32_t GetAsioBufferSize(std::uint32_t* size);
    std::uint32_t SetAsioBufferSize(const std::uint32_t* size);
    [[nodiscard]] std::uint32_t GetAsioStatistics(_ZAV_USB_ASIO_STATISTICS* statistics);

protected:
    // Re-entrant: Open issues GetDriverInfo and may Close while holding it.
    std::recursive_mutex& Lock() const { return m_lock; }

private:
    // Control with `passFd`, when given, travelling along with the request.
    [[nodiscard]] std::uint32_t Request(std::uint32_t code, const void* in, std::uint32_t inSize, void* out,
                                        std::uint32_t outSize, std::optional<int> passFd);

    mutable std::recursive_mutex m_lock;
    plat::CDeviceHandle m_device; // guarded by m_lock
};
