// SPDX-License-Identifier: GPL-2.0-or-later
#include "service/RequestDispatcher.h"

#include "driver/control_interface.h"
#include "service/RecordText.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace svc {

namespace {

// Decode and Encode copy raw memory, so the build is limited to hosts whose byte order matches the
// wire's.
static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__,
              "records are copied as they lie in memory; the wire is little-endian");

// Copies sizeof(Record) bytes into a zeroed record, so the input need not be aligned; Handle has
// already matched the input size to the request table.
template <typename Record>
Record Decode(const std::uint8_t* in)
{
    Record record {};
    std::memcpy(&record, in, sizeof record);
    return record;
}

template <typename Record>
SAnswer Encode(const Record& record)
{
    // The output is exactly the record's bytes, with the default status.
    SAnswer answer;
    answer.out.resize(sizeof record);
    std::memcpy(answer.out.data(), &record, sizeof record);
    return answer;
}

// A status alone, with no output bytes and no change.
SAnswer Status(std::uint32_t status)
{
    SAnswer answer;
    answer.status = status;
    return answer;
}

SAnswer FromOutcome(const SOutcome& outcome)
{
    SAnswer answer;
    answer.status = outcome.status;
    // A rejected write keeps no change, so it raises no notification and causes no state-file
    // write.
    answer.change = outcome.status == ERROR_SUCCESS || outcome.status == ERROR_IO_PENDING ? outcome.change
                                                                                         : EChange::None;
    answer.ticket = outcome.ticket;
    return answer;
}

// The first four bytes of the input: the id for reads keyed by device or channel, or the value for
// plain settings.
std::uint32_t U32(const std::uint8_t* in)
{
    return Decode<std::uint32_t>(in);
}

// A record the model filled, or its status alone.
template <typename Record>
SAnswer Read(std::uint32_t status, const Record& record)
{
    // On failure, the filled record is dropped and only the status goes out.
    return status == ERROR_SUCCESS ? Encode(record) : Status(status);
}

} // namespace

SAnswer CRequestDispatcher::Handle(CClientSession& session, std::uint32_t code, const std::uint8_t* in,
                                   std::size_t inSize, std::uint32_t outSize)
{
    // Checks run in this order: unknown code, then sizes, then injected failures. So only
    // well-formed requests use up a pending failure's skip and count.
    const zav::RequestShape* row = zav::FindRequest(code);
    if (row == nullptr)
        return Status(ERROR_INVALID_FUNCTION);
    // Both the input length and the client's output size must equal the table's exactly, so a
    // larger output buffer is refused too.
    if (inSize != row->inSize || outSize != row->outSize)
        return Status(ERROR_INVALID_PARAMETER);
    std::uint32_t injected = 0;
    if (TakeFailure(code, injected))
        return Status(injected);
    return Dispatch(session, code, in);
}

void CRequestDispatcher::InjectFailure(std::uint32_t code, std::uint32_t status, std::uint32_t count,
                                       std::uint32_t skip)
{
    // A new entry replaces any pending one for the code. For example, skip 2 and count 1 let two
    // requests through and fail the third.
    if (count == 0)
        m_failures.erase(code);
    else
        m_failures[code] = {status, count, skip};
}

bool CRequestDispatcher::TakeFailure(std::uint32_t code, std::uint32_t& status)
{
    const auto found = m_failures.find(code);
    if (found == m_failures.end())
        return false;
    // Trace for skip 1 and count 2: the first request passes, the next two fail, and the entry is
    // erased, so the fourth passes.
    if (found->second.skip > 0) {
        --found->second.skip;
        return false;
    }
    status = found->second.status;
    if (--found->second.count == 0)
        m_failures.erase(found);
    return true;
}

