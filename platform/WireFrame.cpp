// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/WireFrame.h"

namespace plat {

namespace {

void PutU32(std::uint8_t* at, std::uint32_t value)
{
    // Least significant byte first: 0x01020304 is stored as 04 03 02 01.
    for (int i = 0; i < 4; ++i)
        at[i] = static_cast<std::uint8_t>(value >> (8 * i));
}

std::uint32_t GetU32(const std::uint8_t* at)
{
    std::uint32_t value = 0;
    // Reassembles what PutU32 wrote, the same way on any host byte order.
    for (int i = 0; i < 4; ++i)
        value |= static_cast<std::uint32_t>(at[i]) << (8 * i);
    return value;
}

} // namespace

RequestHeaderBytes EncodeRequestHeader(const SRequestHeader& header)
{
    RequestHeaderBytes bytes{};
    PutU32(bytes.data(), header.code);
    PutU32(bytes.data() + 4, header.inSize);
    PutU32(bytes.data() + 8, header.outSize);
    return bytes;
}

AnswerHeaderBytes EncodeAnswerHeader(const SAnswerHeader& header)
{
    AnswerHeaderBytes bytes{};
    PutU32(bytes.data(), header.status);
    PutU32(bytes.data() + 4, header.bytesReturned);
    return bytes;
}

std::optional<SRequestHeader> DecodeRequestHeader(const std::uint8_t* bytes)
{
    // The caller must have kRequestHeader readable bytes at `bytes`; nothing here checks a length.
    const SRequestHeader header{GetU32(bytes), GetU32(bytes + 4), GetU32(bytes + 8)};
    // Each size is limited on its own, whatever the code: inSize 4097 is refused, 4096 passes.
    if (header.inSize > kMaxRequestBuffer || header.outSize > kMaxRequestBuffer)
        return std::nullopt;
    return header;
}

std::optional<SAnswerHeader> DecodeAnswerHeader(const std::uint8_t* bytes, std::uint32_t outSize)
{
    const SAnswerHeader header{GetU32(bytes), GetU32(bytes + 4)};
    // An answer may return fewer bytes than the request's outSize, never more: outSize 16 with
    // bytesReturned 20 is refused.
    if (header.bytesReturned > outSize)
        return std::nullopt;
    return header;
}

} // namespace plat
