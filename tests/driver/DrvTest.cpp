// SPDX-License-Identifier: GPL-2.0-or-later
// The device model cache: refresh and apply over the substitute driver, and
// against a peer played by the test where the fault must hit one exact item.
#include "driver/Drv.h"
#include "tests/common/SimProcess.h"
#include "tests/driver/FakeDevicePeer.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cstring>
#include <set>
#include <string>
#include <vector>

namespace {

using drvtest::Answer;
using drvtest::CFakeDevicePeer;
using drvtest::PeerReply;
using drvtest::PeerRequest;
using nlohmann::json;

// Copies a record's raw bytes so it can be sent as an answer payload of exactly its size.
template <typename Record>
std::vector<unsigned char> BytesOf(const Record& record)
{
    std::vector<unsigned char> bytes(sizeof record);
    std::memcpy(bytes.data(), &record, sizeof record);
    return bytes;
}

// Gives 0 unless the input is exactly four bytes, so a malformed request reads as identifier 0.
std::uint32_t InputId(const PeerRequest& request)
{
    std::uint32_t id = 0;
    if (request.input.size() == sizeof id)
        std::memcpy(&id, request.input.data(), sizeof id);
    return id;
}

// A driver whose lists and records the test sets; one identifier can be made
// unreadable.
struct FakeDriver {
    _ZAV_USB_DEVICE_LIST devices{};
    _ZAV_USB_CHANNEL_LIST channels{};
    // With the default of 0, identifier 0 is unreadable, which includes any request that InputId
    // could not parse.
    std::uint32_t unreadableId = 0;
    std::uint32_t unreadableStatus = ERROR_GEN_FAILURE;
    // Every identifier whose properties were asked for, the unreadable one included; tests use it
    // to prove which reads happened.
    std::set<std::uint32_t> readIds;

    // Runs on the peer's thread, once per request.
    PeerReply operator()(const PeerRequest& request)
    {
        switch (request.code) {
        case IOCTL_ZAV_USB_GET_DRIVER_INFO: {
            _ZAV_USB_DRIVER_INFO info{};
            info.InterfaceVersionMajor = 3;
            return Answer(0, BytesOf(info));
        }
        case IOCTL_ZAV_USB_GET_DEVICE_LIST:
            return Answer(0, BytesOf(devices));
        case IOCTL_ZAV_USB_GET_CHANNEL_LIST:
            return Answer(0, BytesOf(channels));
        case IOCTL_ZAV_USB_GET_DEVICE_PROPERTIES: {
            const std::uint32_t id = InputId(request);
            readIds.insert(id);
            // Only device properties can fail; channel reads always succeed.
            if (id == unreadableId)
                return Answer(unreadableStatus);
            _ZAV_USB_DEVICE_PROPERTIES device{};
            device.DeviceId = id;
            return Answer(0, BytesOf(device));
        }
        case IOCTL_ZAV_USB_GET_CHANNEL_PROPERTIES: {
            const std::uint32_t id = InputId(request);
            readIds.insert(id);
            _ZAV_USB_CHANNEL_PROPERTIES channel{};
            channel.ChannelId = id;
            return Answer(0, BytesOf(channel));
        }
        default:
            // Any other request, the set and apply codes included, is refused.
            return Answer(ERROR_INVALID_FUNCTION);
        }
    }
};

class DrvPeerTest : public ::testing::Test {
protected:
    // The handler reaches m_driver through this at each request, so the driver's lists must be set
    // before Open and before the refreshes that ask for them.
    void StartPeer()
    {
        // The peer must be listening before Open, which connects by this name.
        m_peer = std::make_unique<CFakeDevicePeer>("cache-test", [this](const PeerRequest& r) { return m_driver(r); });
        ASSERT_EQ(m_drv.Open("cache-test"), 0u);
    }

