// SPDX-License-Identifier: GPL-2.0-or-later
// Fuzzes the decoding of the profiler's events: any bytes, as PipeWire hands
// them over (8-byte aligned), must decode without reading outside them.
#include "usbd/ProfileDecoder.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // Exactly `size` bytes, so that the sanitizer sees any read past them;
    // the allocator aligns them as PipeWire would.
    const std::unique_ptr<std::uint8_t[]> copy(new std::uint8_t[size]);
    if (size > 0)
        std::memcpy(copy.get(), data, size);
    const std::vector<usbd::SProfileCycle> cycles = usbd::DecodeProfile(copy.get(), size);
    // Each cycle is an object of at least a header and a body header.
    if (cycles.size() > size / 16)
        __builtin_trap();
    return 0;
}
