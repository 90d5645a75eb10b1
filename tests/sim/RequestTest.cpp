// SPDX-License-Identifier: GPL-2.0-or-later
// The control device over its socket: requests, identifiers, ordering,
// streaming, drop-outs and failures against a running service.
#include "driver/control_interface.h"
#include "tests/common/SimProcess.h"
#include "tests/common/WireClient.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <thread>
#include <vector>

namespace {

using simtest::CSimProcess;
using simtest::CTempRuntimeDir;
using simtest::CWireClient;
using simtest::SReply;

// Two devices with one input and one output each; device 2 supports fewer rates.
constexpr const char* kTwoDevices = R"({"devices": [
    {"id": 100, "name": "Alpha", "serial": "A-1", "samplingRates": [44100, 48000, 96000, 192000],
     "inputs": [{"id": 1001, "hardwareName": "In A"}], "outputs": [{"id": 1002, "hardwareName": "Out A"}]},
    {"id": 200, "name": "Beta", "serial": "B-1", "samplingRates": [96000, 48000, 44100],
     "inputs": [{"id": 2001, "hardwareName": "In B"}], "outputs": [{"id": 2002, "hardwareName": "Out B"}],
     "plugs": {"audioIn": {"state": 4, "status": 3758096499}}}]})";

// Returns the device identifiers in the order the service lists them; for the two-device scenario
// that is {100, 200} until rankings change.
std::vector<std::uint32_t> DeviceIds(CWireClient& client)
{
    const auto list = CWireClient::As<_ZAV_USB_DEVICE_LIST>(
        client.Request(IOCTL_ZAV_USB_GET_DEVICE_LIST, sizeof(_ZAV_USB_DEVICE_LIST)));
    // DeviceCount is clamped to zav::kMaxDevices so that a count larger than the array can never
    // make the copy read past DeviceIds.
    return {list.DeviceIds, list.DeviceIds + std::min(list.DeviceCount, zav::kMaxDevices)};
}

_ZAV_USB_DEVICE_PROPERTIES Properties(CWireClient& client, std::uint32_t id)
{
    const SReply reply = client.RequestU32(IOCTL_ZAV_USB_GET_DEVICE_PROPERTIES, id, sizeof(_ZAV_USB_DEVICE_PROPERTIES));
    // EXPECT rather than ASSERT, because a gtest ASSERT only works in functions returning void; a
    // failed status still lets the test go on with whatever As makes of the reply.
    EXPECT_EQ(reply.status, ERROR_SUCCESS);
    return CWireClient::As<_ZAV_USB_DEVICE_PROPERTIES>(reply);
}

std::uint32_t SetValue(CWireClient& client, std::uint32_t code, std::uint32_t value)
{
    // The reply to a set carries no output, so only the status is returned to the caller.
    const _ZAV_USB_SETTING_VALUE setting {0, value};
    return client.Request(code, &setting, sizeof setting, 0).status;
}

class SimRequestTest : public ::testing::Test {
protected:
    // As a fixture member the runtime folder is built before, and removed after, the CSimProcess
    // and CWireClient locals of each test body, which use it.
    CTempRuntimeDir m_runtime;
};

