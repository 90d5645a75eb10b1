// SPDX-License-Identifier: GPL-2.0-or-later
// The Linux driver service's state file as anyone could have edited it: a
// text is refused with a reason or read into a state that writes back to a
// text reading the same.
#include "usbd/KeptState.h"

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    try {
        const usbd::SKeptState kept = usbd::SKeptState::FromText(text);
        if (usbd::SKeptState::FromText(kept.ToText()).ToText() != kept.ToText())
            __builtin_trap();
    } catch (const std::runtime_error&) {
    }
    return 0;
}
