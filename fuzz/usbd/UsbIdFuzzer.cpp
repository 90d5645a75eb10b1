// SPDX-License-Identifier: GPL-2.0-or-later
// Any text as udev's and the kernel's USB ids, and as a serial and a path:
// ids read back as written, keys stay printable, identifiers stay marked.
#include "usbd/Identity.h"

#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

namespace {

void Require(bool condition)
{
    if (!condition)
        std::abort();
}

std::string Lower(std::string_view text)
{
    std::string lower(text);
    for (char& c : lower)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return lower;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);

    if (const std::optional<std::uint16_t> id = usbd::ParseUdevUsbId(text)) {
        char written[8];
        std::snprintf(written, sizeof written, "%04x", static_cast<unsigned>(*id));
        Require(Lower(text) == written);
    }
    if (const std::optional<usbd::SUsbIds> ids = usbd::ParseProcUsbId(text)) {
        char written[16];
        std::snprintf(written, sizeof written, "%04x:%04x", static_cast<unsigned>(ids->vendorId),
                      static_cast<unsigned>(ids->productId));
        Require(Lower(text) == written || Lower(text) == std::string(written) + "\n");
    }

    // The first half as the serial, the rest as the path.
    const usbd::SUsbIdentity identity {{0x1234, 0x5678}, std::string(text.substr(0, size / 2)),
                                       std::string(text.substr(size / 2))};
    for (const bool shared : {false, true}) {
        const std::string key = usbd::IdentityKey(identity, shared);
        for (const char c : key)
            Require(c > 0x20 && c < 0x7F);
        Require(usbd::StableDeviceId(identity, shared) >= usbd::kDeviceIdMark);
    }
    return 0;
}
