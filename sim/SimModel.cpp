// SPDX-License-Identifier: GPL-2.0-or-later
#include "sim/SimModel.h"

#include "driver/control_interface.h"
#include "service/InterfaceNodes.h"
#include "service/RecordText.h"
#include "service/Utf8.h"
#include "sim/PersistentState.h"

#include <algorithm>
#include <limits>

namespace sim {

namespace {

// Holds the simulated driver's devices and settings, and answers each driver query and setter from
// them. The device list is kept sorted by ranking, in the constructor and after every ranking
// change, and that order decides list order and stream numbers. Queries look only at connected
// devices and fill fixed-size driver structures, leaving out entries beyond each capacity. Setters
// validate, change m_data and return an SOutcome whose EChange tells the caller what to publish. A
// one-second Tick turns an undersized ASIO buffer into drop-outs, and the values here are the only
// streaming modes SetStreamingMode accepts.
constexpr std::uint32_t kStreamingModes[] = {1, 2, 4, 8, 12, 16};

// Accepts a name only if its byte length stays strictly below the driver's name field size and it
// is valid UTF-8.
bool ValidName(const std::string& name)
{
    return name.size() < zav::kNameFieldSize && svc::IsValidUtf8(name);
}

// Copies one clock source into a driver entry; the name goes through svc::CopyText into the
// fixed-size field.
void FillSource(_ZAV_USB_CLOCK_SOURCE& entry, const SClockSource& source)
{
    entry.SourceType = source.type;
    entry.SourceId = source.id;
    svc::CopyText(entry.SourceName, source.name);
}

} // namespace

// Sorts by ranking at once, so every later walk over m_data.devices sees ranking order;
// stable_sort keeps the scenario's order among equal rankings.
CSimModel::CSimModel(SModelData data) : m_data(std::move(data))
{
    std::stable_sort(m_data.devices.begin(), m_data.devices.end(),
                     [](const SDevice& a, const SDevice& b) { return a.ranking < b.ranking; });
}

// Returns pointers into m_data.devices in ranking order; they name the same devices only until the
// vector is re-sorted or reassigned, as SetDeviceProperties and Rollback do.
std::vector<const SDevice*> CSimModel::ConnectedDevices() const
{
    std::vector<const SDevice*> list;
    for (const SDevice& device : m_data.devices) {
        if (device.connected)
            list.push_back(&device);
    }
    return list;
}

const SDevice* CSimModel::FindConnectedDevice(std::uint32_t id) const
{
    // Stops at the first device with this id, so an unplugged device gives nullptr even if a later
    // entry shares its id.
    for (const SDevice& device : m_data.devices) {
        if (device.id == id)
            return device.connected ? &device : nullptr;
    }
    return nullptr;
}

const SChannel* CSimModel::FindConnectedChannel(std::uint32_t id, std::uint32_t& deviceId) const
{
    // Unplugged devices are skipped before their channels are looked at, and inputs are searched
    // before outputs; deviceId is written only on a match.
    for (const SDevice& device : m_data.devices) {
        if (!device.connected)
            continue;
        for (const auto* list : {&device.inputs, &device.outputs}) {
            for (const SChannel& channel : *list) {
                if (channel.id == id) {
                    deviceId = device.id;
                    return &channel;
                }
            }
        }
    }
    return nullptr;
}

std::vector<std::uint32_t> CSimModel::OfferedRates() const
{
    // Starts from the first connected device's own rates and narrows them by intersection with
    // each later one; with no connected device the result is empty. Example: {48000, 44100, 48000}
    // becomes {44100, 48000}, and a second device with {48000, 96000} leaves {48000}.
    std::vector<std::uint32_t> rates;
    bool first = true;
    for (const SDevice* device : ConnectedDevices()) {
        std::vector<std::uint32_t> own = device->samplingRates;
        // set_intersection needs both ranges sorted, and removing duplicates makes each rate
        // appear once.
        std::sort(own.begin(), own.end());
        own.erase(std::unique(own.begin(), own.end()), own.end());
        if (first) {
            rates = std::move(own);
            first = false;
            continue;
        }
        std::vector<std::uint32_t> common;
        std::set_intersection(rates.begin(), rates.end(), own.begin(), own.end(),
                              std::back_inserter(common));
        rates = std::move(common);
    }
    return rates;
}

const SClockSource* CSimModel::CurrentClockSource(const SDevice& device) const
{
    for (const SClockSource& source : device.clockSources) {
        if (source.id == device.currentClockSource)
            return &source;
    }
    return nullptr;
}

std::vector<SPlugState> CSimModel::PlugStates(const SDevice& device) const
{
    // Stream numbers are handed out over the connected devices in list order,
    // two audio streams each, so no two plugs ever share one.
    std::uint32_t nextStream = 1;
    // The base is 1 plus 2 for every connected device before this one in ranking order, so the
    // third connected device starts at 5. For an unplugged device the walk covers the whole list,
    // but its audio plugs never get a stream below.
    for (const SDevice* other : ConnectedDevices()) {
        if (other == &device)
            break;
        nextStream += 2;
    }
    std::vector<SPlugState> states(kPlugCount);
    for (std::size_t plug = 0; plug < kPlugCount; ++plug) {
        const SPlugPin& pin = device.plugs[plug];
        // A pinned plug reports the scenario's fixed state, status and stream number, whatever the
        // streaming setting is.
        if (pin.pinned) {
            states[plug] = {pin.state, pin.status, pin.streamNumber};
            continue;
        }
        // Only the two audio plugs get a stream, numbered base plus the plug's index, and only
        // while streaming and plugged; every other plug keeps all-zero values.
        const bool audio = plug == kAudioOut || plug == kAudioIn;
        if (audio && m_data.settings.streaming && device.connected)
            states[plug] = {zav::kPlugStateConnected, 0, nextStream + static_cast<std::uint32_t>(plug)};
    }
    return states;
}

// Both integer steps truncate: 48000 Hz with mode 4 gives 48000 * 4 / 1000 = 192 samples, and 192
// * 11 / 10 = 211. The 64-bit product keeps rate times mode from overflowing.
std::uint64_t CSimModel::MinimumAsioBuffer(std::uint32_t rate, std::uint32_t streamingMode)
{
    const std::uint64_t samples = static_cast<std::uint64_t>(rate) * streamingMode / 1000;
    return samples * 11 / 10;
}

bool CSimModel::ValidStreamingMode(std::uint32_t mode)
{
    return std::find(std::begin(kStreamingModes), std::end(kStreamingModes), mode) != std::end(kStreamingModes);
}

bool CSimModel::BufferTooSmall() const
{
    // This is never true while streaming is off, so Tick adds no drop-outs then.
    const SSettings& s = m_data.settings;
    return s.streaming && s.asioBufferSize < MinimumAsioBuffer(s.currentSamplingRate, s.streamingMode);
}

std::uint32_t CSimModel::DriverInfo(_ZAV_USB_DRIVER_INFO& info)
{
    const SSettings& settings = m_data.settings;
    // The version numbers are narrowed to 8 bits, so only the low byte of each setting reaches the
    // driver structure.
    info.InterfaceVersionMajor = static_cast<std::uint8_t>(settings.interfaceMajor);
    info.InterfaceVersionMinor = static_cast<std::uint8_t>(settings.interfaceMinor);
    info.DriverVersionMajor = static_cast<std::uint8_t>(settings.driverMajor);
    info.DriverVersionMinor = static_cast<std::uint8_t>(settings.driverMinor);
    info.DriverVersionBuild = settings.driverBuild;
    // Reserved carries the identity of the substitute driver kind.
    info.Reserved = zav::DriverIdentity(zav::EDriverKind::Substitute);
    return ERROR_SUCCESS;
}

std::uint32_t CSimModel::DeviceList(_ZAV_USB_DEVICE_LIST& list)
{
    // Appends after whatever DeviceCount already holds, and leaves out devices beyond kMaxDevices
    // without an error.
    for (const SDevice* device : ConnectedDevices()) {
        if (list.DeviceCount < zav::kMaxDevices)
            list.DeviceIds[list.DeviceCount++] = device->id;
    }
    return ERROR_SUCCESS;
}

std::uint32_t CSimModel::ChannelList(_ZAV_USB_CHANNEL_LIST& list)
{
    for (const SDevice* device : ConnectedDevices()) {
        // The input and output counts are capped separately at kMaxChannels; channels past the cap
        // are left out.
        for (const SChannel& channel : device->inputs) {
            if (list.InputChannelCount < zav::kMaxChannels)
                list.InputChannelIds[list.InputChannelCount++] = channel.id;
        }
        for (const SChannel& channel : device->outputs) {
            if (list.OutputChannelCount < zav::kMaxChannels)
                list.OutputChannelIds[list.OutputChannelCount++] = channel.id;
        }
    }
    return ERROR_SUCCESS;
}

std::uint32_t CSimModel::DeviceProperties(std::uint32_t deviceId, _ZAV_USB_DEVICE_PROPERTIES& properties)
{
    const SDevice* device = FindConnectedDevice(deviceId);
    if (device == nullptr)
        return ERROR_DEVICE_NOT_CONNECTED;
    properties.DeviceId = device->id;
    properties.Ranking = device->ranking;
    svc::CopyText(properties.DeviceName, device->name);
    svc::CopyText(properties.SerialNumber, device->serial);
    return ERROR_SUCCESS;
}

std::uint32_t CSimModel::ChannelProperties(std::uint32_t channelId, _ZAV_USB_CHANNEL_PROPERTIES& properties)
{
    std::uint32_t deviceId = 0;
    const SChannel* channel = FindConnectedChannel(channelId, deviceId);
    if (channel == nullptr)
        return ERROR_DEVICE_NOT_CONNECTED;
    properties.ChannelId = channel->id;
    properties.DeviceId = deviceId;
    svc::CopyText(properties.HardwareName, channel->hardwareName);
    svc::CopyText(properties.ChannelName, channel->name);
    return ERROR_SUCCESS;
}

std::uint32_t CSimModel::SynchModeInfo(std::uint32_t deviceId, _ZAV_USB_DEVICE_SYNCH_MODE_INFO& info)
{
    const SDevice* device = FindConnectedDevice(deviceId);
    if (device == nullptr)
        return ERROR_DEVICE_NOT_CONNECTED;
    info.DeviceId = device->id;
    // If currentClockSource names no listed source, CurrentSource is left as the caller passed it.
    if (const SClockSource* current = CurrentClockSource(*device))
        FillSource(info.CurrentSource, *current);
    for (const SClockSource& source : device->clockSources) {
        if (info.SourceCount < zav::kMaxClockSources)
            FillSource(info.Sources[info.SourceCount++], source);
    }
    return ERROR_SUCCESS;
}

std::uint32_t CSimModel::StreamInfo(std::uint32_t deviceId, _ZAV_USB_STREAM_INFO& info)
{
    const SDevice* device = FindConnectedDevice(deviceId);
    if (device == nullptr)
        return ERROR_DEVICE_NOT_CONNECTED;
    // This order must match the plug indices PlugStates uses, since states[i] is written to
    // plugs[i].
    _ZAV_USB_PLUG_INFO* plugs[kPlugCount] = {&info.AudioOutPlug, &info.AudioInPlug, &info.SynchOutPlug,
                                             &info.SynchInPlug};
    const std::vector<SPlugState> states = PlugStates(*device);
    for (std::size_t i = 0; i < kPlugCount; ++i) {
        plugs[i]->PlugState = states[i].state;
        plugs[i]->PlugStatus = states[i].status;
        plugs[i]->StreamNumber = states[i].streamNumber;
        // Every plug shows the global current rate and the device's own rate list, not the
        // intersection that OfferedRates returns.
        plugs[i]->CurrentSamplingRate = m_data.settings.currentSamplingRate;
        svc::FillRates(plugs[i]->SamplingRateCount, plugs[i]->SamplingRates, device->samplingRates);
    }
    return ERROR_SUCCESS;
}

std::uint32_t CSimModel::SamplingRateInfo(_ZAV_USB_SAMPLING_RATE_INFO& info)
{
    info.CurrentSamplingRate = m_data.settings.currentSamplingRate;
    svc::FillRates(info.SamplingRateCount, info.SamplingRates, OfferedRates());
    return ERROR_SUCCESS;
}

std::uint32_t CSimModel::AsioNameMode(std::uint32_t& mode)
{
    mode = m_data.settings.asioNameMode;
    return ERROR_SUCCESS;
}

std::uint32_t CSimModel::ClockMaster(std::uint32_t& master)
{
    master = m_data.settings.clockMaster;
    return ERROR_SUCCESS;
}

std::uint32_t CSimModel::SamplingRateMode(std::uint32_t& mode)
{
    mode = m_data.settings.samplingRateMode;
    return ERROR_SUCCESS;
}

std::uint32_t CSimModel::StreamingMode(std::uint32_t& mode)
{
    mode = m_data.settings.streamingMode;
    return ERROR_SUCCESS;
}

std::uint32_t CSimModel::AsioBufferSize(std::uint32_t& size)
{
    size = m_data.settings.asioBufferSize;
    return ERROR_SUCCESS;
}

std::uint32_t CSimModel::DropOutCount(std::uint32_t& count)
{
    count = m_data.settings.dropOuts;
    return ERROR_SUCCESS;
}

std::vector<std::string> CSimModel::InterfaceNodes() const
{
    std::vector<std::string> names;
    for (const SDevice* device : ConnectedDevices())
        names.push_back(svc::CInterfaceNodes::NodeName(device->vendorId, device->productId, device->serial));
    return names;
}

std::string CSimModel::StateText() const
{
    // Produces the same text that CSimService::Persist writes to the state file.
    return CPersistentState::Snapshot(m_data).dump(2) + "\n";
}

SOutcome CSimModel::SetAsioNameMode(std::uint32_t mode)
{
    // Only 0 and 1 are accepted; any other value leaves the setting unchanged. The other
    // two-valued setters below follow the same rule.
    if (mode > 1)
        return {ERROR_INVALID_PARAMETER, EChange::None};
    m_data.settings.asioNameMode = mode;
    return {ERROR_SUCCESS, EChange::Settings};
}

SOutcome CSimModel::SetSamplingRateMode(std::uint32_t mode)
{
    if (mode > 1)
        return {ERROR_INVALID_PARAMETER, EChange::None};
    m_data.settings.samplingRateMode = mode;
    return {ERROR_SUCCESS, EChange::Settings};
}

SOutcome CSimModel::SetSamplingRate(std::uint32_t rate)
{
    // Rate changes are refused while streaming, and the rate must be offered by every connected
    // device, so with none connected every rate is refused.
    if (m_data.settings.streaming)
        return {ZAV_USB_STATUS_STREAMING_ACTIVE, EChange::None};
    const std::vector<std::uint32_t> offered = OfferedRates();
    if (std::find(offered.begin(), offered.end(), rate) == offered.end())
        return {ERROR_INVALID_PARAMETER, EChange::None};
    m_data.settings.currentSamplingRate = rate;
    return {ERROR_SUCCESS, EChange::Settings};
}

SOutcome CSimModel::SetClockMaster(std::uint32_t master)
{
    if (master > 1)
        return {ERROR_INVALID_PARAMETER, EChange::None};
    m_data.settings.clockMaster = master;
    return {ERROR_SUCCESS, EChange::Settings};
}

SOutcome CSimModel::SetStreamingMode(std::uint32_t mode)
{
    // Allowed while streaming; a new mode changes the minimum that BufferTooSmall compares
    // against.
    if (!ValidStreamingMode(mode))
        return {ERROR_INVALID_PARAMETER, EChange::None};
    m_data.settings.streamingMode = mode;
    return {ERROR_SUCCESS, EChange::Settings};
}

SOutcome CSimModel::SetAsioBufferSize(std::uint32_t size)
{
    // Any nonzero size is taken, even one below MinimumAsioBuffer; while streaming, that size
    // makes each Tick add drop-outs.
    if (size == 0)
        return {ERROR_INVALID_PARAMETER, EChange::None};
    m_data.settings.asioBufferSize = size;
    return {ERROR_SUCCESS, EChange::Settings};
}

SOutcome CSimModel::SetDeviceProperties(std::uint32_t id, std::uint32_t ranking, const std::string& name)
{
    SDevice* device = FindDevice(id);
    // An unknown device and an unplugged one give the same error, and the name is checked only
    // after that.
    if (device == nullptr || !device->connected)
        return {ERROR_DEVICE_NOT_CONNECTED, EChange::None};
    if (!ValidName(name))
        return {ERROR_INVALID_PARAMETER, EChange::None};
    device->name = name;
    device->ranking = ranking;
    // Re-sorting moves devices inside the vector, so pointers taken earlier from ConnectedDevices
    // or FindDevice may no longer name the same device. Equal rankings keep their relative order.
    std::stable_sort(m_data.devices.begin(), m_data.devices.end(),
                     [](const SDevice& a, const SDevice& b) { return a.ranking < b.ranking; });
    return {ERROR_SUCCESS, EChange::Settings};
}

SOutcome CSimModel::SetChannelName(std::uint32_t id, const std::string& name)
{
    for (SDevice& device : m_data.devices) {
        // Unplugged devices are searched too, so a channel of an unplugged device gives
        // ERROR_DEVICE_NOT_CONNECTED; an unknown channel id gives the same error.
        for (auto* list : {&device.inputs, &device.outputs}) {
            for (SChannel& channel : *list) {
                if (channel.id != id)
                    continue;
                if (!device.connected)
                    return {ERROR_DEVICE_NOT_CONNECTED, EChange::None};
                if (!ValidName(name))
                    return {ERROR_INVALID_PARAMETER, EChange::None};
                channel.name = name;
                return {ERROR_SUCCESS, EChange::Settings};
            }
        }
    }
    return {ERROR_DEVICE_NOT_CONNECTED, EChange::None};
}

SOutcome CSimModel::SetClockSource(std::uint32_t deviceId, std::uint32_t sourceType, std::uint32_t sourceId)
{
    SDevice* device = FindDevice(deviceId);
    if (device == nullptr || !device->connected)
        return {ERROR_DEVICE_NOT_CONNECTED, EChange::None};
    // The connection check comes before the streaming check, so an unplugged device reports not
    // connected even while streaming.
    if (m_data.settings.streaming)
        return {ZAV_USB_STATUS_STREAMING_ACTIVE, EChange::None};
    for (const SClockSource& source : device->clockSources) {
        // Both the id and the type must match one listed source.
        if (source.id == sourceId && source.type == sourceType) {
            device->currentClockSource = sourceId;
            return {ERROR_SUCCESS, EChange::Settings};
        }
    }
    return {ERROR_INVALID_PARAMETER, EChange::None};
}

SOutcome CSimModel::Plug(std::uint32_t id, bool connect)
{
    SDevice* device = FindDevice(id);
    if (device == nullptr)
        return {ERROR_DEVICE_NOT_CONNECTED, EChange::None};
    // Setting a device to the state it already has succeeds with EChange::None, so no node sync or
    // notification follows.
    if (device->connected == connect)
        return {ERROR_SUCCESS, EChange::None};
    device->connected = connect;
    return {ERROR_SUCCESS, EChange::DeviceList};
}

SOutcome CSimModel::SetStreaming(bool on)
{
    if (m_data.settings.streaming == on)
        return {ERROR_SUCCESS, EChange::None};
    m_data.settings.streaming = on;
    return {ERROR_SUCCESS, EChange::Streaming};
}

SOutcome CSimModel::AddDropOuts(std::uint32_t count)
{
    std::uint32_t& dropOuts = m_data.settings.dropOuts;
    // Saturates at the 32-bit maximum: with dropOuts at max - 5 and count 10, room is 5 and the
    // counter stops at max.
    const std::uint32_t room = std::numeric_limits<std::uint32_t>::max() - dropOuts;
    dropOuts += std::min(count, room);
    return {ERROR_SUCCESS, EChange::None};
}

SOutcome CSimModel::Tick(std::uint64_t seconds)
{
    // Adds one drop-out for each elapsed second, but only while BufferTooSmall holds. The 64-bit
    // count is clamped to 32 bits first, and AddDropOuts saturates the total. EChange::None means
    // drop-outs send no notification.
    if (!BufferTooSmall())
        return {ERROR_SUCCESS, EChange::None};
    return AddDropOuts(static_cast<std::uint32_t>(
        std::min<std::uint64_t>(seconds, std::numeric_limits<std::uint32_t>::max())));
}

// Unlike FindConnectedDevice, this returns a device whatever its connection state; each caller
// checks connected itself.
SDevice* CSimModel::FindDevice(std::uint32_t id)
{
    for (SDevice& device : m_data.devices) {
        if (device.id == id)
            return &device;
    }
    return nullptr;
}

} // namespace sim
