// SPDX-License-Identifier: GPL-2.0-or-later
// The framing on the control device's socket, for every side of it: a request
// is three little-endian u32 words (code, inSize, outSize) and inSize bytes;
// its answer is two (status, bytesReturned) and that many bytes.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>

namespace plat {

// Neither buffer of one request may exceed this; the service drops a
// connection that announces more.
constexpr std::uint32_t kMaxRequestBuffer = 4096;
constexpr std::size_t kRequestHeader = 12;
constexpr std::size_t kAnswerHeader = 8;

struct SRequestHeader {
    std::uint32_t code = 0;
    std::uint32_t inSize = 0;
    std::uint32_t outSize = 0;
};

struct SAnswerHeader {
    std::uint32_t status = 0;
    std::uint32_t bytesReturned = 0;
};

using RequestHeaderBytes = std::array<std::uint8_t, kRequestHeader>;
using AnswerHeaderBytes = std::array<std::uint8_t, kAnswerHeader>;

// Any values are encoded, so that a test can also frame what a well-behaved
// side never sends.
RequestHeaderBytes EncodeRequestHeader(const SRequestHeader& header);
AnswerHeaderBytes EncodeAnswerHeader(const SAnswerHeader& header);

// The request header in the kRequestHeader bytes at `bytes`; nothing when
// either buffer is larger than kMaxRequestBuffer.
std::optional<SRequestHeader> DecodeRequestHeader(const std::uint8_t* bytes);
// The answer header in the kAnswerHeader bytes at `bytes`; nothing when it
// announces more than `outSize` bytes.
std::optional<SAnswerHeader> DecodeAnswerHeader(const std::uint8_t* bytes, std::uint32_t outSize);

} // namespace plat
