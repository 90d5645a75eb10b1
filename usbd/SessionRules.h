// SPDX-License-Identifier: GPL-2.0-or-later
// The session manager's rules that give the served devices the user's names
// and ranking: WirePlumber applies them when it creates a card's device and
// nodes, so they take effect from its next start. Every string is escaped for
// the rules' language: names and USB text never become code.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace usbd {

// What identifies a card to the session manager, as udev reports it, with
// what the user chose for it.
struct SSessionDevice {
    std::string busPath;   // ID_PATH, PipeWire's device.bus-path
    std::string busId;     // ID_ID, from which the session manager names the card's nodes
    std::string udevSerial; // ID_SERIAL (vendor_model_serial), PipeWire's device.serial
    std::string usbSerial; // the USB serial number; empty when the device has none
    std::uint16_t vendorId = 0;
    std::uint16_t productId = 0;
    std::string name;      // the user's device name; empty leaves the session manager's
    std::uint32_t ranking = 0; // 0 first
};

// Node priorities the rules give: the first-ranked device gets the highest,
// every one far above the session manager's own (at most about 2000).
constexpr std::int32_t kTopSessionPriority = 3640;
constexpr std::int32_t kSessionPriorityStep = 10;

// The rules as a WirePlumber 0.4 Lua file for main.lua.d, and as a 0.5
// configuration fragment (SPA-JSON) for wireplumber.conf.d. Devices past the
// control interface's limit, in ranking order, are left out. Names that are
// not well-formed UTF-8 are written with U+FFFD for each bad sequence.
std::string SessionRulesLua(const std::vector<SSessionDevice>& devices);
std::string SessionRulesSpaJson(const std::vector<SSessionDevice>& devices);

} // namespace usbd
