// SPDX-License-Identifier: GPL-2.0-or-later
// Fuzzes the walk over a USB device's raw descriptors that finds its clocks.
#include "usbd/ClockDescriptors.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const auto kinds = usbd::ClockKinds(data, size);
    // A selector has at most 255 inputs.
    if (kinds.size() > 255)
        __builtin_trap();
    return 0;
}
