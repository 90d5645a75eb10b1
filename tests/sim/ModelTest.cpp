// SPDX-License-Identifier: GPL-2.0-or-later
// The substitute driver's model on its own: ordering, rate lists, checks of
// the set operations, plug states and drop-outs.
#include "driver/control_interface.h"
#include "sim/Scenario.h"
#include "sim/SimModel.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace {

using sim::CScenario;
using sim::CSimModel;
using sim::EChange;

// Ids in the order ConnectedDevices returns them, which the ranking checks compare; a device that
// is unplugged does not appear.
std::vector<std::uint32_t> ListedIds(const CSimModel& model)
{
    std::vector<std::uint32_t> ids;
    for (const sim::SDevice* device : model.ConnectedDevices())
        ids.push_back(device->id);
    return ids;
}

// Each call builds a fresh model. The rate lists share only 44100, 48000 and 96000, because device
// 2 lacks 192000, and no list is sorted, so the tests can see OfferedRates sort.
CSimModel ThreeDevices()
{
    return CSimModel(CScenario::Parse(nlohmann::json::parse(R"({"devices": [
        {"id": 1, "samplingRates": [96000, 44100, 48000, 192000]},
        {"id": 2, "samplingRates": [48000, 44100, 96000]},
        {"id": 3, "samplingRates": [44100, 48000, 96000, 192000]}]})")));
}

TEST(SimModel, RankingWritesReorderAndTiesKeepThePreviousOrder)
{
    CSimModel model = ThreeDevices();
    // With no ranking written yet, the devices list in scenario order.
    EXPECT_EQ(ListedIds(model), (std::vector<std::uint32_t> {1, 2, 3}));

    // Device 3 ties with device 1 at 0: it follows device 1, which was first.
    ASSERT_EQ(model.SetDeviceProperties(3, 0, "Third").status, ERROR_SUCCESS);
    EXPECT_EQ(ListedIds(model), (std::vector<std::uint32_t> {1, 3, 2}));

    ASSERT_EQ(model.SetDeviceProperties(1, 7, "First").status, ERROR_SUCCESS);
    // Device 1 at ranking 7 moves behind both others, so lower values list first.
    EXPECT_EQ(ListedIds(model), (std::vector<std::uint32_t> {3, 2, 1}));
    // The value is kept as written, not renumbered.
    EXPECT_EQ(model.FindConnectedDevice(1)->ranking, 7u);

    // An unplugged device keeps its place for when it comes back.
    ASSERT_EQ(model.Plug(2, false).change, EChange::DeviceList);
    // Plug reports a DeviceList change, and device 2 drops out of the list.
    EXPECT_EQ(ListedIds(model), (std::vector<std::uint32_t> {3, 1}));
    ASSERT_EQ(model.Plug(2, true).change, EChange::DeviceList);
    // Device 2 comes back between 3 and 1, where it stood before the unplug.
    EXPECT_EQ(ListedIds(model), (std::vector<std::uint32_t> {3, 2, 1}));
}

TEST(SimModel, OfferedRatesAreThoseEveryConnectedDeviceSupportsAscending)
{
    CSimModel model = ThreeDevices();
    // The rates shared by all three devices, ascending, though no scenario list gives them in that
    // order.
    EXPECT_EQ(model.OfferedRates(), (std::vector<std::uint32_t> {44100, 48000, 96000}));
    model.Plug(2, false);
    // With device 2 unplugged, only devices 1 and 3 count, and both have 192000.
    EXPECT_EQ(model.OfferedRates(), (std::vector<std::uint32_t> {44100, 48000, 96000, 192000}));

    EXPECT_EQ(model.SetSamplingRate(192000).status, ERROR_SUCCESS);
    model.Plug(2, true);
    // Plugging device 2 back takes 192000 out of the offered list, so the same rate is now
    // refused.
    EXPECT_EQ(model.SetSamplingRate(192000).status, ERROR_INVALID_PARAMETER);
    // The current rate stays even when a device that cannot run it arrives.
    EXPECT_EQ(model.Data().settings.currentSamplingRate, 192000u);
}