SAnswer CRequestDispatcher::Dispatch(CClientSession& session, std::uint32_t code, const std::uint8_t* in)
{
    switch (code) {
    case IOCTL_ZAV_USB_GET_DRIVER_INFO: {
        _ZAV_USB_DRIVER_INFO info {};
        return Read(m_model.DriverInfo(info), info);
    }
    case IOCTL_ZAV_USB_GET_ASIO_NAME_MODE: {
        std::uint32_t mode = 0;
        return Read(m_model.AsioNameMode(mode), mode);
    }
    case IOCTL_ZAV_USB_SET_ASIO_NAME_MODE:
        return FromOutcome(m_model.SetAsioNameMode(U32(in)));
    // Event registration and notifications are kept per session, not by the model.
    case IOCTL_ZAV_USB_REGISTER_EVENT:
        return Status(session.RegisterEvent());
    case IOCTL_ZAV_USB_GET_NOTIFICATION: {
        _ZAV_USB_NOTIFICATION notification {};
        // The session fills in the type and gives the status; with any status but success, no
        // record is sent.
        return Read(session.NextNotification(notification.NotificationType), notification);
    }
    case IOCTL_ZAV_USB_GET_DEVICE_LIST: {
        _ZAV_USB_DEVICE_LIST list {};
        return Read(m_model.DeviceList(list), list);
    }
    case IOCTL_ZAV_USB_GET_CHANNEL_LIST: {
        _ZAV_USB_CHANNEL_LIST list {};
        return Read(m_model.ChannelList(list), list);
    }
    case IOCTL_ZAV_USB_GET_CLOCK_MASTER: {
        _ZAV_USB_CLOCK_MASTER master {};
        return Read(m_model.ClockMaster(master.ClockMaster), master);
    }
    case IOCTL_ZAV_USB_SET_CLOCK_MASTER:
        // The setting is decoded as the same record its getter returns, and only its value field
        // reaches the model.
        return FromOutcome(m_model.SetClockMaster(Decode<_ZAV_USB_CLOCK_MASTER>(in).ClockMaster));
    case IOCTL_ZAV_USB_GET_SAMPLING_RATE_MODE: {
        _ZAV_USB_SETTING_VALUE value {};
        return Read(m_model.SamplingRateMode(value.Value), value);
    }
    case IOCTL_ZAV_USB_SET_SAMPLING_RATE_MODE:
        return FromOutcome(m_model.SetSamplingRateMode(Decode<_ZAV_USB_SETTING_VALUE>(in).Value));
    case IOCTL_ZAV_USB_GET_SAMPLING_RATE_INFO: {
        _ZAV_USB_SAMPLING_RATE_INFO info {};
        return Read(m_model.SamplingRateInfo(info), info);
    }
    case IOCTL_ZAV_USB_SET_SAMPLING_RATE:
        return FromOutcome(m_model.SetSamplingRate(Decode<_ZAV_USB_SETTING_VALUE>(in).Value));
    case IOCTL_ZAV_USB_GET_DEVICE_SYNCH_MODE_INFO: {
        _ZAV_USB_DEVICE_SYNCH_MODE_INFO info {};
        return Read(m_model.SynchModeInfo(U32(in), info), info);
    }
    case IOCTL_ZAV_USB_SET_DEVICE_SYNCH_MODE: {
        const auto mode = Decode<_ZAV_USB_DEVICE_SYNCH_MODE>(in);
        return FromOutcome(m_model.SetClockSource(mode.DeviceId, mode.SourceType, mode.SourceId));
    }
    case IOCTL_ZAV_USB_GET_DEVICE_PROPERTIES: {
        _ZAV_USB_DEVICE_PROPERTIES properties {};
        return Read(m_model.DeviceProperties(U32(in), properties), properties);
    }
    case IOCTL_ZAV_USB_SET_DEVICE_PROPERTIES: {
        const auto properties = Decode<_ZAV_USB_DEVICE_PROPERTIES>(in);
        // The name is read with FieldText: it ends at the first NUL, and a character cut by the
        // field's last byte is dropped.
        return FromOutcome(m_model.SetDeviceProperties(properties.DeviceId, properties.Ranking,
                                                       FieldText(properties.DeviceName)));
    }
    case IOCTL_ZAV_USB_GET_STREAM_INFO: {
        _ZAV_USB_STREAM_INFO info {};
        return Read(m_model.StreamInfo(U32(in), info), info);
    }
    case IOCTL_ZAV_USB_GET_CHANNEL_PROPERTIES: {
        _ZAV_USB_CHANNEL_PROPERTIES properties {};
        return Read(m_model.ChannelProperties(U32(in), properties), properties);
    }
    case IOCTL_ZAV_USB_SET_CHANNEL_PROPERTIES: {
        const auto properties = Decode<_ZAV_USB_CHANNEL_PROPERTIES>(in);
        // As for devices, the channel name passes through FieldText first.
        return FromOutcome(m_model.SetChannelName(properties.ChannelId, FieldText(properties.ChannelName)));
    }
    case IOCTL_ZAV_USB_APPLY_BUFFER_CHANGE:
    case IOCTL_ZAV_USB_ANNOUNCE_BUFFER_CHANGE:
        // The new buffer settings take effect as they are set; nothing waits for these.
        return Status(ERROR_SUCCESS);
    case IOCTL_ZAV_USB_GET_STREAMING_MODE: {
        std::uint32_t mode = 0;
        return Read(m_model.StreamingMode(mode), mode);
    }
    case IOCTL_ZAV_USB_SET_STREAMING_MODE:
        return FromOutcome(m_model.SetStreamingMode(U32(in)));
    case IOCTL_ZAV_USB_GET_ASIO_BUFFER_SIZE: {
        std::uint32_t size = 0;
        return Read(m_model.AsioBufferSize(size), size);
    }
    case IOCTL_ZAV_USB_SET_ASIO_BUFFER_SIZE:
        return FromOutcome(m_model.SetAsioBufferSize(U32(in)));
    case IOCTL_ZAV_USB_GET_ASIO_STATISTICS: {
        _ZAV_USB_ASIO_STATISTICS statistics {};
        // The model fills only the drop-out count; any other field of the record stays zeroed.
        return Read(m_model.DropOutCount(statistics.DropOutCount), statistics);
    }
    // A code that is in the request table but not handled here is still refused as unknown.
    default:
        return Status(ERROR_INVALID_FUNCTION);
    }
}

} // namespace svc