TEST_F(SimRequestTest, DemonstrationDevicesAnswerEveryGet)
{
    // The service is started before the client, which connects to it on construction; in reverse
    // order the client would find no socket.
    CSimProcess sim;
    CWireClient client;
    const auto info = CWireClient::As<_ZAV_USB_DRIVER_INFO>(
        client.Request(IOCTL_ZAV_USB_GET_DRIVER_INFO, sizeof(_ZAV_USB_DRIVER_INFO)));
    EXPECT_EQ(info.InterfaceVersionMajor, 3);
    EXPECT_EQ(info.DriverVersionBuild, 300u);

    const std::vector<std::uint32_t> ids = DeviceIds(client);
    // With no scenario the service offers three demonstration devices, which the counts below rely
    // on.
    ASSERT_EQ(ids.size(), 3u);
    for (std::uint32_t i = 0; i < ids.size(); ++i) {
        const _ZAV_USB_DEVICE_PROPERTIES properties = Properties(client, ids[i]);
        // The list is ordered by ranking, so the i-th listed device is expected to carry ranking
        // i.
        EXPECT_EQ(properties.Ranking, i);
        EXPECT_GT(zav::FieldLength(properties.DeviceName), 0u);
        const SReply synch = client.RequestU32(IOCTL_ZAV_USB_GET_DEVICE_SYNCH_MODE_INFO, ids[i],
                                               sizeof(_ZAV_USB_DEVICE_SYNCH_MODE_INFO));
        ASSERT_EQ(synch.status, ERROR_SUCCESS);
        EXPECT_GE(CWireClient::As<_ZAV_USB_DEVICE_SYNCH_MODE_INFO>(synch).SourceCount, 1u);
    }
    const auto channels = CWireClient::As<_ZAV_USB_CHANNEL_LIST>(
        client.Request(IOCTL_ZAV_USB_GET_CHANNEL_LIST, sizeof(_ZAV_USB_CHANNEL_LIST)));
    EXPECT_EQ(channels.InputChannelCount, 12u);
    EXPECT_EQ(channels.OutputChannelCount, 12u);
    // A get with an output size of 4 answers the current streaming mode as four little-endian
    // bytes; 4 reads back as {4, 0, 0, 0}.
    EXPECT_EQ(client.Request(IOCTL_ZAV_USB_GET_STREAMING_MODE, 4).out, (std::vector<std::uint8_t> {4, 0, 0, 0}));
    // Only this test's single client has connected, so the accepted count is 1.
    EXPECT_EQ(sim.State()["connectionsAccepted"], 1);
}

TEST_F(SimRequestTest, SizesAreCheckedAgainstTheRequestTable)
{
    CSimProcess sim(kTwoDevices);
    CWireClient client;
    // Each row sends inSize + 1 bytes from this buffer, so 600 zero bytes must cover the largest
    // input size in the table plus one.
    std::vector<std::uint8_t> in(600, 0);
    for (const zav::RequestShape& row : zav::kRequestTable) {
        // For every table row, one byte too many on either side must be refused; the hex code is
        // printed so a failure names its row.
        EXPECT_EQ(client.Request(row.code, in.data(), row.inSize + 1, row.outSize).status, ERROR_INVALID_PARAMETER)
            << std::hex << row.code;
        EXPECT_EQ(client.Request(row.code, in.data(), row.inSize, row.outSize + 1).status, ERROR_INVALID_PARAMETER)
            << std::hex << row.code;
        if (row.outSize > 0) {
            // One byte too few for the output is refused as well, and a refused request returns no
            // output bytes at all.
            const SReply shorter = client.Request(row.code, in.data(), row.inSize, row.outSize - 1);
            EXPECT_EQ(shorter.status, ERROR_INVALID_PARAMETER) << std::hex << row.code;
            EXPECT_TRUE(shorter.out.empty());
        }
    }
    // These two codes are expected to be refused as unknown functions, with ERROR_INVALID_FUNCTION
    // rather than the size error above.
    EXPECT_EQ(client.Request(0x80892808, 4).status, ERROR_INVALID_FUNCTION);
    EXPECT_EQ(client.Request(0, 0).status, ERROR_INVALID_FUNCTION);
    // After all that the connection still serves.
    EXPECT_EQ(DeviceIds(client).size(), 2u);
}