TEST(SimModel, SetChecks)
{
    // Each case pairs a set call with the status it must return.
    struct SCase {
        const char* what;
        sim::SOutcome (*set)(CSimModel&);
        std::uint32_t status;
    };
    // The name limit lies between 39 bytes, which pass, and 40, which fail. Device 9 and channel
    // 77 are not in the scenario, so they give ERROR_DEVICE_NOT_CONNECTED rather than a parameter
    // error.
    const SCase cases[] = {
        {"rate outside the list", [](CSimModel& m) { return m.SetSamplingRate(32000); }, ERROR_INVALID_PARAMETER},
        {"rate in the list", [](CSimModel& m) { return m.SetSamplingRate(96000); }, ERROR_SUCCESS},
        {"streaming mode 3", [](CSimModel& m) { return m.SetStreamingMode(3); }, ERROR_INVALID_PARAMETER},
        {"streaming mode 12", [](CSimModel& m) { return m.SetStreamingMode(12); }, ERROR_SUCCESS},
        {"rate mode 2", [](CSimModel& m) { return m.SetSamplingRateMode(2); }, ERROR_INVALID_PARAMETER},
        {"rate mode 0", [](CSimModel& m) { return m.SetSamplingRateMode(0); }, ERROR_SUCCESS},
        {"name mode 2", [](CSimModel& m) { return m.SetAsioNameMode(2); }, ERROR_INVALID_PARAMETER},
        {"clock master 2", [](CSimModel& m) { return m.SetClockMaster(2); }, ERROR_INVALID_PARAMETER},
        {"buffer 0", [](CSimModel& m) { return m.SetAsioBufferSize(0); }, ERROR_INVALID_PARAMETER},
        {"buffer 64", [](CSimModel& m) { return m.SetAsioBufferSize(64); }, ERROR_SUCCESS},
        {"unknown clock source", [](CSimModel& m) { return m.SetClockSource(1, 0, 9); }, ERROR_INVALID_PARAMETER},
        {"clock source of wrong type", [](CSimModel& m) { return m.SetClockSource(1, 0, 2); }, ERROR_INVALID_PARAMETER},
        {"clock source", [](CSimModel& m) { return m.SetClockSource(1, 1, 2); }, ERROR_SUCCESS},
        {"clock source of unknown device", [](CSimModel& m) { return m.SetClockSource(9, 1, 2); }, ERROR_DEVICE_NOT_CONNECTED},
        {"name of 40 bytes", [](CSimModel& m) { return m.SetDeviceProperties(1, 0, std::string(40, 'x')); }, ERROR_INVALID_PARAMETER},
        {"name of 39 bytes", [](CSimModel& m) { return m.SetDeviceProperties(1, 0, std::string(39, 'x')); }, ERROR_SUCCESS},
        {"name not UTF-8", [](CSimModel& m) { return m.SetDeviceProperties(1, 0, "a\xff"); }, ERROR_INVALID_PARAMETER},
        {"channel of unknown id", [](CSimModel& m) { return m.SetChannelName(77, "x"); }, ERROR_DEVICE_NOT_CONNECTED},
    };
    for (const SCase& c : cases) {
        // A fresh model for each case, so an accepted set cannot affect the cases after it.
        CSimModel model = ThreeDevices();
        const sim::SOutcome outcome = c.set(model);
        EXPECT_EQ(outcome.status, c.status) << c.what;
        // Every accepted set reports a Settings change and every refused one reports None.
        EXPECT_EQ(outcome.change, c.status == ERROR_SUCCESS ? EChange::Settings : EChange::None) << c.what;
    }
}

TEST(SimModel, RateAndClockSourceAreRefusedWhileStreaming)
{
    CSimModel model = ThreeDevices();
    ASSERT_EQ(model.SetStreaming(true).change, EChange::Streaming);
    // While streaming, the rate and the clock source are refused with
    // ZAV_USB_STATUS_STREAMING_ACTIVE; the checks below confirm 48000 Hz and clock source 1 are
    // left as they were.
    EXPECT_EQ(model.SetSamplingRate(96000).status, ZAV_USB_STATUS_STREAMING_ACTIVE);
    EXPECT_EQ(model.SetClockSource(1, 1, 2).status, ZAV_USB_STATUS_STREAMING_ACTIVE);
    // Buffer settings may change while streaming: that is what announce and apply are for.
    EXPECT_EQ(model.SetAsioBufferSize(1024).status, ERROR_SUCCESS);
    EXPECT_EQ(model.Data().settings.currentSamplingRate, 48000u);
    EXPECT_EQ(model.Data().devices[0].currentClockSource, 1u);
}

