// SPDX-License-Identifier: GPL-2.0-or-later
// Hardware channel names from a channel map, numbered where it names no position.
#include "usbd/ChannelNames.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using usbd::EStreamDirection;
using Names = std::vector<std::string>;

TEST(UsbdChannelNames, MapNamesOrNumbers)
{
    const struct {
        EStreamDirection direction;
        std::uint32_t channels;
        Names map;
        Names names;
    } cases[] = {
        {EStreamDirection::kPlayback, 2, {"FL", "FR"}, {"FL", "FR"}},
        {EStreamDirection::kCapture, 4, {"AUX0", "AUX1", "AUX2", "AUX3"}, {"AUX0", "AUX1", "AUX2", "AUX3"}},
        // An unknown position ("--" in the file) and a map shorter than the channels.
        {EStreamDirection::kCapture, 4, {"FL", "", "FC"}, {"FL", "Input 2", "FC", "Input 4"}},
        {EStreamDirection::kPlayback, 2, {}, {"Output 1", "Output 2"}},
        // A longer map than channels names only the channels there are.
        {EStreamDirection::kPlayback, 1, {"MONO", "FR"}, {"MONO"}},
        {EStreamDirection::kCapture, 0, {"FL"}, {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(usbd::HardwareChannelNames(c.direction, c.channels, c.map), c.names);
}

TEST(UsbdChannelNames, AtMost256Channels)
{
    const Names names = usbd::HardwareChannelNames(EStreamDirection::kCapture, UINT32_MAX, {});
    ASSERT_EQ(names.size(), 256u);
    EXPECT_EQ(names.back(), "Input 256");
}

} // namespace