TEST_F(SimRequestTest, UnknownIdentifiersGiveDeviceNotConnected)
{
    CSimProcess sim(kTwoDevices);
    CWireClient client;
    const std::uint32_t unknown = 4242;
    EXPECT_EQ(client.RequestU32(IOCTL_ZAV_USB_GET_DEVICE_PROPERTIES, unknown, 512).status, ERROR_DEVICE_NOT_CONNECTED);
    EXPECT_EQ(client.RequestU32(IOCTL_ZAV_USB_GET_DEVICE_SYNCH_MODE_INFO, unknown, 824).status, ERROR_DEVICE_NOT_CONNECTED);
    EXPECT_EQ(client.RequestU32(IOCTL_ZAV_USB_GET_STREAM_INFO, unknown, 212).status, ERROR_DEVICE_NOT_CONNECTED);
    // A device identifier is not a channel identifier and the other way round.
    EXPECT_EQ(client.RequestU32(IOCTL_ZAV_USB_GET_CHANNEL_PROPERTIES, 100, 92).status, ERROR_DEVICE_NOT_CONNECTED);
    // 1001 is Alpha's input channel, so it is looked up among devices and not found.
    EXPECT_EQ(client.RequestU32(IOCTL_ZAV_USB_GET_DEVICE_PROPERTIES, 1001, 512).status, ERROR_DEVICE_NOT_CONNECTED);
    _ZAV_USB_DEVICE_PROPERTIES properties {};
    properties.DeviceId = unknown;
    EXPECT_EQ(client.Request(IOCTL_ZAV_USB_SET_DEVICE_PROPERTIES, &properties, sizeof properties, 0).status,
              ERROR_DEVICE_NOT_CONNECTED);
    // 4242 is given here as the device, so the set is refused before the mode values are looked
    // at.
    const _ZAV_USB_DEVICE_SYNCH_MODE mode {unknown, 0, 1};
    EXPECT_EQ(client.Request(IOCTL_ZAV_USB_SET_DEVICE_SYNCH_MODE, &mode, sizeof mode, 0).status, ERROR_DEVICE_NOT_CONNECTED);
}

TEST_F(SimRequestTest, UnplugWhileAClientHoldsIdentifiers)
{
    CSimProcess sim(kTwoDevices);
    CWireClient client;
    ASSERT_EQ(DeviceIds(client), (std::vector<std::uint32_t> {100, 200}));
    // Unplugging device 200 through the control socket leaves this client's open connection in
    // place, so the identifiers it already read are now stale.
    ASSERT_EQ(sim.Run({"unplug", "200"}), 0);

    EXPECT_EQ(DeviceIds(client), (std::vector<std::uint32_t> {100}));
    EXPECT_EQ(client.RequestU32(IOCTL_ZAV_USB_GET_DEVICE_PROPERTIES, 200, 512).status, ERROR_DEVICE_NOT_CONNECTED);
    EXPECT_EQ(client.RequestU32(IOCTL_ZAV_USB_GET_STREAM_INFO, 200, 212).status, ERROR_DEVICE_NOT_CONNECTED);
    // Beta's channels vanish with it, whether they are read or written.
    EXPECT_EQ(client.RequestU32(IOCTL_ZAV_USB_GET_CHANNEL_PROPERTIES, 2001, 92).status, ERROR_DEVICE_NOT_CONNECTED);
    _ZAV_USB_CHANNEL_PROPERTIES channel {};
    channel.ChannelId = 2002;
    std::strcpy(channel.ChannelName, "late");
    EXPECT_EQ(client.Request(IOCTL_ZAV_USB_SET_CHANNEL_PROPERTIES, &channel, sizeof channel, 0).status,
              ERROR_DEVICE_NOT_CONNECTED);
    const auto channels = CWireClient::As<_ZAV_USB_CHANNEL_LIST>(
        client.Request(IOCTL_ZAV_USB_GET_CHANNEL_LIST, sizeof(_ZAV_USB_CHANNEL_LIST)));
    // Only Alpha's input 1001 is left in the channel list.
    EXPECT_EQ(channels.InputChannelCount, 1u);
    EXPECT_EQ(channels.InputChannelIds[0], 1001u);

    // Plugging 200 back restores the same device and channel identifiers, and they answer again.
    ASSERT_EQ(sim.Run({"plug", "200"}), 0);
    EXPECT_EQ(Properties(client, 200).DeviceId, 200u);
    EXPECT_EQ(client.RequestU32(IOCTL_ZAV_USB_GET_CHANNEL_PROPERTIES, 2001, 92).status, ERROR_SUCCESS);
}

