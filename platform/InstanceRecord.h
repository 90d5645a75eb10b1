// SPDX-License-Identifier: GPL-2.0-or-later
// The fixed-size record that carries one message between instances of the
// program: 32 bytes in native byte order (both ends run on this host),
// u32 magic, u32 kind, u32 message, u32 reserved (0), u64 wParam, i64 lParam.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace plat {

constexpr std::size_t kInstanceRecordSize = 32;

enum : std::uint32_t { kInstanceMessage = 1, kInstanceActivation = 2 };

struct SInstanceRecord {
    std::uint32_t kind = kInstanceMessage;
    std::uint32_t message = 0;
    std::uint64_t wParam = 0;
    std::int64_t lParam = 0;
};

using InstanceRecordBytes = std::array<unsigned char, kInstanceRecordSize>;

InstanceRecordBytes EncodeInstanceRecord(const SInstanceRecord& record);

// False for anything but a record EncodeInstanceRecord could have made of a
// message, or of an activation (which carries no message and no parameters).
// Pure.
[[nodiscard]] bool DecodeInstanceRecord(const InstanceRecordBytes& bytes, SInstanceRecord& record);

} // namespace plat