    // Members are built in declaration order, so the runtime directory exists before the peer.
    // They are destroyed in reverse, so m_drv goes before the peer thread is joined.
    simtest::CTempRuntimeDir m_runtime;
    FakeDriver m_driver;
    std::unique_ptr<CFakeDevicePeer> m_peer;
    CDrv m_drv;
};

std::vector<std::uint32_t> DeviceIds(const CDrv& drv)
{
    std::vector<std::uint32_t> ids;
    for (const auto& record : drv.m_DeviceProperties)
        ids.push_back(record->DeviceId);
    return ids;
}

// The failing item is skipped, its status becomes the refresh's result, and the items after it are
// still read and cached.
TEST_F(DrvPeerTest, UnreadableSecondDeviceIsLeftOutAndItsStatusReturned)
{
    m_driver.devices.DeviceCount = 3;
    m_driver.devices.DeviceIds[0] = 11;
    m_driver.devices.DeviceIds[1] = 22;
    m_driver.devices.DeviceIds[2] = 33;
    m_driver.unreadableId = 22;
    m_driver.unreadableStatus = ZAV_USB_STATUS_FCP_NEGATIVE_RESPONSE;
    StartPeer();
    EXPECT_EQ(m_drv.RefreshDevices(), ZAV_USB_STATUS_FCP_NEGATIVE_RESPONSE);
    EXPECT_EQ(DeviceIds(m_drv), (std::vector<std::uint32_t>{11, 33}));
    EXPECT_EQ(m_driver.readIds, (std::set<std::uint32_t>{11, 22, 33})) << "the third is still read";
}

TEST_F(DrvPeerTest, CountsBeyondTheRecordAreClamped)
{
    // A faulty driver claims more entries than the list record holds.
    m_driver.devices.DeviceCount = 1000;
    for (std::uint32_t i = 0; i < zav::kMaxDevices; ++i)
        m_driver.devices.DeviceIds[i] = 100 + i;
    // A count of 0xFFFFFFFF must be clamped like any other oversized count, without wrapping.
    m_driver.channels.InputChannelCount = 0xFFFFFFFF;
    m_driver.channels.OutputChannelCount = zav::kMaxChannels + 1;
    for (std::uint32_t i = 0; i < zav::kMaxChannels; ++i) {
        m_driver.channels.InputChannelIds[i] = 0x10000 + i;
        m_driver.channels.OutputChannelIds[i] = 0x20000 + i;
    }
    StartPeer();
    EXPECT_EQ(m_drv.RefreshDevices(), 0u);
    EXPECT_EQ(m_drv.m_DeviceProperties.size(), zav::kMaxDevices);
    // The last cached record is the list's last slot, which shows the records were read in order
    // up to the cap and no further.
    EXPECT_EQ(m_drv.m_DeviceProperties.back()->DeviceId, 100 + zav::kMaxDevices - 1);

    EXPECT_EQ(m_drv.RefreshChannels(m_drv.m_InputChannels, false), 0u);
    ASSERT_EQ(m_drv.m_InputChannels.size(), zav::kMaxChannels);
    EXPECT_EQ(m_drv.m_InputChannels.back()->ChannelId, 0x10000 + zav::kMaxChannels - 1);
    EXPECT_EQ(m_drv.RefreshChannels(m_drv.m_OutputChannels, true), 0u);
    ASSERT_EQ(m_drv.m_OutputChannels.size(), zav::kMaxChannels);
    EXPECT_EQ(m_drv.m_OutputChannels.front()->ChannelId, 0x20000u);
    // 64 devices, 256 inputs, 256 outputs and nothing from beyond the lists.
    EXPECT_EQ(m_driver.readIds.size(), zav::kMaxDevices + 2 * zav::kMaxChannels);
}

TEST_F(DrvPeerTest, ClosedConnectionEmptiesTheArrays)
{
    m_driver.devices.DeviceCount = 1;
    m_driver.devices.DeviceIds[0] = 5;
    m_driver.channels.InputChannelCount = 1;
    m_driver.channels.InputChannelIds[0] = 6;
    StartPeer();
    ASSERT_EQ(m_drv.RefreshDevices(), 0u);
    ASSERT_EQ(m_drv.RefreshChannels(m_drv.m_InputChannels, false), 0u);
    ASSERT_EQ(m_drv.m_DeviceProperties.size(), 1u);
    // After Close, each refresh fails with ZAV_USB_STATUS_NOT_OPEN and empties the array it was
    // given.
    m_drv.Close();
    EXPECT_EQ(m_drv.RefreshDevices(), ZAV_USB_STATUS_NOT_OPEN);
    EXPECT_TRUE(m_drv.m_DeviceProperties.empty());
    EXPECT_EQ(m_drv.RefreshSynchModeInfos(), ZAV_USB_STATUS_NOT_OPEN);
    EXPECT_EQ(m_drv.RefreshChannels(m_drv.m_InputChannels, false), ZAV_USB_STATUS_NOT_OPEN);
    EXPECT_TRUE(m_drv.m_InputChannels.empty());
}

// Three devices with one input and two outputs each.
std::string ThreeDevices()
{
    // Each device's input id is its own id plus 1 and its output ids are plus 2 and plus 3. For
    // example, device 2 is 0x2000 with input 0x2001 and outputs 0x2002 and 0x2003.
    json devices = json::array();
    for (std::uint32_t d = 1; d <= 3; ++d) {
        const std::uint32_t id = 0x1000 * d;
        devices.push_back({{"id", id},
                           {"name", "Device " + std::to_string(d)},
                           {"inputs", {{{"id", id + 1}}}},
                           {"outputs", {{{"id", id + 2}}, {{"id", id + 3}}}}});
    }
    return json{{"devices", devices}}.dump();
}

class DrvSimTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(m_drv.Open(zav::kInterfaceName), 0u); }

    // Picks out of the simulator's log the entries whose code matches, in the order they were
    // sent.
    std::vector<json> Sent(std::uint32_t code)
    {
        std::vector<json> found;
        for (const json& entry : m_sim.Log()) {
            if (entry["code"].get<std::uint32_t>() == code)
                found.push_back(entry);
        }
        return found;
    }

    simtest::CTempRuntimeDir m_runtime;
    // Started with the three devices; declared after m_runtime so it is built after it.
    simtest::CSimProcess m_sim{ThreeDevices()};
    CDrv m_drv;
};

