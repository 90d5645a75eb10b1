// SPDX-License-Identifier: GPL-2.0-or-later
// The Linux driver service's state file: what it keeps reads back whole, a
// file someone else edited is refused with a reason, and the devices it
// remembers stay bounded.
#include "usbd/KeptState.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

using usbd::SKeptState;

// Comparing the re-read state's ToText with the original checks every kept field at once. The
// direct checks then pin a few values by name.
TEST(KeptState, EverythingKeptReadsBack)
{
    SKeptState kept;
    kept.asioNameMode = 0;
    kept.samplingRateMode = 0;
    kept.samplingRate = 96000;
    kept.asioBufferSize = 256;
    kept.streamingMode = 8;
    // See returns the record kept for that key, which the test then fills in place.
    usbd::SKeptDevice& device = kept.See("1234:5678:SN0042", "Audio 4x4");
    // Bytes above 0x7F in the name check that non-ASCII text survives the round trip unchanged.
    device.name = "Studio \xC3\xA9";
    device.inputs = {"Vocals", "Guitar"};
    kept.See("1234:5678:SN0043", "Audio 4x4");

    const SKeptState read = SKeptState::FromText(kept.ToText());
    EXPECT_EQ(read.ToText(), kept.ToText());
    EXPECT_EQ(read.devices.at("1234:5678:SN0042").name, "Studio \xC3\xA9");
    // The second device seen carries ranking 1, and the round trip must keep it.
    EXPECT_EQ(read.devices.at("1234:5678:SN0043").ranking, 1u);
    EXPECT_EQ(read.samplingRate, 96000u);
}

TEST(KeptState, ForeignTextIsRefusedWithAReason)
{
    const std::string longName(40, 'x');
    const struct {
        const char* what;
        std::string text;
    } cases[] = {
        {"not JSON", "{"},
        {"not an object", "[1, 2]"},
        {"mode out of range", R"({"asioNameMode": 2})"},
        {"negative rate", R"({"samplingRate": -1})"},
        {"streaming mode zero", R"({"streamingMode": 0})"},
        {"devices not a list", R"({"devices": {}})"},
        {"device without key", R"({"devices": [{"name": "A"}]})"},
        {"name too long for a record", R"({"devices": [{"key": "k", "name": ")" + longName + R"("}]})"},
        {"name not UTF-8", "{\"devices\": [{\"key\": \"k\", \"name\": \"\\udc80\"}]}"},
        {"channel names not a list", R"({"devices": [{"key": "k", "inputs": "In 1"}]})"},
    };
    // Each text must throw std::runtime_error; the case's description is added to any failure.
    for (const auto& c : cases)
        EXPECT_THROW(SKeptState::FromText(c.text), std::runtime_error) << c.what;
}

// The store is filled to kMaxDevices, then device 0 is seen again, so device 1 becomes the one
// unseen longest. One more key must push device 1 out and leave the size at the limit.
TEST(KeptState, TheDeviceUnseenLongestIsForgottenFirst)
{
    SKeptState kept;
    for (std::size_t i = 0; i < SKeptState::kMaxDevices; ++i)
        kept.See("device " + std::to_string(i), "Device");
    kept.See("device 0", "Device"); // seen again: now the newest
    kept.See("one more", "Device");
    EXPECT_EQ(kept.devices.size(), SKeptState::kMaxDevices);
    EXPECT_EQ(kept.devices.count("device 0"), 1u);
    EXPECT_EQ(kept.devices.count("device 1"), 0u);
    EXPECT_EQ(kept.devices.count("one more"), 1u);
}
