// SPDX-License-Identifier: GPL-2.0-or-later
#include "sim/Scenario.h"

#include "driver/control_interface.h"
#include "service/InterfaceNodes.h"
#include "sim/JsonFields.h"

#include <algorithm>
#include <cstdio>
#include <initializer_list>
#include <set>
#include <utility>

namespace sim {

namespace {

using nlohmann::json;
using namespace fields;

// The serial number field holds 376 bytes with its terminator.
constexpr std::size_t kMaxSerial = sizeof(_ZAV_USB_DEVICE_PROPERTIES::SerialNumber) - 1;
// One byte of each driver name field is kept for the terminator. TextOf checks names against this
// length at parse time, so they are not cut later by CopyText.
constexpr std::size_t kMaxName = zav::kNameFieldSize - 1;
// These vendor and product ids apply to scenario devices that do not give their own.
constexpr std::uint32_t kDefaultVendorId = 0x4D58;
constexpr std::uint32_t kDefaultProductId = 0x0022;

// This order must match the plug index into SDevice::plugs and the dispatcher's plug array.
const char* const kPlugNames[kPlugCount] = {"audioOut", "audioIn", "synchOut", "synchIn"};

// An absent key leaves the defaults unchanged. A present key must be an array of exactly
// parts.size() integers, each from 0 to its bound. Example: "driverVersion": [2, 1, 900] sets
// major 2, minor 1, build 900, while [2, 1] fails with "expected an array of 3 integers".
void ParseVersion(const json& object, const char* key, std::initializer_list<std::pair<std::uint32_t*, std::uint32_t>> parts)
{
    const auto found = object.find(key);
    if (found == object.end())
        return;
    const std::string field = key;
    if (!found->is_array() || found->size() != parts.size())
        Fail(field, "expected an array of " + std::to_string(parts.size()) + " integers");
    std::size_t i = 0;
    for (const auto& [target, high] : parts) {
        *target = ToU32((*found)[i], Element(field, i), 0, high);
        ++i;
    }
}

std::vector<SChannel> ParseChannels(const json& value, const std::string& field, std::set<std::uint32_t>& ids)
{
    std::vector<SChannel> channels;
    for (std::size_t i = 0; i < CheckArray(value, field, zav::kMaxChannels).size(); ++i) {
        const json& item = value[i];
        const std::string at = Element(field, i);
        CheckObject(item, at, {"id", "hardwareName", "name"});
        SChannel channel;
        channel.id = ToU32(Required(item, at, "id"), Member(at, "id"), 0, kU32Max);
        if (!ids.insert(channel.id).second)
            Fail(Member(at, "id"), "the same channel identifier is used twice");
        Optional(item, at, "hardwareName", channel.hardwareName, TextOf(kMaxName));
        channel.name = channel.hardwareName;
        Optional(item, at, "name", channel.name, TextOf(kMaxName));
        channels.push_back(std::move(channel));
    }
    return channels;
}

std::vector<SClockSource> DefaultClockSources()
{
    return {{0, 1, "Internal"}, {1, 2, "S/PDIF"}};
}

// Defaults are set first, and each field given in the JSON then overrides its default. The ranking
// defaults to the device's index in the array. The default serial is a fixed prefix followed by
// the id as eight uppercase hex digits, so id 0x1A ends in "0000001A".
SDevice ParseDevice(const json& item, const std::string& at, std::size_t index,
                    std::set<std::uint32_t>& channelIds)
{
    CheckObject(item, at, {"id", "name", "serial", "vendorId", "productId", "connected", "ranking",
                           "samplingRates", "clockSources", "currentClockSource", "inputs", "outputs",
                           "plugs"});
    SDevice device;
    device.id = ToU32(Required(item, at, "id"), Member(at, "id"), 0, kU32Max);
    device.name = "Merlox Studio 2x2";
    char serial[32];
    std::snprintf(serial, sizeof serial, "MX-%08X", static_cast<unsigned>(device.id));
    device.serial = serial;
    device.vendorId = kDefaultVendorId;
    device.productId = kDefaultProductId;
    device.ranking = static_cast<std::uint32_t>(index);
    device.samplingRates = {44100, 48000, 88200, 96000};
    device.clockSources = DefaultClockSources();
    Optional(item, at, "name", device.name, TextOf(kMaxName));
    Optional(item, at, "serial", device.serial, TextOf(kMaxSerial));
    Optional(item, at, "vendorId", device.vendorId, U32In(0, 0xFFFF));
    Optional(item, at, "productId", device.productId, U32In(0, 0xFFFF));
    Optional(item, at, "connected", device.connected, ToBool);
    Optional(item, at, "ranking", device.ranking, U32In(0, kU32Max));

    // A given list replaces the default rates entirely; an empty array leaves the device with no
    // rates. Each rate must be at least 1.
    if (item.contains("samplingRates")) {
        const std::string field = Member(at, "samplingRates");
        const json& rates = CheckArray(item["samplingRates"], field, zav::kMaxSamplingRates);
        device.samplingRates.clear();
        for (std::size_t i = 0; i < rates.size(); ++i)
            device.samplingRates.push_back(ToU32(rates[i], Element(field, i), 1, kU32Max));
    }
    // A given list also replaces the default sources. Here source ids need only be unique within
    // this device, because the id set is new for each device.
    if (item.contains("clockSources")) {
        const std::string field = Member(at, "clockSources");
        const json& sources = CheckArray(item["clockSources"], field, zav::kMaxClockSources);
        device.clockSources.clear();
        std::set<std::uint32_t> ids;
        for (std::size_t i = 0; i < sources.size(); ++i) {
            const std::string sourceAt = Element(field, i);
            CheckObject(sources[i], sourceAt, {"type", "id", "name"});
            SClockSource source;
            source.id = ToU32(Required(sources[i], sourceAt, "id"), Member(sourceAt, "id"), 0, kU32Max);
            if (!ids.insert(source.id).second)
                Fail(Member(sourceAt, "id"), "the same clock source identifier is used twice");
            Optional(sources[i], sourceAt, "type", source.type, U32In(0, kU32Max));
            Optional(sources[i], sourceAt, "name", source.name, TextOf(kMaxName));
            device.clockSources.push_back(std::move(source));
        }
    }
    // This is computed after clockSources so that it refers to the list actually in use. The
    // default is the first source's id, or 0 when there are none. An explicit value must name a
    // listed source, so with an empty list any given value fails.
    device.currentClockSource = device.clockSources.empty() ? 0 : device.clockSources.front().id;
    if (item.contains("currentClockSource")) {
        const std::string field = Member(at, "currentClockSource");
        device.currentClockSource = ToU32(item["currentClockSource"], field, 0, kU32Max);
        const bool listed = std::any_of(device.clockSources.begin(), device.clockSources.end(),
                                        [&](const SClockSource& s) { return s.id == device.currentClockSource; });
        if (!listed)
            Fail(field, "not the id of one of the device's clockSources");
    }
    // Channel lists are replaced only when their key is present; otherwise they stay as SDevice
    // gives them.
    if (item.contains("inputs"))
        device.inputs = ParseChannels(item["inputs"], Member(at, "inputs"), channelIds);
    if (item.contains("outputs"))
        device.outputs = ParseChannels(item["outputs"], Member(at, "outputs"), channelIds);
    // Each plug named here is pinned and needs a state; status and streamNumber are optional.
    // Plugs that are not named keep their defaults, and ToJson writes back only pinned plugs.
    if (item.contains("plugs")) {
        const std::string field = Member(at, "plugs");
        const json& plugs = item["plugs"];
        CheckObject(plugs, field, {kPlugNames[0], kPlugNames[1], kPlugNames[2], kPlugNames[3]});
        for (std::size_t plug = 0; plug < kPlugCount; ++plug) {
            if (!plugs.contains(kPlugNames[plug]))
                continue;
            const json& pinJson = plugs[kPlugNames[plug]];
            const std::string pinAt = Member(field, kPlugNames[plug]);
            CheckObject(pinJson, pinAt, {"state", "status", "streamNumber"});
            SPlugPin& pin = device.plugs[plug];
            pin.pinned = true;
            pin.state = ToU32(Required(pinJson, pinAt, "state"), Member(pinAt, "state"), 0, kU32Max);
            Optional(pinJson, pinAt, "status", pin.status, U32In(0, kU32Max));
            Optional(pinJson, pinAt, "streamNumber", pin.streamNumber, U32In(0, kU32Max));
        }
    }
    return device;
}

json ChannelsJson(const std::vector<SChannel>& channels)
{
    json list = json::array();
    for (const SChannel& channel : channels)
        list.push_back({{"id", channel.id}, {"hardwareName", channel.hardwareName}, {"name", channel.name}});
    return list;
}

// Channel ids combine the device id shifted left by 8 with the channel number; outputs also set
// the 0x80 bit. For device 0x2000, channel 3 is input 0x200003 and output 0x200083. These ids stay
// distinct while channelCount is below 0x80. The source list must not be empty, because front() is
// read.
SDevice DemoDevice(std::uint32_t id, const char* name, const char* serial, std::uint32_t productId,
                   std::uint32_t channelCount, std::vector<std::uint32_t> rates,
                   std::vector<SClockSource> sources)
{
    SDevice device;
    device.id = id;
    device.name = name;
    device.serial = serial;
    device.vendorId = kDefaultVendorId;
    device.productId = productId;
    device.samplingRates = std::move(rates);
    device.clockSources = std::move(sources);
    device.currentClockSource = device.clockSources.front().id;
    for (std::uint32_t i = 1; i <= channelCount; ++i) {
        const std::string number = std::to_string(i);
        device.inputs.push_back({(id << 8) | i, "Analog In " + number, "In " + number});
        device.outputs.push_back({(id << 8) | 0x80 | i, "Analog Out " + number, "Out " + number});
    }
    return device;
}

} // namespace

// Errors inside a device are reported before the checks that compare devices, because those run
// after ParseDevice returns. Besides unique device ids, the checks demand a unique interface node
// name for each vendor, product and serial, and limits on the channel totals across all devices.
SModelData CScenario::Parse(const json& scenario)
{
    CheckObject(scenario, "", {"interfaceVersion", "driverVersion", "asioNameMode", "samplingRateMode",
                               "currentSamplingRate", "streamingMode", "asioBufferSize", "clockMaster",
                               "streaming", "dropOuts", "devices"});
    SModelData data;
    SSettings& s = data.settings;
    ParseVersion(scenario, "interfaceVersion", {{&s.interfaceMajor, 255}, {&s.interfaceMinor, 255}});
    ParseVersion(scenario, "driverVersion", {{&s.driverMajor, 255}, {&s.driverMinor, 255}, {&s.driverBuild, kU32Max}});
    Optional(scenario, "", "asioNameMode", s.asioNameMode, U32In(0, kU32Max));
    Optional(scenario, "", "samplingRateMode", s.samplingRateMode, U32In(0, kU32Max));
    Optional(scenario, "", "currentSamplingRate", s.currentSamplingRate, U32In(0, kU32Max));
    Optional(scenario, "", "streamingMode", s.streamingMode, U32In(0, kU32Max));
    Optional(scenario, "", "asioBufferSize", s.asioBufferSize, U32In(0, kU32Max));
    Optional(scenario, "", "clockMaster", s.clockMaster, U32In(0, kU32Max));
    Optional(scenario, "", "streaming", s.streaming, ToBool);
    Optional(scenario, "", "dropOuts", s.dropOuts, U32In(0, kU32Max));

    if (scenario.contains("devices")) {
        const json& devices = CheckArray(scenario["devices"], "devices", zav::kMaxDevices);
        std::set<std::uint32_t> deviceIds;
        std::set<std::uint32_t> channelIds;
        std::set<std::string> nodeNames;
        std::size_t inputs = 0;
        std::size_t outputs = 0;
        for (std::size_t i = 0; i < devices.size(); ++i) {
            const std::string at = Element("devices", i);
            SDevice device = ParseDevice(devices[i], at, i, channelIds);
            if (!deviceIds.insert(device.id).second)
                Fail(Member(at, "id"), "the same device identifier is used twice");
            // Two devices that share a vendor, product and serial would get the same node name, so
            // the second one is refused.
            const std::string node = svc::CInterfaceNodes::NodeName(device.vendorId, device.productId, device.serial);
            if (!nodeNames.insert(node).second)
                Fail(Member(at, "serial"), "another device has the same vendor, product and serial number");
            inputs += device.inputs.size();
            outputs += device.outputs.size();
            // The totals are cumulative, so the error names the device that pushed the total over
            // the limit.
            if (inputs > zav::kMaxChannels)
                Fail(Member(at, "inputs"), "more than 256 input channels in all");
            if (outputs > zav::kMaxChannels)
                Fail(Member(at, "outputs"), "more than 256 output channels in all");
            data.devices.push_back(std::move(device));
        }
    }
    return data;
}

SModelData CScenario::ParseText(const std::string& text)
{
    return Parse(ParseDocument(text));
}

// Rankings follow the list order 0, 1, 2; the global settings keep the defaults of SSettings.
SModelData CScenario::Demonstration()
{
    SModelData data;
    data.devices.push_back(DemoDevice(0x1000, "Merlox Studio 2x2", "MX22-000123", 0x0022, 2,
                                      {44100, 48000, 88200, 96000, 176400, 192000},
                                      {{0, 1, "Internal"}, {1, 2, "S/PDIF"}}));
    data.devices.push_back(DemoDevice(0x2000, "Merlox Stage 8", "MX88-004711", 0x0088, 8,
                                      {44100, 48000, 88200, 96000},
                                      {{0, 1, "Internal"}, {1, 2, "S/PDIF"}, {2, 3, "Word Clock"}, {3, 4, "ADAT"}}));
    data.devices.push_back(DemoDevice(0x3000, "Merlox Mobile", "MXMB-010203", 0x0012, 2,
                                      {44100, 48000, 96000},
                                      {{0, 1, "Internal"}}));
    for (std::size_t i = 0; i < data.devices.size(); ++i)
        data.devices[i].ranking = static_cast<std::uint32_t>(i);
    return data;
}

// Every field is written, defaults included, and each key is one that Parse accepts, so the output
// can be used as the input of a scenario.
json CScenario::ToJson(const SModelData& data)
{
    const SSettings& s = data.settings;
    json out = {
        {"interfaceVersion", {s.interfaceMajor, s.interfaceMinor}},
        {"driverVersion", {s.driverMajor, s.driverMinor, s.driverBuild}},
        {"asioNameMode", s.asioNameMode},
        {"samplingRateMode", s.samplingRateMode},
        {"currentSamplingRate", s.currentSamplingRate},
        {"streamingMode", s.streamingMode},
        {"asioBufferSize", s.asioBufferSize},
        {"clockMaster", s.clockMaster},
        {"streaming", s.streaming},
        {"dropOuts", s.dropOuts},
    };
    json devices = json::array();
    for (const SDevice& device : data.devices) {
        json sources = json::array();
        for (const SClockSource& source : device.clockSources)
            sources.push_back({{"type", source.type}, {"id", source.id}, {"name", source.name}});
        json plugs = json::object();
        for (std::size_t plug = 0; plug < kPlugCount; ++plug) {
            const SPlugPin& pin = device.plugs[plug];
            if (pin.pinned)
                plugs[kPlugNames[plug]] = {{"state", pin.state}, {"status", pin.status}, {"streamNumber", pin.streamNumber}};
        }
        devices.push_back({
            {"id", device.id},
            {"name", device.name},
            {"serial", device.serial},
            {"vendorId", device.vendorId},
            {"productId", device.productId},
            {"connected", device.connected},
            {"ranking", device.ranking},
            {"samplingRates", device.samplingRates},
            {"clockSources", sources},
            {"currentClockSource", device.currentClockSource},
            {"inputs", ChannelsJson(device.inputs)},
            {"outputs", ChannelsJson(device.outputs)},
            {"plugs", plugs},
        });
    }
    out["devices"] = devices;
    return out;
}

} // namespace sim
