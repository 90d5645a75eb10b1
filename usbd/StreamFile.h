// SPDX-License-Identifier: GPL-2.0-or-later
// The kernel's USB audio stream file (/proc/asound/cardN/streamM) as plain
// data: per direction its state and the alternate settings it can run.
// The text is untrusted: what does not read as the kernel writes it, or lies
// outside the bounds below, is left out, never guessed.
#pragma once

#include "driver/control_interface.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace usbd {

// Larger texts are refused whole; the reader need read no more than one byte past it.
constexpr std::size_t kMaxStreamFileBytes = 64 * 1024;
// Further altsets, rates and channel map entries are left out.
constexpr std::size_t kMaxAltsets = 64;
constexpr std::size_t kMaxAltsetRates = 64;
constexpr std::size_t kMaxChannelMapEntries = 64;
// `Channels:` beyond it is left out (the channel list record's capacity each way).
constexpr std::uint32_t kMaxAltsetChannels = zav::kMaxChannels;
// Rates outside these bounds are left out.
constexpr std::uint32_t kMinStreamRate = 1000;
constexpr std::uint32_t kMaxStreamRate = 10000000;

enum class EStreamDirection { kPlayback, kCapture };

enum class EStreamStatus {
    kUnknown, // no `Status:` line, or one with another word
    kStop,
    kRunning,
};

// How an isochronous data endpoint keeps time (bits 2-3 of its attributes).
enum class ESyncType { kUnknown, kNone, kAsync, kAdaptive, kSync };

struct SEndpoint {
    std::uint32_t number = 0; // 0..15
    bool in = false;
};

// What `Status: Running` adds: the altset in use and the measured frequency.
struct SRunningState {
    std::uint32_t interfaceNumber = 0;
    std::uint32_t altset = 0;
    std::uint32_t momentaryFreqHz = 0; // 0 when not given
};

struct SRateRange {
    std::uint32_t low = 0;
    std::uint32_t high = 0;
};

struct SAltset {
    std::uint32_t interfaceNumber = 0;
    std::uint32_t altset = 0;
    // The sample formats as the kernel names them, separated by one space
    // ("S24_3LE"); empty when the line is missing or not made of such names.
    std::string format;
    std::uint32_t channels = 0; // 0 when missing or out of bounds
    std::optional<SEndpoint> dataEndpoint;
    ESyncType syncType = ESyncType::kUnknown;
    // The listed rates, ascending without repeats; empty for a continuous range.
    std::vector<std::uint32_t> rates;
    // `Rates: a - b (continuous)`, when given with a <= b.
    std::optional<SRateRange> continuousRates;
    // One entry per listed position ("FL", "MONO"; any plain name of up to
    // 15 letters, digits and '_'); an empty entry where the kernel knows no
    // position ("--") or the label is not such a name. Empty when the altset
    // has no `Channel map:` line (the kernel maps at most 15 channels).
    std::vector<std::string> channelMap;
    std::optional<SEndpoint> syncEndpoint;
    bool implicitFeedback = false;
};

struct SStreamDirectionInfo {
    bool present = false; // the file has this direction's section
    EStreamStatus status = EStreamStatus::kUnknown;
    std::optional<SRunningState> running; // set with kRunning; a field is 0 when its line is missing
    std::vector<SAltset> altsets;
};

enum class EStreamFileError {
    kNone,
    kTooLarge, // more than kMaxStreamFileBytes: nothing parsed
    kNoStream, // neither a `Playback:` nor a `Capture:` section
};

struct SStreamFile {
    EStreamFileError error = EStreamFileError::kNone;
    SStreamDirectionInfo playback;
    SStreamDirectionInfo capture;

    const SStreamDirectionInfo& Direction(EStreamDirection direction) const
    {
        return direction == EStreamDirection::kPlayback ? playback : capture;
    }
};

// Reads both the current layout (`Endpoint: 0x06 (6 OUT) (ADAPTIVE)`) and the
// older one (`Endpoint: 1 OUT (ASYNC)`, `URBs = n [ ... ]`), with any
// indentation. The kernel ends every line with a newline: a last line
// without one was cut off and is ignored.
SStreamFile ParseStreamFile(std::string_view text);

// The altset with the most channels (the first of equals); nullptr when the
// direction lists no altset with a channel count.
const SAltset* WidestAltset(const SStreamDirectionInfo& direction);

// The altset the running state names, else the first listed; nullptr when
// none is listed. Its data and sync endpoints are the direction's.
const SAltset* AltsetInUse(const SStreamDirectionInfo& direction);

// Every rate some altset of the direction runs at, ascending; a continuous
// range stands for the standard rates inside it.
std::vector<std::uint32_t> SupportedRates(const SStreamDirectionInfo& direction);

} // namespace usbd