TEST_F(SimRequestTest, RenamesForceTheLastByteToNulAndRankingsReorder)
{
    CSimProcess sim(kTwoDevices);
    CWireClient client;
    _ZAV_USB_DEVICE_PROPERTIES properties = Properties(client, 200);
    // The name is filled to its last byte with no NUL; the service forces the last byte to NUL, so
    // 39 'N's read back, which implies a 40-byte field.
    std::memset(properties.DeviceName, 'N', sizeof properties.DeviceName);
    properties.Ranking = 0;
    ASSERT_EQ(client.Request(IOCTL_ZAV_USB_SET_DEVICE_PROPERTIES, &properties, sizeof properties, 0).status, ERROR_SUCCESS);
    const _ZAV_USB_DEVICE_PROPERTIES back = Properties(client, 200);
    EXPECT_EQ(std::string(back.DeviceName), std::string(39, 'N'));
    // The serial goes back unchanged from the read and stays intact beside the rewritten name.
    EXPECT_STREQ(back.SerialNumber, "B-1");
    // Ranking 0 ties with Alpha, which keeps its place ahead.
    EXPECT_EQ(DeviceIds(client), (std::vector<std::uint32_t> {100, 200}));
    properties = Properties(client, 100);
    // Alpha now ranks 5 against Beta's 0, so the ascending order becomes {200, 100}.
    properties.Ranking = 5;
    ASSERT_EQ(client.Request(IOCTL_ZAV_USB_SET_DEVICE_PROPERTIES, &properties, sizeof properties, 0).status, ERROR_SUCCESS);
    EXPECT_EQ(DeviceIds(client), (std::vector<std::uint32_t> {200, 100}));
    // Channels follow their devices' order.
    const auto channels = CWireClient::As<_ZAV_USB_CHANNEL_LIST>(
        client.Request(IOCTL_ZAV_USB_GET_CHANNEL_LIST, sizeof(_ZAV_USB_CHANNEL_LIST)));
    EXPECT_EQ(channels.OutputChannelIds[0], 2002u);
    EXPECT_EQ(channels.OutputChannelIds[1], 1002u);

    // A multi-byte character cut by the forced NUL is dropped whole.
    _ZAV_USB_CHANNEL_PROPERTIES channel = CWireClient::As<_ZAV_USB_CHANNEL_PROPERTIES>(
        client.RequestU32(IOCTL_ZAV_USB_GET_CHANNEL_PROPERTIES, 1001, 92));
    std::memset(channel.ChannelName, 'x', sizeof channel.ChannelName);
    // The two-byte sequence sits in bytes 38 and 39; the forced NUL replaces byte 39 and leaves a
    // lone first byte at 38, so only the 38 'x's before it are kept.
    std::memcpy(channel.ChannelName + 38, "\xc3\xa9", 2);
    ASSERT_EQ(client.Request(IOCTL_ZAV_USB_SET_CHANNEL_PROPERTIES, &channel, sizeof channel, 0).status, ERROR_SUCCESS);
    // devices[1] is Alpha, whose input is 1001, because the reordering above put Beta first in the
    // state too.
    EXPECT_EQ(sim.State()["devices"][1]["inputs"][0]["name"], std::string(38, 'x'));
    // Bytes that are no text at all are refused.
    std::strcpy(channel.ChannelName, "bad\xff");
    EXPECT_EQ(client.Request(IOCTL_ZAV_USB_SET_CHANNEL_PROPERTIES, &channel, sizeof channel, 0).status,
              ERROR_INVALID_PARAMETER);
}