TEST_F(DrvSimTest, RefreshReadsEveryDeviceInListOrder)
{
    EXPECT_EQ(m_drv.RefreshDevices(), 0u);
    EXPECT_EQ(DeviceIds(m_drv), (std::vector<std::uint32_t>{0x1000, 0x2000, 0x3000}));
    EXPECT_STREQ(m_drv.m_DeviceProperties[1]->DeviceName, "Device 2");
    EXPECT_EQ(m_drv.RefreshSynchModeInfos(), 0u);
    ASSERT_EQ(m_drv.m_SynchModeInfos.size(), 3u);
    EXPECT_EQ(m_drv.m_SynchModeInfos[2]->DeviceId, 0x3000u);
}

// Here the second of three property reads fails, so devices one and three stay cached.
TEST_F(DrvSimTest, FailedItemStatusIsReturnedAndTheRestCached)
{
    // The second of the three devices cannot be read.
    ASSERT_EQ(m_sim.Run({"fail", std::to_string(IOCTL_ZAV_USB_GET_DEVICE_PROPERTIES), "0xE0000022", "1", "1"}), 0);
    EXPECT_EQ(m_drv.RefreshDevices(), ZAV_USB_STATUS_FCP_NEGATIVE_RESPONSE);
    EXPECT_EQ(DeviceIds(m_drv), (std::vector<std::uint32_t>{0x1000, 0x3000}));

    // Without the two trailing arguments the failure hits the first property read, as the
    // remaining ids 0x2000 and 0x3000 show.
    ASSERT_EQ(m_sim.Run({"fail", std::to_string(IOCTL_ZAV_USB_GET_DEVICE_PROPERTIES), "0xE0000022"}), 0);
    EXPECT_EQ(m_drv.RefreshDevices(), ZAV_USB_STATUS_FCP_NEGATIVE_RESPONSE);
    EXPECT_EQ(DeviceIds(m_drv), (std::vector<std::uint32_t>{0x2000, 0x3000}));

    // When the list itself fails, no property is read, the list's status is returned and the array
    // is emptied.
    ASSERT_EQ(m_sim.Run({"fail", std::to_string(IOCTL_ZAV_USB_GET_DEVICE_LIST), "31"}), 0);
    EXPECT_EQ(m_drv.RefreshDevices(), ERROR_GEN_FAILURE);
    EXPECT_TRUE(m_drv.m_DeviceProperties.empty()) << "a failed list empties the array";
}

TEST_F(DrvSimTest, EmptyListEmptiesTheArray)
{
    ASSERT_EQ(m_drv.RefreshDevices(), 0u);
    ASSERT_EQ(m_drv.m_DeviceProperties.size(), 3u);
    for (const char* id : {"4096", "8192", "12288"})
        ASSERT_EQ(m_sim.Run({"unplug", id}), 0);
    // The log is cleared after the unplugs so that only the refresh requests below are counted.
    m_sim.ClearLog();
    EXPECT_EQ(m_drv.RefreshDevices(), 0u);
    EXPECT_TRUE(m_drv.m_DeviceProperties.empty());
    EXPECT_EQ(m_drv.RefreshChannels(m_drv.m_OutputChannels, true), 0u);
    EXPECT_TRUE(m_drv.m_OutputChannels.empty());
    EXPECT_EQ(m_sim.Log().size(), 2u) << "only the two list requests";
}

