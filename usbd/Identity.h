// SPDX-License-Identifier: GPL-2.0-or-later
// Who a USB sound card is, across unplugging, restarts and machines: its
// vendor and product ids as udev and the kernel report them, and the device
// identifier the service gives it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace usbd {

// Longer serials and paths count with their first this many bytes.
constexpr std::size_t kMaxIdentityTextBytes = 256;
// Every device identifier has this bit set: never 0, and far from the small
// identifiers the substitute driver's demonstration devices use.
constexpr std::uint32_t kDeviceIdMark = 0x80000000;

struct SUsbIds {
    std::uint16_t vendorId = 0;
    std::uint16_t productId = 0;
};

struct SUsbIdentity {
    SUsbIds ids;
    std::string serial; // the USB serial number; empty when the device has none
    std::string path;   // where it is plugged in (udev's ID_PATH)
};

// udev's ID_VENDOR_ID / ID_MODEL_ID: exactly four hexadecimal digits.
std::optional<std::uint16_t> ParseUdevUsbId(std::string_view text);

// /proc/asound/cardN/usbid: "vvvv:pppp" in hexadecimal, one line.
std::optional<SUsbIds> ParseProcUsbId(std::string_view text);

// The text an identity is known by, "vvvv:pppp:SERIAL" or, when the serial
// is empty or `serialShared` (another connected device with the same ids has
// the same serial), "vvvv:pppp:SERIAL@PATH". Printable ASCII: bytes of the
// serial and path outside it, and '%', ':' and '@', are written %XX, so that
// identities that differ within their first kMaxIdentityTextBytes never give
// the same text.
std::string IdentityKey(const SUsbIdentity& identity, bool serialShared);

// A 32-bit hash (FNV-1a) of IdentityKey with kDeviceIdMark set: the same on
// every run and machine.
std::uint32_t StableDeviceId(const SUsbIdentity& identity, bool serialShared);

} // namespace usbd
