// SPDX-License-Identifier: GPL-2.0-or-later
// Any bytes as a device's name, serial, node-naming id and path, for a lone
// device and for twins: both rules formats read back strictly, and give the
// device the same name, the name itself when it is well-formed UTF-8.
#include "SessionRulesReader.h"
#include "service/Utf8.h"
#include "usbd/SessionRules.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

namespace {

void Require(bool condition)
{
    if (!condition)
        std::abort();
}

// The name the first rule that names a device gives, empty when none does.
std::string DeviceName(const std::vector<usbd_test::SReadRule>& rules)
{
    for (const usbd_test::SReadRule& rule : rules) {
        if (const auto found = rule.properties.find("device.description"); found != rule.properties.end())
            return found->second;
    }
    return {};
}

// The next field: as many bytes as the first byte says, at most what is left.
std::string Take(std::string_view& input)
{
    if (input.empty())
        return {};
    const std::size_t length = std::min<std::size_t>(static_cast<unsigned char>(input[0]), input.size() - 1);
    const std::string field(input.substr(1, length));
    input.remove_prefix(1 + length);
    return field;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    std::string_view input(reinterpret_cast<const char*>(data), size);
    const bool twins = !input.empty() && (input[0] & 1) != 0;
    if (!input.empty())
        input.remove_prefix(1);
    usbd::SSessionDevice device;
    device.name = Take(input);
    device.udevSerial = Take(input);
    device.usbSerial = Take(input);
    device.busId = Take(input);
    device.busPath = std::string(input);
    std::vector<usbd::SSessionDevice> devices {device};
    if (twins) {
        devices.push_back(device);
        devices.back().busPath += "1";
    }

    const auto lua = usbd_test::ReadLuaRules(usbd::SessionRulesLua(devices));
    const auto json = usbd_test::ReadSpaJsonRules(usbd::SessionRulesSpaJson(devices));
    Require(lua.has_value() && json.has_value());
    const std::string luaName = DeviceName(*lua);
    const std::string jsonName = DeviceName(*json);
    if (!jsonName.empty())
        Require(luaName == jsonName);
    if (svc::IsValidUtf8(device.name) && !luaName.empty())
        Require(luaName == device.name);
    return 0;
}
