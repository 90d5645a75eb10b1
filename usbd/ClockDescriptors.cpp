// SPDX-License-Identifier: GPL-2.0-or-later
#include "usbd/ClockDescriptors.h"

namespace usbd {

namespace {

// Walks the raw descriptor bytes once and collects the clock sources, multipliers and selectors
// found inside audio control interfaces of class 2. ReadClocks does the walk. KindOf follows one
// clock back through multipliers to a source. ClockKinds answers for the first selector's inputs
// in order or, without a selector, for a lone source.
constexpr std::uint8_t kInterface = 0x04;
constexpr std::uint8_t kClassInterface = 0x24;
constexpr std::uint8_t kAudioClass = 0x01;
constexpr std::uint8_t kAudioControl = 0x01;
constexpr std::uint8_t kAudioClass2 = 0x20;
constexpr std::uint8_t kClockSource = 0x0A;
constexpr std::uint8_t kClockSelector = 0x0B;
constexpr std::uint8_t kClockMultiplier = 0x0C;
// A multiplier feeds from one clock; chains longer than this are not followed
// (they may be circles in a broken descriptor).
constexpr int kMaxChain = 8;

// One clock entity. kind is set only for sources, and input only for multipliers, where it holds
// the id of the clock they feed from.
struct SClock {
    std::uint8_t id = 0;
    std::uint8_t subtype = 0;
    EClockKind kind = EClockKind::Unknown; // sources
    std::uint8_t input = 0;                // multipliers
};

// Every clock entity found, selectors included, so that KindOf can recognise a selector and stop
// at it.
struct SClocks {
    std::vector<SClock> clocks;
    std::vector<std::uint8_t> selectorInputs; // the first selector's, if any
    bool hasSelector = false;
};

// Reads the clock entities of every audio control interface of class 2.
SClocks ReadClocks(const std::uint8_t* data, std::size_t size)
{
    SClocks found;
    bool inAudioControl = false;
    std::size_t offset = 0;
    // The loop needs at least the length and type bytes. A length under 2 would leave offset
    // unchanged and spin forever, so it ends the walk just as an overrun does.
    while (size - offset >= 2) {
        const std::uint8_t* d = data + offset;
        const std::size_t length = d[0];
        if (length < 2 || length > size - offset)
            break;
        offset += length;
        if (d[1] == kInterface) {
            // Every interface descriptor sets the flag again, so class descriptors that follow a
            // non-audio or class-1 interface are skipped.
            inAudioControl = length >= 9 && d[5] == kAudioClass && d[6] == kAudioControl && d[7] == kAudioClass2;
            continue;
        }
        if (!inAudioControl || d[1] != kClassInterface || length < 4)
            continue;
        const std::uint8_t subtype = d[2];
        if (subtype == kClockSource && length >= 8) {
            // bmAttributes bits 1..0: 00 external, otherwise an internal clock.
            const EClockKind kind = (d[4] & 0x03) == 0 ? EClockKind::External : EClockKind::Internal;
            found.clocks.push_back({d[3], subtype, kind, 0});
        } else if (subtype == kClockMultiplier && length >= 7) {
            found.clocks.push_back({d[3], subtype, EClockKind::Unknown, d[4]});
        } else if (subtype == kClockSelector && length >= 7) {
            // A selector has a pin count followed by that many input ids. Three pins need a length
            // of at least 10 (7 + 3); a shorter selector is skipped whole.
            const std::size_t pins = d[4];
            if (length < 7 + pins)
                continue;
            found.clocks.push_back({d[3], subtype, EClockKind::Unknown, 0});
            // Only the first selector's inputs are kept. Later selectors are still recorded as
            // clocks so that a chain reaching one ends there.
            if (!found.hasSelector) {
                found.hasSelector = true;
                found.selectorInputs.assign(d + 5, d + 5 + pins);
            }
        }
    }
    return found;
}

// The kind of the clock `id` feeds from, through multipliers.
EClockKind KindOf(const SClocks& found, std::uint8_t id)
{
    // At most kMaxChain lookups are made. A chain of multipliers that is longer, or that loops
    // back on itself, ends as Unknown.
    for (int step = 0; step < kMaxChain; ++step) {
        const SClock* clock = nullptr;
        for (const SClock& candidate : found.clocks) {
            if (candidate.id == id) {
                clock = &candidate;
                break;
            }
        }
        // An id no descriptor declares, or a chain that reaches a selector, cannot be traced to a
        // source.
        if (!clock || clock->subtype == kClockSelector)
            return EClockKind::Unknown;
        if (clock->subtype == kClockSource)
            return clock->kind;
        // This is a multiplier, so the walk steps to the clock it feeds from.
        id = clock->input;
    }
    return EClockKind::Unknown;
}

} // namespace

std::vector<EClockKind> ClockKinds(const std::uint8_t* data, std::size_t size)
{
    // Null data gives an empty SClocks, so the result is empty whatever size says.
    const SClocks found = data ? ReadClocks(data, size) : SClocks();
    std::vector<EClockKind> kinds;
    // Each selector input gets an entry, Unknown where it cannot be traced, so the list matches
    // the selector's items one for one.
    if (found.hasSelector) {
        for (const std::uint8_t input : found.selectorInputs)
            kinds.push_back(KindOf(found, input));
        return kinds;
    }
    const SClock* only = nullptr;
    for (const SClock& clock : found.clocks) {
        if (clock.subtype != kClockSource)
            continue;
        // Without a selector, two sources leave no single answer, so nothing is returned.
        if (only)
            return {};
        only = &clock;
    }
    if (only)
        kinds.push_back(only->kind);
    return kinds;
}

} // namespace usbd
