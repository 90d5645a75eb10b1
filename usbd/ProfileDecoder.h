// SPDX-License-Identifier: GPL-2.0-or-later
// Decoding of the PipeWire profiler's `profile` event into plain values.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace usbd {

// One graph cycle of one driver as the profiler reports it.
struct SProfileCycle {
    std::optional<std::uint32_t> driverId;  // from the driver block; unknown without one
    std::optional<std::int32_t> xrunCount;  // the driver's running xrun counter
    std::optional<std::uint32_t> rate;      // the clock's rate in Hz
    std::optional<std::uint64_t> duration;  // the clock's cycle length in samples (the quantum)
    std::uint32_t unfinishedBlocks = 0;     // driver and follower blocks that did not finish the cycle
};

// Decodes one profile event: a Struct of Profiler objects, each one cycle.
// `data` and `size` bound every read, so any bytes are safe; objects or
// fields that do not parse are left out. `data` must be 8-byte aligned, as
// PipeWire's pods are.
std::vector<SProfileCycle> DecodeProfile(const void* data, std::size_t size);

} // namespace usbd
