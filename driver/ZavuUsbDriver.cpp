// SPDX-License-Identifier: GPL-2.0-or-later
#include "driver/ZavuUsbDriver.h"

#include "platform/Event.h"

#include <cstdio>

namespace {

// The device path buffer of the connection: "\\.\" plus the interface name.
constexpr std::size_t kDevicePathBuffer = plat::kMaxDevicePath + 1;

} // namespace

CZavuUsbDriver::CZavuUsbDriver() = default;

CZavuUsbDriver::~CZavuUsbDriver()
{
    // Close takes the lock itself and does nothing harmful when the connection is already closed.
    Close();
}

std::uint32_t CZavuUsbDriver::Open(const char* interfaceName)
{
    // Recursive because GetDriverInfo reaches Request, and the failure path reaches Close; both
    // lock again on this thread.
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    // An open connection returns at once, without looking at interfaceName or checking the version
    // again.
    if (m_device.IsValid())
        return ERROR_SUCCESS;
    if (interfaceName == nullptr)
        return ERROR_FILE_NOT_FOUND;

    char path[kDevicePathBuffer];
    const int length = std::snprintf(path, sizeof path, "\\\\.\\%s", interfaceName);
    // A negative result means snprintf itself failed, and nothing in `path` can be used.
    if (length < 0)
        return ERROR_GEN_FAILURE;
    // snprintf returns the full length it needed, so a length equal to or above the buffer size
    // means the path was cut short. It is refused rather than opened under a wrong name.
    if (static_cast<std::size_t>(length) >= sizeof path)
        return ERROR_FILENAME_EXCED_RANGE;

    // On success, m_device holds the open handle, so the requests below find the connection open.
    std::uint32_t status = plat::OpenDevice(path, m_device);
    if (status != ERROR_SUCCESS)
        return status;
    // Zeroed so that the version check sees 0 in any field the driver leaves unwritten.
    _ZAV_USB_DRIVER_INFO info{};
    status = GetDriverInfo(&info);
    // Only the major number must match; any minor number is accepted.
    if (status == ERROR_SUCCESS && info.InterfaceVersionMajor != zav::kInterfaceVersionMajor)
        status = ZAV_USB_STATUS_VERSION_MISMATCH;
    // Any failure after the device opened, whether a failed info request or a version mismatch,
    // closes it again, so IsOpen stays false and a later Open starts over.
    if (status != ERROR_SUCCESS)
        Close();
    return status;
}

void CZavuUsbDriver::Close()
{
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    m_device.Close();
}

bool CZavuUsbDriver::IsOpen() const
{
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    return m_device.IsValid();
}

bool CZavuUsbDriver::IsDisconnected() const
{
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    // A closed connection never counts as disconnected, whatever failure the handle last recorded.
    return m_device.IsValid() && m_device.Failure() != ERROR_SUCCESS;
}

std::uint32_t CZavuUsbDriver::Control(std::uint32_t code, const void* in, std::uint32_t inSize,
                                      void* out, std::uint32_t outSize)
{
    return Request(code, in, inSize, out, outSize, std::nullopt);
}

std::uint32_t CZavuUsbDriver::Request(std::uint32_t code, const void* in, std::uint32_t inSize, void* out,
                                      std::uint32_t outSize, std::optional<int> passFd)
{
    // The lock is held for the whole exchange, so requests from different threads run one at a
    // time and Close cannot end the handle during a call.
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    if (!m_device.IsValid())
        return ZAV_USB_STATUS_NOT_OPEN;
    return plat::DeviceIoControl(m_device, code, in, inSize, out, outSize, nullptr, passFd);
}

std::uint32_t CZavuUsbDriver::GetDriverInfo(_ZAV_USB_DRIVER_INFO* info)
{
    // Goes through the virtual Control, so a test double also answers the version check in Open.
    return Control(IOCTL_ZAV_USB_GET_DRIVER_INFO, nullptr, 0, info, sizeof *info);
}

