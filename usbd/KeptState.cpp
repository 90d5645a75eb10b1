// SPDX-License-Identifier: GPL-2.0-or-later
#include "usbd/KeptState.h"

#include "driver/control_interface.h"
#include "service/Utf8.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <stdexcept>

namespace usbd {

namespace {

using nlohmann::json;

// Reads and writes the kept state as indented JSON with nlohmann::json, and keeps the remembered
// devices' rankings and recency. FromText refuses rather than repairs: Number, Name and Names
// throw std::runtime_error for a present value of the wrong type or range, while an absent key
// keeps the default. See adds a device with the next ranking, stamps it from the shared clock, and
// drops the least recently seen ones beyond kMaxDevices. ToText and FromText use the same key
// names, so text written by one reads back with the other. A device key longer than kMaxKeyBytes
// is refused in the same way as a missing one.
constexpr std::size_t kMaxKeyBytes = 1024;

// An absent key gives fallback. A present one must be an unsigned integer from low to high
// inclusive: streamingMode 0 throws because its range starts at 1, and asioNameMode 2 throws
// because its range ends at 1.
std::uint32_t Number(const json& object, const char* key, std::uint32_t low, std::uint32_t high, std::uint32_t fallback)
{
    if (!object.contains(key))
        return fallback;
    const json& value = object[key];
    // The range is checked on the 64-bit value before narrowing. Every high used here fits in 32
    // bits, so the get below keeps the value.
    if (!value.is_number_unsigned() || value.get<std::uint64_t>() < low || value.get<std::uint64_t>() > high)
        throw std::runtime_error(std::string("\"") + key + "\" is not a number from " + std::to_string(low) + " to "
                                 + std::to_string(high));
    return value.get<std::uint32_t>();
}

std::string Name(const json& value)
{
    if (!value.is_string())
        throw std::runtime_error("a name is not a string");
    const std::string name = value.get<std::string>();
    // A name must be valid UTF-8 and shorter than zav::kNameFieldSize bytes. One that reaches the
    // field size is refused, not shortened.
    if (name.size() >= zav::kNameFieldSize || !svc::IsValidUtf8(name))
        throw std::runtime_error("a name is longer than a record holds or not UTF-8");
    return name;
}

std::vector<std::string> Names(const json& device, const char* key)
{
    std::vector<std::string> names;
    if (!device.contains(key))
        return names;
    const json& list = device[key];
    // A list longer than zav::kMaxChannels is refused whole. Each entry must pass Name, so one bad
    // name fails the whole state.
    if (!list.is_array() || list.size() > zav::kMaxChannels)
        throw std::runtime_error(std::string("\"") + key + "\" is not a list of at most 256 names");
    for (const json& name : list)
        names.push_back(Name(name));
    return names;
}

} // namespace

SKeptDevice& SKeptState::See(const std::string& key, const std::string& defaultName)
{
    auto found = devices.find(key);
    if (found == devices.end()) {
        // A new device ranks after every kept one, at one more than the highest ranking, or 0 for
        // the first. Rankings 0 and 4 give 5.
        std::uint32_t next = 0;
        for (const auto& [other, device] : devices)
            next = std::max(next, device.ranking + 1);
        found = devices.emplace(key, SKeptDevice {defaultName, next, {}, {}, 0}).first;
    }
    // The shared clock goes up by one on every sighting, so lastSeen orders devices by when they
    // were last seen.
    found->second.lastSeen = ++clock;
    // The entry with the smallest lastSeen is erased until the map is back at kMaxDevices. Ties go
    // to the first in key order, since min_element keeps the earliest.
    while (devices.size() > kMaxDevices) {
        const auto oldest = std::min_element(devices.begin(), devices.end(), [](const auto& a, const auto& b) {
            return a.second.lastSeen < b.second.lastSeen;
        });
        devices.erase(oldest);
    }
    return found->second;
}

std::string SKeptState::ToText() const
{
    json state = {{"asioNameMode", asioNameMode},     {"samplingRateMode", samplingRateMode},
                  {"samplingRate", samplingRate},     {"asioBufferSize", asioBufferSize},
                  {"streamingMode", streamingMode},   {"clock", clock},
                  {"devices", json::array()}};
    for (const auto& [key, device] : devices) {
        state["devices"].push_back({{"key", key},
                                    {"name", device.name},
                                    {"ranking", device.ranking},
                                    {"inputs", device.inputs},
                                    {"outputs", device.outputs},
                                    {"lastSeen", device.lastSeen}});
    }
    // Indented by two spaces, with a final newline so that the file ends with a complete line.
    return state.dump(2) + "\n";
}

SKeptState SKeptState::FromText(const std::string& text)
{
    // With exceptions turned off, bad JSON parses to a discarded value instead of throwing, and
    // the object check below rejects it together with any non-object document.
    const json state = json::parse(text, nullptr, false);
    if (!state.is_object())
        throw std::runtime_error("not a JSON object");
    SKeptState kept;
    kept.asioNameMode = Number(state, "asioNameMode", 0, 1, kept.asioNameMode);
    kept.samplingRateMode = Number(state, "samplingRateMode", 0, 1, kept.samplingRateMode);
    // samplingRate and asioBufferSize fall back to 0, which means none chosen and not forced.
    kept.samplingRate = Number(state, "samplingRate", 0, 10000000, 0);
    kept.asioBufferSize = Number(state, "asioBufferSize", 0, 65536, 0);
    kept.streamingMode = Number(state, "streamingMode", 1, 16, kept.streamingMode);
    // clock and lastSeen are taken only when they are unsigned numbers. A value of any other type
    // is ignored and keeps 0 rather than failing the load.
    if (state.contains("clock") && state["clock"].is_number_unsigned())
        kept.clock = state["clock"].get<std::uint64_t>();
    if (!state.contains("devices"))
        return kept;
    const json& list = state["devices"];
    // More entries than kMaxDevices refuse the whole text, so See never has to evict on load.
    if (!list.is_array() || list.size() > kMaxDevices)
        throw std::runtime_error("\"devices\" is not a list of at most 256 devices");
    for (const json& device : list) {
        if (!device.is_object() || !device.contains("key") || !device["key"].is_string()
            || device["key"].get<std::string>().size() > kMaxKeyBytes)
            throw std::runtime_error("a device has no key");
        SKeptDevice entry;
        // A device with no name gets an empty one. A name that is present still has to pass Name.
        entry.name = device.contains("name") ? Name(device["name"]) : std::string();
        entry.ranking = Number(device, "ranking", 0, 0xFFFFFFFFu, 0);
        entry.inputs = Names(device, "inputs");
        entry.outputs = Names(device, "outputs");
        if (device.contains("lastSeen") && device["lastSeen"].is_number_unsigned())
            entry.lastSeen = device["lastSeen"].get<std::uint64_t>();
        // A key that appears twice keeps its last entry.
        kept.devices[device["key"].get<std::string>()] = std::move(entry);
    }
    return kept;
}

} // namespace usbd
