-- SPDX-License-Identifier: GPL-2.0-or-later
-- Loaded by WirePlumber after the service's rules file: what the rules left in
-- alsa_monitor.rules must be exactly what SessionRulesWriter gave, written
-- here in Lua's own escapes. A failed assertion stops WirePlumber's start.
local function find(key, value)
  for _, rule in ipairs(alsa_monitor.rules) do
    if rule.apply_properties and rule.apply_properties[key] == value then
      return rule
    end
  end
  error("no rule gives " .. key .. " = " .. string.format("%q", value))
end

local name = "Studio \"A\" ]]--\n\\ \u{202E}x: \1 \0 \u{FFFD}"
local device = find("device.description", name)
assert(device.apply_properties["device.nick"] == name)
local serial = device.matches[1]
assert(#device.matches == 1 and #serial == 3)
assert(serial[1][1] == "device.serial" and serial[1][2] == "equals" and serial[1][3] == "Example_Audio_4x4_SN0042")
assert(serial[2][3] == "0x1234" and serial[3][3] == "0x5678")

local node = find("node.description", (name:gsub(":", " ")))
assert(node.apply_properties["priority.session"] == 3640 and node.apply_properties["priority.driver"] == 3640)
assert(node.matches[1][1][3] == "alsa_input.usb-Example_Audio_4x4_SN0042-00.*")
assert(node.matches[2][1][3] == "alsa_output.usb-Example_Audio_4x4_SN0042-00.*")

for path, twin in pairs({ ["3"] = "Twin A", ["4"] = "Twin B" }) do
  assert(find("device.description", twin).matches[1][1][3] == "pci-0000:00:14.0-usb-0:" .. path .. ":1.0")
  assert(find("node.description", twin).matches[1][1][3] == "* at usb-0000:00:14.0-" .. path .. ", *")
end