// Checks that an output refresh leaves a hand-placed input record alone, then that an input
// refresh replaces it.
TEST_F(DrvSimTest, OutputRefreshReadsOnlyTheOutputHalf)
{
    m_drv.m_InputChannels.push_back(std::make_unique<_ZAV_USB_CHANNEL_PROPERTIES>());
    m_drv.m_InputChannels.back()->ChannelId = 77;
    m_sim.ClearLog();
    EXPECT_EQ(m_drv.RefreshChannels(m_drv.m_OutputChannels, true), 0u);
    std::vector<std::uint32_t> ids;
    for (const auto& channel : m_drv.m_OutputChannels)
        ids.push_back(channel->ChannelId);
    EXPECT_EQ(ids, (std::vector<std::uint32_t>{0x1002, 0x1003, 0x2002, 0x2003, 0x3002, 0x3003}));
    ASSERT_EQ(m_drv.m_InputChannels.size(), 1u);
    EXPECT_EQ(m_drv.m_InputChannels[0]->ChannelId, 77u) << "the input array is untouched";
    // Three devices with two outputs each make six property reads, and no input channel is read.
    EXPECT_EQ(Sent(IOCTL_ZAV_USB_GET_CHANNEL_PROPERTIES).size(), 6u);

    EXPECT_EQ(m_drv.RefreshChannels(m_drv.m_InputChannels, false), 0u);
    ASSERT_EQ(m_drv.m_InputChannels.size(), 3u);
    // The input refresh discards the seeded record with id 77 and caches the three real inputs.
    EXPECT_EQ(m_drv.m_InputChannels[0]->ChannelId, 0x1001u);
}

TEST_F(DrvSimTest, ApplySynchModesSendsEverySelectionAfterAFailure)
{
    ASSERT_EQ(m_drv.RefreshSynchModeInfos(), 0u);
    // Dropping the third device's info leaves two selections, so exactly two set requests are
    // expected.
    m_drv.m_SynchModeInfos.pop_back();
    // The failure affects only the first set request, as the statuses below show; the second set
    // request is still sent.
    ASSERT_EQ(m_sim.Run({"fail", std::to_string(IOCTL_ZAV_USB_SET_DEVICE_SYNCH_MODE), "0xE0000047"}), 0);
    m_sim.ClearLog();
    EXPECT_EQ(m_drv.ApplySynchModes(), ZAV_USB_STATUS_STREAMING_ACTIVE);
    const std::vector<json> sent = Sent(IOCTL_ZAV_USB_SET_DEVICE_SYNCH_MODE);
    ASSERT_EQ(sent.size(), 2u);
    for (std::size_t i = 0; i < sent.size(); ++i) {
        // The selection is the first 12 bytes of the cached info record.
        std::vector<unsigned char> head(12);
        std::memcpy(head.data(), m_drv.m_SynchModeInfos[i].get(), head.size());
        // The log records the input as lowercase hex, two digits per byte, so the cached head is
        // encoded the same way to compare.
        std::string hex;
        for (unsigned char byte : head) {
            static const char digits[] = "0123456789abcdef";
            hex += digits[byte >> 4];
            hex += digits[byte & 15];
        }
        EXPECT_EQ(sent[i]["in"].get<std::string>(), hex);
    }
    EXPECT_EQ(sent[0]["status"].get<std::uint32_t>(), ZAV_USB_STATUS_STREAMING_ACTIVE);
    EXPECT_EQ(sent[1]["status"].get<std::uint32_t>(), 0u);
}

// Every record is written even after a failure, and the returned status is the failure.
TEST_F(DrvSimTest, ApplyDevicesWritesEveryRecordAndKeepsTheFirstError)
{
    ASSERT_EQ(m_drv.RefreshDevices(), 0u);
    // The renamed third record must be sent as it stands in the cache.
    std::strcpy(m_drv.m_DeviceProperties[2]->DeviceName, "Renamed");
    ASSERT_EQ(m_sim.Run({"fail", std::to_string(IOCTL_ZAV_USB_SET_DEVICE_PROPERTIES), "31", "2"}), 0);
    EXPECT_EQ(m_drv.ApplyDevices(), ERROR_GEN_FAILURE);
    EXPECT_EQ(Sent(IOCTL_ZAV_USB_SET_DEVICE_PROPERTIES).size(), 3u);
    EXPECT_STREQ(m_drv.m_DeviceProperties[2]->DeviceName, "Renamed") << "the cache keeps the page's values";
    // Reading "Renamed" back after a refresh shows that the third record's write reached the
    // simulator.
    ASSERT_EQ(m_drv.RefreshDevices(), 0u);
    EXPECT_STREQ(m_drv.m_DeviceProperties[2]->DeviceName, "Renamed");
}

} // namespace