TEST_F(SimRequestTest, FailedAudioInPlugReadsBackThroughStreamInfo)
{
    CSimProcess sim(kTwoDevices);
    CWireClient client;
    // Beta's audio-in plug state and status come straight from the scenario's plugs entry and read
    // back before any streaming starts.
    auto info = CWireClient::As<_ZAV_USB_STREAM_INFO>(client.RequestU32(IOCTL_ZAV_USB_GET_STREAM_INFO, 200, 212));
    EXPECT_EQ(info.AudioInPlug.PlugState, zav::kPlugStateFailed);
    EXPECT_EQ(info.AudioInPlug.PlugStatus, ZAV_USB_STATUS_BANDWIDTH_ALLOCATION_FAILED);
    // Before streaming starts, a plug that is not pinned reads state 0.
    EXPECT_EQ(info.AudioOutPlug.PlugState, 0u);

    ASSERT_EQ(sim.Run({"stream", "start"}), 0);
    info = CWireClient::As<_ZAV_USB_STREAM_INFO>(client.RequestU32(IOCTL_ZAV_USB_GET_STREAM_INFO, 200, 212));
    // Starting the stream connects the other plugs but leaves the pinned one as the scenario set
    // it.
    EXPECT_EQ(info.AudioInPlug.PlugState, zav::kPlugStateFailed) << "a pinned plug stays as pinned";
    EXPECT_EQ(info.AudioOutPlug.PlugState, zav::kPlugStateConnected);
    EXPECT_EQ(info.AudioOutPlug.CurrentSamplingRate, 48000u);
    ASSERT_EQ(info.AudioOutPlug.SamplingRateCount, 3u);
    // A plug's rate list keeps the device's own scenario order, so Beta's begins with 96000,
    // unlike the sorted shared list below.
    EXPECT_EQ(info.AudioOutPlug.SamplingRates[0], 96000u);
    // The synch-out plug stays at state 0 even while streaming.
    EXPECT_EQ(info.SynchOutPlug.PlugState, 0u);
    const auto alpha = CWireClient::As<_ZAV_USB_STREAM_INFO>(client.RequestU32(IOCTL_ZAV_USB_GET_STREAM_INFO, 100, 212));
    EXPECT_EQ(alpha.AudioOutPlug.PlugState, zav::kPlugStateConnected);
    EXPECT_EQ(alpha.AudioInPlug.PlugState, zav::kPlugStateConnected);
    // Every connected plug gets its own stream number, both within a device and across the two
    // devices.
    EXPECT_NE(alpha.AudioOutPlug.StreamNumber, alpha.AudioInPlug.StreamNumber);
    EXPECT_NE(alpha.AudioOutPlug.StreamNumber, info.AudioOutPlug.StreamNumber);
    EXPECT_NE(alpha.AudioInPlug.StreamNumber, info.AudioOutPlug.StreamNumber);
}