std::uint32_t CZavuUsbDriver::GetAsioNameMode(std::uint32_t* mode)
{
    return Control(IOCTL_ZAV_USB_GET_ASIO_NAME_MODE, nullptr, 0, mode, sizeof *mode);
}

std::uint32_t CZavuUsbDriver::SetAsioNameMode(const std::uint32_t* mode)
{
    return Control(IOCTL_ZAV_USB_SET_ASIO_NAME_MODE, mode, sizeof *mode, nullptr, 0);
}

std::uint32_t CZavuUsbDriver::RegisterEvent(const plat::CEvent& event)
{
    // The descriptor's number is the handle value, and the descriptor itself
    // travels along so that the driver signals that very event.
    const std::int32_t handle = event.Fd();
    // Calls Request directly instead of Control: the descriptor number goes as the payload and the
    // descriptor itself travels as passFd.
    return Request(IOCTL_ZAV_USB_REGISTER_EVENT, &handle, sizeof handle, nullptr, 0, handle);
}

std::uint32_t CZavuUsbDriver::GetNotification(_ZAV_USB_NOTIFICATION* notification)
{
    return Control(IOCTL_ZAV_USB_GET_NOTIFICATION, nullptr, 0, notification, sizeof *notification);
}

std::uint32_t CZavuUsbDriver::GetDeviceList(_ZAV_USB_DEVICE_LIST* list)
{
    return Control(IOCTL_ZAV_USB_GET_DEVICE_LIST, nullptr, 0, list, sizeof *list);
}

std::uint32_t CZavuUsbDriver::GetChannelList(_ZAV_USB_CHANNEL_LIST* list)
{
    return Control(IOCTL_ZAV_USB_GET_CHANNEL_LIST, nullptr, 0, list, sizeof *list);
}

std::uint32_t CZavuUsbDriver::GetClockMaster(_ZAV_USB_CLOCK_MASTER* master)
{
    return Control(IOCTL_ZAV_USB_GET_CLOCK_MASTER, nullptr, 0, master, sizeof *master);
}

std::uint32_t CZavuUsbDriver::SetClockMaster(const _ZAV_USB_CLOCK_MASTER* master)
{
    return Control(IOCTL_ZAV_USB_SET_CLOCK_MASTER, master, sizeof *master, nullptr, 0);
}

std::uint32_t CZavuUsbDriver::GetSamplingRateMode(std::uint32_t* mode)
{
    // Read into our own carrier so that a failure leaves the caller's value.
    _ZAV_USB_SETTING_VALUE value{};
    const std::uint32_t status = Control(IOCTL_ZAV_USB_GET_SAMPLING_RATE_MODE, nullptr, 0, &value, sizeof value);
    // A null `mode` is tolerated; the status is still returned and nothing is written.
    if (status == ERROR_SUCCESS && mode != nullptr)
        *mode = value.Value;
    return status;
}

std::uint32_t CZavuUsbDriver::SetSamplingRateMode(std::uint32_t mode)
{
    // Only the second field carries the mode; the first is sent as 0.
    const _ZAV_USB_SETTING_VALUE value{0, mode};
    return Control(IOCTL_ZAV_USB_SET_SAMPLING_RATE_MODE, &value, sizeof value, nullptr, 0);
}

std::uint32_t CZavuUsbDriver::GetSamplingRateInfo(_ZAV_USB_SAMPLING_RATE_INFO* info)
{
    return Control(IOCTL_ZAV_USB_GET_SAMPLING_RATE_INFO, nullptr, 0, info, sizeof *info);
}

std::uint32_t CZavuUsbDriver::SetSamplingRate(std::uint32_t rate)
{
    const _ZAV_USB_SETTING_VALUE value{0, rate};
    return Control(IOCTL_ZAV_USB_SET_SAMPLING_RATE, &value, sizeof value, nullptr, 0);
}

std::uint32_t CZavuUsbDriver::GetDeviceSynchModeInfo(const std::uint32_t* deviceId,
                                                     _ZAV_USB_DEVICE_SYNCH_MODE_INFO* info)
{
    // The input is a single device id, the output the whole info record; GetDeviceProperties and
    // GetStreamInfo use the same shape.
    return Control(IOCTL_ZAV_USB_GET_DEVICE_SYNCH_MODE_INFO, deviceId, sizeof *deviceId, info, sizeof *info);
}

