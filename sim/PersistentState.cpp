// SPDX-License-Identifier: GPL-2.0-or-later
#include "sim/PersistentState.h"

#include "driver/control_interface.h"
#include "sim/JsonFields.h"

#include <algorithm>
#include <map>

namespace sim {

namespace {

using nlohmann::json;
using namespace fields;

constexpr std::size_t kMaxName = zav::kNameFieldSize - 1;

// Only the ID and name of each channel are saved; the hardware name is not.
json ChannelNames(const std::vector<SChannel>& channels)
{
    json list = json::array();
    for (const SChannel& channel : channels)
        list.push_back({{"id", channel.id}, {"name", channel.name}});
    return list;
}

// Channels are matched by ID, not by position. An entry whose ID no channel has is checked but
// changes nothing, and when an ID is repeated, its last name wins.
void ApplyChannelNames(const json& value, const std::string& field, std::vector<SChannel>& channels)
{
    const json& list = CheckArray(value, field, zav::kMaxChannels);
    for (std::size_t i = 0; i < list.size(); ++i) {
        const std::string at = Element(field, i);
        CheckObject(list[i], at, {"id", "name"});
        const std::uint32_t id = ToU32(Required(list[i], at, "id"), Member(at, "id"), 0, kU32Max);
        const std::string name = ToText(Required(list[i], at, "name"), Member(at, "name"), kMaxName);
        for (SChannel& channel : channels) {
            if (channel.id == id)
                channel.name = name;
        }
    }
}

} // namespace

// Writes six settings and, for each device, its ID, name, ranking, clock source and channel names.
// Streaming, drop-outs, connection state and version numbers are not written, and Apply refuses
// them as unknown fields.
json CPersistentState::Snapshot(const SModelData& data)
{
    const SSettings& s = data.settings;
    json devices = json::array();
    for (const SDevice& device : data.devices) {
        devices.push_back({
            {"id", device.id},
            {"name", device.name},
            {"ranking", device.ranking},
            {"currentClockSource", device.currentClockSource},
            {"inputs", ChannelNames(device.inputs)},
            {"outputs", ChannelNames(device.outputs)},
        });
    }
    return {
        {"asioNameMode", s.asioNameMode},
        {"samplingRateMode", s.samplingRateMode},
        {"currentSamplingRate", s.currentSamplingRate},
        {"streamingMode", s.streamingMode},
        {"asioBufferSize", s.asioBufferSize},
        {"clockMaster", s.clockMaster},
        {"devices", devices},
    };
}

// Every key is optional. Values are written into data as each one passes its check, so a
// CScenarioError thrown by a later field leaves the earlier ones already applied.
void CPersistentState::Apply(const json& snapshot, SModelData& data)
{
    CheckObject(snapshot, "", {"asioNameMode", "samplingRateMode", "currentSamplingRate", "streamingMode",
                               "asioBufferSize", "clockMaster", "devices"});
    SSettings& s = data.settings;
    Optional(snapshot, "", "asioNameMode", s.asioNameMode, U32In(0, kU32Max));
    Optional(snapshot, "", "samplingRateMode", s.samplingRateMode, U32In(0, kU32Max));
    Optional(snapshot, "", "currentSamplingRate", s.currentSamplingRate, U32In(0, kU32Max));
    Optional(snapshot, "", "streamingMode", s.streamingMode, U32In(0, kU32Max));
    Optional(snapshot, "", "asioBufferSize", s.asioBufferSize, U32In(0, kU32Max));
    Optional(snapshot, "", "clockMaster", s.clockMaster, U32In(0, kU32Max));
    if (!snapshot.contains("devices"))
        return;

    const json& devices = CheckArray(snapshot["devices"], "devices", zav::kMaxDevices);
    // Devices keep the order the file lists them in, so rankings that tie
    // come back in the order they had.
    std::map<std::uint32_t, std::size_t> position;
    for (std::size_t i = 0; i < devices.size(); ++i) {
        const std::string at = Element("devices", i);
        const json& item = devices[i];
        CheckObject(item, at, {"id", "name", "ranking", "currentClockSource", "inputs", "outputs"});
        const std::uint32_t id = ToU32(Required(item, at, "id"), Member(at, "id"), 0, kU32Max);
        const auto device = std::find_if(data.devices.begin(), data.devices.end(),
                                          [id](const SDevice& d) { return d.id == id; });
        // A device the model lacks is skipped after its ID has been checked; its other fields are
        // then never checked.
        if (device == data.devices.end())
            continue;
        // When an ID is listed twice, emplace keeps its first position, but the later entry's
        // fields are still applied.
        position.emplace(id, i);
        Optional(item, at, "name", device->name, TextOf(kMaxName));
        Optional(item, at, "ranking", device->ranking, U32In(0, kU32Max));
        // The saved clock source is taken only if the device still has a source with that ID;
        // otherwise the current one stays.
        std::uint32_t source = device->currentClockSource;
        Optional(item, at, "currentClockSource", source, U32In(0, kU32Max));
        if (std::any_of(device->clockSources.begin(), device->clockSources.end(),
                        [source](const SClockSource& s) { return s.id == source; }))
            device->currentClockSource = source;
        if (item.contains("inputs"))
            ApplyChannelNames(item["inputs"], Member(at, "inputs"), device->inputs);
        if (item.contains("outputs"))
            ApplyChannelNames(item["outputs"], Member(at, "outputs"), device->outputs);
    }
    // Devices named in the file come first, in file order, and the rest follow in their old order.
    // For example, model [A, B, C] with a file listing C then A gives [C, A, B].
    std::stable_sort(data.devices.begin(), data.devices.end(), [&](const SDevice& a, const SDevice& b) {
        const auto pa = position.find(a.id);
        const auto pb = position.find(b.id);
        if (pa == position.end() || pb == position.end())
            return pa != position.end() && pb == position.end();
        return pa->second < pb->second;
    });
}

} // namespace sim
