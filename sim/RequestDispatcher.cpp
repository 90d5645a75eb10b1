// SPDX-License-Identifier: GPL-2.0-or-later
#include "sim/RequestDispatcher.h"

#include "driver/control_interface.h"
#include "sim/Utf8.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace sim {

namespace {

// Decode and Encode below rely on this: each multi-byte field crosses the wire in host order, with
// no byte swapping.
static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__,
              "records are copied as they lie in memory; the wire is little-endian");

// Copies sizeof(Record) bytes into a value-initialised record; memcpy puts no alignment demand on
// the input buffer. The caller must supply that many bytes. Handle has already matched inSize
// against the request table's size for the code before Dispatch calls this.
template <typename Record>
Record Decode(const std::uint8_t* in)
{
    Record record {};
    std::memcpy(&record, in, sizeof record);
    return record;
}

// The answer's output is exactly the record's bytes and carries the given change; its status is
// not set here.
template <typename Record>
SAnswer Encode(const Record& record, EChange change = EChange::None)
{
    SAnswer answer;
    answer.out.resize(sizeof record);
    std::memcpy(answer.out.data(), &record, sizeof record);
    answer.change = change;
    return answer;
}

// Only the status is set; no output bytes are written, so failures and plain acknowledgements
// return no record.
SAnswer Status(std::uint32_t status)
{
    SAnswer answer;
    answer.status = status;
    return answer;
}

// The change is passed on only on success, so a refused setter never announces a change even if
// the model filled one in.
SAnswer FromOutcome(const SOutcome& outcome)
{
    SAnswer answer;
    answer.status = outcome.status;
    answer.change = outcome.status == ERROR_SUCCESS ? outcome.change : EChange::None;
    return answer;
}

// A text field as the driver keeps it: the last byte is forced to NUL, so the
// name ends at the first NUL inside the field, and a character that byte cut
// in two is dropped whole.
template <std::size_t N>
std::string FieldText(const char (&field)[N])
{
    const std::string_view text(field, std::min(zav::FieldLength(field), N - 1));
    return std::string(zav::FieldLength(field) < N ? text : WithoutCutCharacter(text));
}

// Cuts the text to N-1 bytes and always terminates it; with N = 4, "hello" becomes "hel" and a
// NUL. Bytes after the NUL keep what the caller had there, which is zero for the value-initialised
// records in Dispatch.
template <std::size_t N>
void CopyText(char (&field)[N], const std::string& text)
{
    const std::size_t n = std::min(text.size(), N - 1);
    std::memcpy(field, text.data(), n);
    field[n] = '\0';
}

// For requests whose whole input is one 32-bit value, such as a device or channel id, this reads
// the first four bytes.
std::uint32_t U32(const std::uint8_t* in)
{
    return Decode<std::uint32_t>(in);
}

SAnswer EncodeU32(std::uint32_t value)
{
    return Encode(value);
}

// The count is clamped to kMaxSamplingRates and only that many rates are copied; the rest are
// dropped. Slots past the count keep what the record held, which is zero for the value-initialised
// records here.
void FillRates(std::uint32_t& count, std::uint32_t (&rates)[zav::kMaxSamplingRates],
               const std::vector<std::uint32_t>& from)
{
    count = static_cast<std::uint32_t>(std::min<std::size_t>(from.size(), zav::kMaxSamplingRates));
    std::copy_n(from.begin(), count, rates);
}

} // namespace

// The checks run in a fixed order: an unknown code gives INVALID_FUNCTION, then a wrong input or
// output size gives INVALID_PARAMETER, and only then is an injected failure taken. A malformed
// request therefore never uses up an injected failure or its skip count.
SAnswer CRequestDispatcher::Handle(CClientSession& session, std::uint32_t code, const std::uint8_t* in,
                                   std::size_t inSize, std::uint32_t outSize)
{
    const zav::RequestShape* row = zav::FindRequest(code);
    if (row == nullptr)
        return Status(ERROR_INVALID_FUNCTION);
    if (inSize != row->inSize || outSize != row->outSize)
        return Status(ERROR_INVALID_PARAMETER);
    std::uint32_t injected = 0;
    if (TakeFailure(code, injected))
        return Status(injected);
    return Dispatch(session, code, in);
}