std::uint32_t CZavuUsbDriver::SetDeviceSynchMode(const _ZAV_USB_DEVICE_SYNCH_MODE* mode)
{
    return Control(IOCTL_ZAV_USB_SET_DEVICE_SYNCH_MODE, mode, sizeof *mode, nullptr, 0);
}

std::uint32_t CZavuUsbDriver::GetDeviceProperties(const std::uint32_t* deviceId,
                                                  _ZAV_USB_DEVICE_PROPERTIES* properties)
{
    return Control(IOCTL_ZAV_USB_GET_DEVICE_PROPERTIES, deviceId, sizeof *deviceId, properties, sizeof *properties);
}

std::uint32_t CZavuUsbDriver::SetDeviceProperties(const _ZAV_USB_DEVICE_PROPERTIES* properties)
{
    return Control(IOCTL_ZAV_USB_SET_DEVICE_PROPERTIES, properties, sizeof *properties, nullptr, 0);
}

std::uint32_t CZavuUsbDriver::GetStreamInfo(const std::uint32_t* deviceId, _ZAV_USB_STREAM_INFO* info)
{
    return Control(IOCTL_ZAV_USB_GET_STREAM_INFO, deviceId, sizeof *deviceId, info, sizeof *info);
}

std::uint32_t CZavuUsbDriver::GetChannelProperties(const std::uint32_t* channelId,
                                                   _ZAV_USB_CHANNEL_PROPERTIES* properties)
{
    // Asks by channel id; RefreshChannels passes ids taken from the channel list.
    return Control(IOCTL_ZAV_USB_GET_CHANNEL_PROPERTIES, channelId, sizeof *channelId, properties, sizeof *properties);
}

std::uint32_t CZavuUsbDriver::SetChannelProperties(const _ZAV_USB_CHANNEL_PROPERTIES* properties)
{
    return Control(IOCTL_ZAV_USB_SET_CHANNEL_PROPERTIES, properties, sizeof *properties, nullptr, 0);
}

std::uint32_t CZavuUsbDriver::AnnounceBufferChange()
{
    // Neither input nor output: a bare request, whose status callers may ignore.
    return Control(IOCTL_ZAV_USB_ANNOUNCE_BUFFER_CHANGE, nullptr, 0, nullptr, 0);
}

std::uint32_t CZavuUsbDriver::ApplyBufferChange()
{
    return Control(IOCTL_ZAV_USB_APPLY_BUFFER_CHANGE, nullptr, 0, nullptr, 0);
}

std::uint32_t CZavuUsbDriver::GetStreamingMode(std::uint32_t* mode)
{
    return Control(IOCTL_ZAV_USB_GET_STREAMING_MODE, nullptr, 0, mode, sizeof *mode);
}

std::uint32_t CZavuUsbDriver::SetStreamingMode(const std::uint32_t* mode)
{
    return Control(IOCTL_ZAV_USB_SET_STREAMING_MODE, mode, sizeof *mode, nullptr, 0);
}

std::uint32_t CZavuUsbDriver::GetAsioBufferSize(std::uint32_t* size)
{
    return Control(IOCTL_ZAV_USB_GET_ASIO_BUFFER_SIZE, nullptr, 0, size, sizeof *size);
}

std::uint32_t CZavuUsbDriver::SetAsioBufferSize(const std::uint32_t* size)
{
    return Control(IOCTL_ZAV_USB_SET_ASIO_BUFFER_SIZE, size, sizeof *size, nullptr, 0);
}

std::uint32_t CZavuUsbDriver::GetAsioStatistics(_ZAV_USB_ASIO_STATISTICS* statistics)
{
    return Control(IOCTL_ZAV_USB_GET_ASIO_STATISTICS, nullptr, 0, statistics, sizeof *statistics);
}