TEST_F(SimRequestTest, RateAndClockSourceChangesAreRefusedWhileStreaming)
{
    CSimProcess sim(kTwoDevices);
    CWireClient client;
    // The offered rates are those both devices support, ascending.
    const auto rates = CWireClient::As<_ZAV_USB_SAMPLING_RATE_INFO>(
        client.Request(IOCTL_ZAV_USB_GET_SAMPLING_RATE_INFO, sizeof(_ZAV_USB_SAMPLING_RATE_INFO)));
    // Alpha offers {44100, 48000, 96000, 192000} and Beta {96000, 48000, 44100}; the common set is
    // {44100, 48000, 96000}, and 192000, which only Alpha has, is refused.
    ASSERT_EQ(rates.SamplingRateCount, 3u);
    EXPECT_EQ(std::vector<std::uint32_t>(rates.SamplingRates, rates.SamplingRates + 3),
              (std::vector<std::uint32_t> {44100, 48000, 96000}));
    EXPECT_EQ(SetValue(client, IOCTL_ZAV_USB_SET_SAMPLING_RATE, 192000), ERROR_INVALID_PARAMETER);

    ASSERT_EQ(sim.Run({"stream", "start"}), 0);
    // While streaming, both a rate change and a clock source change answer
    // ZAV_USB_STATUS_STREAMING_ACTIVE, even for a rate that is allowed.
    EXPECT_EQ(SetValue(client, IOCTL_ZAV_USB_SET_SAMPLING_RATE, 96000), ZAV_USB_STATUS_STREAMING_ACTIVE);
    // Asks device 100 for source 2; once the stream stops, 2 reads back as the current source.
    const _ZAV_USB_DEVICE_SYNCH_MODE mode {100, 1, 2};
    EXPECT_EQ(client.Request(IOCTL_ZAV_USB_SET_DEVICE_SYNCH_MODE, &mode, sizeof mode, 0).status,
              ZAV_USB_STATUS_STREAMING_ACTIVE);

    ASSERT_EQ(sim.Run({"stream", "stop"}), 0);
    EXPECT_EQ(SetValue(client, IOCTL_ZAV_USB_SET_SAMPLING_RATE, 96000), ERROR_SUCCESS);
    EXPECT_EQ(client.Request(IOCTL_ZAV_USB_SET_DEVICE_SYNCH_MODE, &mode, sizeof mode, 0).status, ERROR_SUCCESS);
    const auto synch = CWireClient::As<_ZAV_USB_DEVICE_SYNCH_MODE_INFO>(
        client.RequestU32(IOCTL_ZAV_USB_GET_DEVICE_SYNCH_MODE_INFO, 100, 824));
    EXPECT_EQ(synch.CurrentSource.SourceId, 2u);
    EXPECT_STREQ(synch.CurrentSource.SourceName, "S/PDIF");
    // The accepted rate also shows up in the service's state.
    EXPECT_EQ(sim.State()["currentSamplingRate"], 96000);
}

TEST_F(SimRequestTest, DropOutsGrowOnlyWhenTheBufferIsTooSmall)
{
    // 48000 Hz in mode 4 needs 211 samples.
    CSimProcess sim(R"({"asioBufferSize": 211, "devices": [{"id": 1}]})");
    CWireClient client;
    // Each call sends a fresh statistics request and returns only the drop-out count.
    const auto dropOuts = [&client] {
        return CWireClient::As<_ZAV_USB_ASIO_STATISTICS>(
                   client.Request(IOCTL_ZAV_USB_GET_ASIO_STATISTICS, sizeof(_ZAV_USB_ASIO_STATISTICS)))
            .DropOutCount;
    };
    ASSERT_EQ(sim.Run({"stream", "start"}), 0);
    // More than two seconds of streaming at the minimal buffer gives any drop-out time to show.
    std::this_thread::sleep_for(std::chrono::milliseconds(2300));
    EXPECT_EQ(dropOuts(), 0u) << "a buffer equal to the minimum is enough";

    const std::uint32_t small = 210;
    // The clock starts before the change, so the elapsed seconds cover the whole time drop-outs
    // could occur.
    const auto since = std::chrono::steady_clock::now();
    // 210 is one sample below the 211 needed; the new size takes effect only after the announce
    // and apply steps that follow, in that order.
    ASSERT_EQ(client.Request(IOCTL_ZAV_USB_SET_ASIO_BUFFER_SIZE, &small, 4, 0).status, ERROR_SUCCESS);
    EXPECT_EQ(client.Request(IOCTL_ZAV_USB_ANNOUNCE_BUFFER_CHANGE, 0).status, ERROR_SUCCESS);
    EXPECT_EQ(client.Request(IOCTL_ZAV_USB_APPLY_BUFFER_CHANGE, 0).status, ERROR_SUCCESS);
    std::this_thread::sleep_for(std::chrono::milliseconds(2300));
    ASSERT_EQ(sim.Run({"stream", "stop"}), 0);
    const std::uint32_t grown = dropOuts();
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - since);
    // In about 2.3 seconds with a short buffer at least two drop-outs are expected, and no more
    // than one per elapsed second plus one.
    EXPECT_GE(grown, 2u);
    EXPECT_LE(grown, static_cast<std::uint32_t>(seconds.count()) + 1) << "more than one drop-out a second";

    // After the stop, a further 1.3 seconds must add nothing.
    std::this_thread::sleep_for(std::chrono::milliseconds(1300));
    EXPECT_EQ(dropOuts(), grown) << "no drop-outs without streaming";
    // The control command adds 0x10, that is 16 drop-outs, directly.
    ASSERT_EQ(sim.Run({"dropouts", "add", "0x10"}), 0);
    EXPECT_EQ(dropOuts(), grown + 16);
}

