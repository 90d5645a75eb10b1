// SPDX-License-Identifier: GPL-2.0-or-later
// The kinds of a device's clocks from its raw descriptors: the topologies a
// device can declare, and descriptors that lie about their lengths.
#include "usbd/ClockDescriptors.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace usbd {
namespace {

constexpr EClockKind kInt = EClockKind::Internal;
constexpr EClockKind kExt = EClockKind::External;
constexpr EClockKind kUnknown = EClockKind::Unknown;

// Turns a text of hex digit pairs into bytes. Spaces are dropped first, then each pair becomes one
// byte, so "08 24" gives {0x08, 0x24}.
std::vector<std::uint8_t> Bytes(const std::string& hex)
{
    std::vector<std::uint8_t> bytes;
    std::string digits;
    for (char c : hex) {
        if (c != ' ')
            digits += c;
    }
    // The bound i + 1 < size drops an odd last digit instead of reading it alone, so "123" gives
    // just {0x12}. A pair that does not start with a hex digit makes std::stoi throw.
    for (std::size_t i = 0; i + 1 < digits.size(); i += 2)
        bytes.push_back(static_cast<std::uint8_t>(std::stoi(digits.substr(i, 2), nullptr, 16)));
    return bytes;
}

// The descriptors before the clocks: a device, a configuration and the audio
// control interface of class 2 with its header.
const std::string kHead = "12 01 00 02 ef 02 01 40 34 12 78 56 00 01 01 02 03 01 "
                          "09 02 9a 00 02 01 00 80 fa "
                          "09 04 00 00 00 01 01 20 00 "
                          "09 24 01 00 02 08 ff 00 00 ";
// Every fragment ends in a space, so fragments joined with + never run the digits of two bytes
// together.
const std::string kInternal28 = "08 24 0a 28 03 07 00 00 ";
const std::string kExternal29 = "08 24 0a 29 00 07 00 00 ";
const std::string kSelector28And29 = "09 24 0b 30 02 28 29 03 00 ";

// Each case gives a whole descriptor sequence and the kinds ClockKinds must report, one for each
// input pin of the selector in pin order. That order stays {kInt, kExt} when the selector comes
// before its sources. A lone source with no selector stands as the only input. Two sources with no
// selector give nothing.
TEST(ClockDescriptors, TellsTheKindOfEachSelectorInput)
{
    struct SCase {
        const char* what;
        std::string descriptors;
        std::vector<EClockKind> expected;
    };
    const SCase cases[] = {
        {"a selector of an internal and an external clock", kHead + kInternal28 + kExternal29 + kSelector28And29,
            {kInt, kExt}},
        {"the selector before its sources", kHead + kSelector28And29 + kExternal29 + kInternal28, {kInt, kExt}},
        {"internal fixed, variable and programmable", kHead + "08 24 0a 01 01 00 00 00 08 24 0a 02 02 00 00 00 "
                "08 24 0a 03 07 00 00 00 0a 24 0b 30 03 01 02 03 00 00",
            {kInt, kInt, kInt}},
        {"one source and no selector", kHead + kExternal29, {kExt}},
        {"two sources and no selector", kHead + kInternal28 + kExternal29, {}},
        {"an input through a multiplier", kHead + kExternal29 + "07 24 0c 40 29 00 00 " + "09 24 0b 30 02 40 29 00 00",
            {kExt, kExt}},
        {"an input from another selector or nowhere",
            kHead + kInternal28 + "09 24 0b 30 02 31 77 00 00 " + "08 24 0b 31 01 28 00 00", {kUnknown, kUnknown}},
        {"multipliers in a circle", kHead + "07 24 0c 40 41 00 00 07 24 0c 41 40 00 00 08 24 0b 30 01 40 00 00",
            {kUnknown}},
        {"the first of two selectors", kHead + kInternal28 + kExternal29 + kSelector28And29 + "08 24 0b 31 01 29 00 00",
            {kInt, kExt}},
        {"clocks of a class 1 interface",
            "09 04 00 00 00 01 01 00 00 " + kInternal28 + kExternal29 + kSelector28And29, {}},
        {"clock-like descriptors of a streaming interface",
            kHead + kInternal28 + "09 04 01 00 00 01 02 20 00 " + kExternal29, {kInt}},
        {"a selector whose pins do not fit its length", kHead + kInternal28 + "08 24 0b 30 03 28 28 28", {kInt}},
        {"a clock source shorter than its fields", kHead + "07 24 0a 28 00 00 00", {}},
        {"nothing", "", {}},
    };
    // SCOPED_TRACE adds the case's description to any failure, since otherwise every case in the
    // loop reports at the same line.
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.what);
        const auto bytes = Bytes(c.descriptors);
        // ClockKinds takes a pointer and a length rather than the vector, which lets the next test
        // pass a length shorter than the data or a null pointer.
        EXPECT_EQ(ClockKinds(bytes.data(), bytes.size()), c.expected);
    }
}

// Each tail follows a complete set of sources and a selector. A length that runs past the end, or
// that is too small to hold its own length and type bytes, must end the walk there. What was found
// before it is kept, so every case still expects {kInt, kExt}.
TEST(ClockDescriptors, ALengthThatDoesNotFitEndsTheWalk)
{
    const std::string found = kHead + kInternal28 + kExternal29 + kSelector28And29;
    struct SCase {
        const char* what;
        std::string tail;
    };
    const SCase cases[] = {
        {"past the end", "20 24 0a 2a 00 00"},
        {"zero", "00 24 0a 2a 00 00 00 00 " + kSelector28And29},
        {"one", "01 24 0a 2a 00 00 00 00"},
        {"a lone byte", "08"},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.what);
        const auto bytes = Bytes(found + c.tail);
        EXPECT_EQ(ClockKinds(bytes.data(), bytes.size()), std::vector<EClockKind>({kInt, kExt}));
    }
    // Cut inside the selector: the sources before it are all there is.
    const auto bytes = Bytes(found);
    // One byte short leaves the selector smaller than its length, so it is not read. Two sources
    // and no selector then give an empty result, as in the case "two sources and no selector".
    EXPECT_TRUE(ClockKinds(bytes.data(), bytes.size() - 1).empty());
    // A null pointer with a non-zero length must give an empty result and not be read.
    EXPECT_TRUE(ClockKinds(nullptr, 100).empty());
}

} // namespace
} // namespace usbd