TEST(SimModel, MinimumAsioBufferFollowsTheSettingsPageTable)
{
    // modes[i] goes with minimum[i] in each row.
    const std::uint32_t modes[] = {1, 2, 4, 8, 12, 16};
    const struct {
        std::uint32_t rate;
        // The table follows (rate * mode / 1000) * 11 / 10 in integer steps, as the last check
        // spells out. For 48000 Hz and mode 4: 192000 / 1000 = 192, then 2112 / 10 = 211. The
        // values are 64-bit because a 32-bit rate times 16 does not fit in 32 bits.
        std::uint64_t minimum[6];
    } rows[] = {
        {44100, {48, 96, 193, 387, 581, 775}},
        {48000, {52, 105, 211, 422, 633, 844}},
        {96000, {105, 211, 422, 844, 1267, 1689}},
        {192000, {211, 422, 844, 1689, 2534, 3379}},
    };
    for (const auto& row : rows) {
        for (int i = 0; i < 6; ++i)
            EXPECT_EQ(CSimModel::MinimumAsioBuffer(row.rate, modes[i]), row.minimum[i]) << row.rate << " " << modes[i];
    }
    // No overflow at the top of the range.
    EXPECT_EQ(CSimModel::MinimumAsioBuffer(0xFFFFFFFFu, 16), (0xFFFFFFFFull * 16 / 1000) * 11 / 10);
}

TEST(SimModel, DropOutsGrowOnlyWhileStreamingWithATooSmallBuffer)
{
    CSimModel model = ThreeDevices(); // 48000 Hz, mode 4: minimum 211
    // 210 is one below the minimum of 211.
    model.SetAsioBufferSize(210);
    // Tick adds to dropOuts only while streaming with a buffer below the minimum, so these 5 ticks
    // add nothing and the 3 after streaming starts add 3.
    model.Tick(5);
    EXPECT_EQ(model.Data().settings.dropOuts, 0u) << "not streaming";

    model.SetStreaming(true);
    model.Tick(3);
    EXPECT_EQ(model.Data().settings.dropOuts, 3u);

    model.SetAsioBufferSize(211);
    model.Tick(4);
    EXPECT_EQ(model.Data().settings.dropOuts, 3u) << "a buffer equal to the minimum is enough";

    // Adding the largest 32-bit count to 3 would wrap; instead the count stops at 0xFFFFFFFF.
    model.AddDropOuts(0xFFFFFFFFu);
    EXPECT_EQ(model.Data().settings.dropOuts, 0xFFFFFFFFu) << "the count saturates";
}

TEST(SimModel, AudioPlugsConnectOnDistinctStreamsWhileStreaming)
{
    // Device 2's audio-in plug is preset with a state and a status, and the checks below expect it
    // to show kPlugStateFailed and ZAV_USB_STATUS_BANDWIDTH_ALLOCATION_FAILED once streaming
    // starts.
    CSimModel model(CScenario::Parse(nlohmann::json::parse(R"({"devices": [
        {"id": 1}, {"id": 2, "plugs": {"audioIn": {"state": 4, "status": 3758096499}}}, {"id": 3}]})")));
    for (const sim::SDevice* device : model.ConnectedDevices()) {
        if (device->id == 2)
            continue;
        for (const sim::SPlugState& plug : model.PlugStates(*device))
            EXPECT_EQ(plug.state, 0u);
    }
    model.SetStreaming(true);
    std::vector<std::uint32_t> streams;
    for (const sim::SDevice* device : model.ConnectedDevices()) {
        const std::vector<sim::SPlugState> plugs = model.PlugStates(*device);
        // The synch plugs stay at state 0 while streaming; only the audio plugs connect.
        EXPECT_EQ(plugs[sim::kSynchOut].state, 0u);
        EXPECT_EQ(plugs[sim::kSynchIn].state, 0u);
        for (const std::size_t audio : {sim::kAudioOut, sim::kAudioIn}) {
            if (device->id == 2 && audio == sim::kAudioIn) {
                EXPECT_EQ(plugs[audio].state, zav::kPlugStateFailed);
                EXPECT_EQ(plugs[audio].status, ZAV_USB_STATUS_BANDWIDTH_ALLOCATION_FAILED);
                continue;
            }
            EXPECT_EQ(plugs[audio].state, zav::kPlugStateConnected);
            streams.push_back(plugs[audio].streamNumber);
        }
    }
    // Three devices with two audio plugs each, less device 2's failed audio-in, give 5 streams.
    // Sorting puts any repeat next to its twin, where adjacent_find finds it.
    ASSERT_EQ(streams.size(), 5u);
    std::sort(streams.begin(), streams.end());
    EXPECT_EQ(std::adjacent_find(streams.begin(), streams.end()), streams.end()) << "stream numbers repeat";
}

} // namespace