TEST_F(SimRequestTest, InjectedFailuresHitTheNextRequestsOfThatCodeOnly)
{
    CSimProcess sim(kTwoDevices);
    CWireClient client;
    // The arguments are the request code, the status to answer and how many requests fail.
    ASSERT_EQ(sim.Run({"fail", "0x80892860", "0xE0000022", "2"}), 0);
    // A request with another code goes through untouched.
    EXPECT_EQ(client.Request(IOCTL_ZAV_USB_GET_CHANNEL_LIST, sizeof(_ZAV_USB_CHANNEL_LIST)).status, ERROR_SUCCESS);
    for (int i = 0; i < 2; ++i) {
        // Each of the two injected failures answers the status with an empty output.
        const SReply reply = client.Request(IOCTL_ZAV_USB_GET_DEVICE_LIST, sizeof(_ZAV_USB_DEVICE_LIST));
        EXPECT_EQ(reply.status, ZAV_USB_STATUS_FCP_NEGATIVE_RESPONSE);
        EXPECT_TRUE(reply.out.empty());
    }
    // Once the count of two is used up, the code is served normally again.
    EXPECT_EQ(client.Request(IOCTL_ZAV_USB_GET_DEVICE_LIST, sizeof(_ZAV_USB_DEVICE_LIST)).status, ERROR_SUCCESS);

    // A failed set changes nothing.
    ASSERT_EQ(sim.Run({"fail", std::to_string(IOCTL_ZAV_USB_SET_STREAMING_MODE), "31"}), 0);
    const std::uint32_t mode = 16;
    EXPECT_EQ(client.Request(IOCTL_ZAV_USB_SET_STREAMING_MODE, &mode, 4, 0).status, ERROR_GEN_FAILURE);
    // The mode stays at 4, the value the first test reads, and not the 16 that was sent.
    EXPECT_EQ(sim.State()["streamingMode"], 4);

    const nlohmann::json log = sim.Log();
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(log.back()["code"], IOCTL_ZAV_USB_SET_STREAMING_MODE);
    // The log keeps the input as hex bytes: 16 as a little-endian 32-bit value becomes "10000000".
    EXPECT_EQ(log.back()["in"], "10000000");
    EXPECT_EQ(log.back()["status"], ERROR_GEN_FAILURE);
    // This test's only connection is logged as client 1.
    EXPECT_EQ(log.back()["client"], 1);
}

TEST_F(SimRequestTest, InterfaceVersionComesFromTheScenario)
{
    // Both versions come from the scenario; the build 4000000000 still fits the unsigned 32-bit
    // field.
    CSimProcess sim(R"({"interfaceVersion": [4, 9], "driverVersion": [2, 5, 4000000000]})");
    CWireClient client;
    const auto info = CWireClient::As<_ZAV_USB_DRIVER_INFO>(
        client.Request(IOCTL_ZAV_USB_GET_DRIVER_INFO, sizeof(_ZAV_USB_DRIVER_INFO)));
    EXPECT_EQ(info.InterfaceVersionMajor, 4);
    EXPECT_EQ(info.InterfaceVersionMinor, 9);
    EXPECT_EQ(info.DriverVersionMinor, 5);
    EXPECT_EQ(info.DriverVersionBuild, 4000000000u);
    // A scenario without a devices entry lists none, unlike the three demonstration devices
    // offered when no scenario is given.
    EXPECT_TRUE(DeviceIds(client).empty());
}

} // namespace
