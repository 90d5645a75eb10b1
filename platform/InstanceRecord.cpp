// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/InstanceRecord.h"

#include <cstring>

namespace plat {

namespace {

// Written first in every record; DecodeInstanceRecord refuses any record whose first four bytes
// differ from it.
constexpr std::uint32_t kMagic = 0x314C584D;

} // namespace

// Copies the fields to fixed offsets 0, 4, 8, 12, 16 and 24 in native byte order; the zeroed array
// and the reserved word of 0 leave no byte unset.
InstanceRecordBytes EncodeInstanceRecord(const SInstanceRecord& record)
{
    InstanceRecordBytes bytes{};
    const std::uint32_t reserved = 0;
    std::memcpy(bytes.data(), &kMagic, 4);
    std::memcpy(bytes.data() + 4, &record.kind, 4);
    std::memcpy(bytes.data() + 8, &record.message, 4);
    std::memcpy(bytes.data() + 12, &reserved, 4);
    std::memcpy(bytes.data() + 16, &record.wParam, 8);
    std::memcpy(bytes.data() + 24, &record.lParam, 8);
    return bytes;
}

bool DecodeInstanceRecord(const InstanceRecordBytes& bytes, SInstanceRecord& record)
{
    std::uint32_t magic, kind, message, reserved;
    std::uint64_t wParam;
    std::int64_t lParam;
    const unsigned char* data = bytes.data();
    std::memcpy(&magic, data, 4);
    std::memcpy(&kind, data + 4, 4);
    std::memcpy(&message, data + 8, 4);
    std::memcpy(&reserved, data + 12, 4);
    std::memcpy(&wParam, data + 16, 8);
    std::memcpy(&lParam, data + 24, 8);
    // A message may carry any message and parameters, but an activation must have all three at
    // zero, so kind 3, or an activation with message 5, is refused.
    const bool wellFormed = magic == kMagic && reserved == 0
        && (kind == kInstanceMessage
            || (kind == kInstanceActivation && message == 0 && wParam == 0 && lParam == 0));
    if (!wellFormed)
        return false;
    // `record` is written only after every check passed, so on false it keeps its old content.
    record.kind = kind;
    record.message = message;
    record.wParam = wParam;
    record.lParam = lParam;
    return true;
}

} // namespace plat
