// SPDX-License-Identifier: GPL-2.0-or-later
// Which of a USB audio device's clocks are external, from the raw bytes of
// its usb_device `descriptors` attribute (the device descriptor followed by
// the configurations' descriptors, as the device sent them).
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace usbd {

enum class EClockKind : std::uint8_t { Unknown, Internal, External };

// The kind of each input of the device's first clock selector, in the order
// of the selector's items; for a device without a selector but with exactly
// one clock source, that source's kind alone. Empty when the descriptors
// declare no such clock. Reads nothing outside `data`; a descriptor whose
// length does not fit ends the walk, and what was found before it counts.
std::vector<EClockKind> ClockKinds(const std::uint8_t* data, std::size_t size);

} // namespace usbd