// A count of zero removes any injection for the code. Otherwise the entry replaces any earlier one
// and resets its counters. Example: skip 2, count 1 makes the third well-formed request for the
// code fail, and later ones succeed.
void CRequestDispatcher::InjectFailure(std::uint32_t code, std::uint32_t status, std::uint32_t count,
                                       std::uint32_t skip)
{
    if (count == 0)
        m_failures.erase(code);
    else
        m_failures[code] = {status, count, skip};
}

// Skips are counted down first, then each failing call takes one from the count, and the entry is
// erased when the count reaches zero. Trace {status 5, count 2, skip 1}: call 1 uses the skip and
// returns false; calls 2 and 3 return status 5; call 4 finds no entry.
bool CRequestDispatcher::TakeFailure(std::uint32_t code, std::uint32_t& status)
{
    const auto found = m_failures.find(code);
    if (found == m_failures.end())
        return false;
    if (found->second.skip > 0) {
        --found->second.skip;
        return false;
    }
    status = found->second.status;
    if (--found->second.count == 0)
        m_failures.erase(found);
    return true;
}

// Getters read the settings and devices directly. Setters go through m_model, which judges the
// value and reports the outcome and change. The input, where a case reads it, has the size the
// request table demands.
SAnswer CRequestDispatcher::Dispatch(CClientSession& session, std::uint32_t code, const std::uint8_t* in)
{
    const SSettings& settings = m_model.Data().settings;
    switch (code) {
    case IOCTL_ZAV_USB_GET_DRIVER_INFO: {
        _ZAV_USB_DRIVER_INFO info {};
        info.InterfaceVersionMajor = static_cast<std::uint8_t>(settings.interfaceMajor);
        info.InterfaceVersionMinor = static_cast<std::uint8_t>(settings.interfaceMinor);
        info.DriverVersionMajor = static_cast<std::uint8_t>(settings.driverMajor);
        info.DriverVersionMinor = static_cast<std::uint8_t>(settings.driverMinor);
        info.DriverVersionBuild = settings.driverBuild;
        return Encode(info);
    }
    case IOCTL_ZAV_USB_GET_ASIO_NAME_MODE:
        return EncodeU32(settings.asioNameMode);
    case IOCTL_ZAV_USB_SET_ASIO_NAME_MODE:
        return FromOutcome(m_model.SetAsioNameMode(U32(in)));
    case IOCTL_ZAV_USB_REGISTER_EVENT:
        return Status(session.RegisterEvent());
    // The session fills in the notification type. The record is sent only on success; otherwise
    // the session's status is returned with no output.
    case IOCTL_ZAV_USB_GET_NOTIFICATION: {
        _ZAV_USB_NOTIFICATION notification {};
        const std::uint32_t status = session.NextNotification(notification.NotificationType);
        return status == ERROR_SUCCESS ? Encode(notification) : Status(status);
    }
    // Ids follow the order ConnectedDevices gives. Devices past kMaxDevices are left out without
    // an error.
    case IOCTL_ZAV_USB_GET_DEVICE_LIST: {
        _ZAV_USB_DEVICE_LIST list {};
        for (const SDevice* device : m_model.ConnectedDevices()) {
            if (list.DeviceCount < zav::kMaxDevices)
                list.DeviceIds[list.DeviceCount++] = device->id;
        }
        return Encode(list);
    }
    // The inputs and outputs of all connected devices are joined in device order. Each list is
    // capped at kMaxChannels on its own, so one can fill up while the other still grows.
    case IOCTL_ZAV_USB_GET_CHANNEL_LIST: {
        _ZAV_USB_CHANNEL_LIST list {};
        for (const SDevice* device : m_model.ConnectedDevices()) {
            for (const SChannel& channel : device->inputs) {
                if (list.InputChannelCount < zav::kMaxChannels)
                    list.InputChannelIds[list.InputChannelCount++] = channel.id;
            }
            for (const SChannel& channel : device->outputs) {
                if (list.OutputChannelCount < zav::kMaxChannels)
                    list.OutputChannelIds[list.OutputChannelCount++] = channel.id;
            }
        }
        return Encode(list);
    }
    case IOCTL_ZAV_USB_GET_CLOCK_MASTER: {
        _ZAV_USB_CLOCK_MASTER master {};
        master.ClockMaster = settings.clockMaster;
        return Encode(master);
    }
    case IOCTL_ZAV_USB_SET_CLOCK_MASTER:
        // Only the ClockMaster field of the input record is used; the model accepts or refuses the
        // value.
        return FromOutcome(m_model.SetClockMaster(Decode<_ZAV_USB_CLOCK_MASTER>(in).ClockMaster));
    case IOCTL_ZAV_USB_GET_SAMPLING_RATE_MODE: {
        _ZAV_USB_SETTING_VALUE value {};
        value.Value = settings.samplingRateMode;
        return Encode(value);
    }
    case IOCTL_ZAV_USB_SET_SAMPLING_RATE_MODE:
        return FromOutcome(m_model.SetSamplingRateMode(Decode<_ZAV_USB_SETTING_VALUE>(in).Value));
    case IOCTL_ZAV_USB_GET_SAMPLING_RATE_INFO: {
        _ZAV_USB_SAMPLING_RATE_INFO info {};
        info.CurrentSamplingRate = settings.currentSamplingRate;
        FillRates(info.SamplingRateCount, info.SamplingRates, m_model.OfferedRates());
        return Encode(info);
    }
    case IOCTL_ZAV_USB_SET_SAMPLING_RATE:
        return FromOutcome(m_model.SetSamplingRate(Decode<_ZAV_USB_SETTING_VALUE>(in).Value));
    // The device is found by the id in the first four input bytes. CurrentSource stays zeroed when
    // the model reports no current source for the device.
    case IOCTL_ZAV_USB_GET_DEVICE_SYNCH_MODE_INFO: {
        const SDevice* device = m_model.FindConnectedDevice(U32(in));
        if (device == nullptr)
            return Status(ERROR_DEVICE_NOT_CONNECTED);
        _ZAV_USB_DEVICE_SYNCH_MODE_INFO info {};
        info.DeviceId = device->id;
        const auto fill = [](_ZAV_USB_CLOCK_SOURCE& entry, const SClockSource& source) {
            entry.SourceType = source.type;
            entry.SourceId = source.id;
            CopyText(entry.SourceName, source.name);
        };
        if (const SClockSource* current = m_model.CurrentClockSource(*device))
            fill(info.CurrentSource, *current);
        for (const SClockSource& source : device->clockSources) {
            if (info.SourceCount < zav::kMaxClockSources)
                fill(info.Sources[info.SourceCount++], source);
        }
        return Encode(info);
    }
    case IOCTL_ZAV_USB_SET_DEVICE_SYNCH_MODE: {
        // The raw device id, source type and source id go to the model, which does all the
        // checking, including whether the device is connected.
        const auto mode = Decode<_ZAV_USB_DEVICE_SYNCH_MODE>(in);
        return FromOutcome(m_model.SetClockSource(mode.DeviceId, mode.SourceType, mode.SourceId));
    }
    case IOCTL_ZAV_USB_GET_DEVICE_PROPERTIES: {
        const SDevice* device = m_model.FindConnectedDevice(U32(in));
        if (device == nullptr)
            return Status(ERROR_DEVICE_NOT_CONNECTED);
        _ZAV_USB_DEVICE_PROPERTIES properties {};
        properties.DeviceId = device->id;
        properties.Ranking = device->ranking;
        CopyText(properties.DeviceName, device->name);
        CopyText(properties.SerialNumber, device->serial);
        return Encode(properties);
    }
    case IOCTL_ZAV_USB_SET_DEVICE_PROPERTIES: {
        const auto properties = Decode<_ZAV_USB_DEVICE_PROPERTIES>(in);
        // Only the id, ranking and name are taken from the input; a serial number sent in the
        // record is ignored. The name is read through FieldText.
        return FromOutcome(m_model.SetDeviceProperties(properties.DeviceId, properties.Ranking,
                                                       FieldText(properties.DeviceName)));
    }
    case IOCTL_ZAV_USB_GET_STREAM_INFO: {
        const SDevice* device = m_model.FindConnectedDevice(U32(in));
        if (device == nullptr)
            return Status(ERROR_DEVICE_NOT_CONNECTED);
        _ZAV_USB_STREAM_INFO info {};
        // The order of this array must match the plug index order used by PlugStates: audio out,
        // audio in, synch out, synch in. The loop below reads kPlugCount entries from states.
        _ZAV_USB_PLUG_INFO* plugs[kPlugCount] = {&info.AudioOutPlug, &info.AudioInPlug,
                                                 &info.SynchOutPlug, &info.SynchInPlug};
        const std::vector<SPlugState> states = m_model.PlugStates(*device);
        for (std::size_t i = 0; i < kPlugCount; ++i) {
            plugs[i]->PlugState = states[i].state;
            plugs[i]->PlugStatus = states[i].status;
            plugs[i]->StreamNumber = states[i].streamNumber;
            // Every plug reports the global current rate together with the device's own list of
            // rates.
            plugs[i]->CurrentSamplingRate = settings.currentSamplingRate;
            FillRates(plugs[i]->SamplingRateCount, plugs[i]->SamplingRates, device->samplingRates);
        }
        return Encode(info);
    }
    case IOCTL_ZAV_USB_GET_CHANNEL_PROPERTIES: {
        std::uint32_t deviceId = 0;
        // The lookup also reports, through deviceId, the id of the device that owns the channel.
        const SChannel* channel = m_model.FindConnectedChannel(U32(in), deviceId);
        if (channel == nullptr)
            return Status(ERROR_DEVICE_NOT_CONNECTED);
        _ZAV_USB_CHANNEL_PROPERTIES properties {};
        properties.ChannelId = channel->id;
        properties.DeviceId = deviceId;
        CopyText(properties.HardwareName, channel->hardwareName);
        CopyText(properties.ChannelName, channel->name);
        return Encode(properties);
    }
    case IOCTL_ZAV_USB_SET_CHANNEL_PROPERTIES: {
        const auto properties = Decode<_ZAV_USB_CHANNEL_PROPERTIES>(in);
        // Only the channel name is used; the hardware name and device id in the input are ignored.
        return FromOutcome(m_model.SetChannelName(properties.ChannelId, FieldText(properties.ChannelName)));
    }
    case IOCTL_ZAV_USB_APPLY_BUFFER_CHANGE:
    case IOCTL_ZAV_USB_ANNOUNCE_BUFFER_CHANGE:
        // The new buffer settings take effect as they are set; nothing waits for these.
        return Status(ERROR_SUCCESS);
    case IOCTL_ZAV_USB_GET_STREAMING_MODE:
        return EncodeU32(settings.streamingMode);
    case IOCTL_ZAV_USB_SET_STREAMING_MODE:
        return FromOutcome(m_model.SetStreamingMode(U32(in)));
    case IOCTL_ZAV_USB_GET_ASIO_BUFFER_SIZE:
        return EncodeU32(settings.asioBufferSize);
    case IOCTL_ZAV_USB_SET_ASIO_BUFFER_SIZE:
        return FromOutcome(m_model.SetAsioBufferSize(U32(in)));
    case IOCTL_ZAV_USB_GET_ASIO_STATISTICS: {
        _ZAV_USB_ASIO_STATISTICS statistics {};
        statistics.DropOutCount = settings.dropOuts;
        return Encode(statistics);
    }
    // A code that the request table knows but this switch does not handle also ends here.
    default:
        return Status(ERROR_INVALID_FUNCTION);
    }
}

} // namespace sim
