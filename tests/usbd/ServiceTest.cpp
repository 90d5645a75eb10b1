// SPDX-License-Identifier: GPL-2.0-or-later
// merlox-usbd as a whole: a real service process between a umockdev test bed
// with recorded stream files and a private PipeWire, checked through the
// control device and through PipeWire's own tools.
#include "HwTestBed.h"
#include "MockControls.h"

#include "tests/common/PipeWireProcess.h"
#include "tests/common/SimProcess.h"
#include "tests/common/Subprocess.h"
#include "tests/common/UsbdProcess.h"
#include "tests/common/WireClient.h"

#include "driver/control_interface.h"
#include "platform/Namespace.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <umockdev.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

using pwtest::CPipeWireProcess;
using simtest::CWireClient;
using simtest::SReply;
using usbd::test::CHwTestBed;
using usbdtest::CUsbdProcess;

using Rates = std::vector<std::uint32_t>;
using Names = std::vector<std::string>;

constexpr unsigned int kCard = 1; // the card of usb-card.umockdev
// The card's sysfs path; the arrival test sends it a `change` uevent so the service lists the
// cards again after a removal.
constexpr const char* kCardSysPath = "/sys/devices/pci0000:00/0000:00:14.0/usb1/1-2/1-2:1.0/sound/card1";
// SetUp writes this recording, so every test starts with the card's stream stopped. The running
// one below carries altset 3 on endpoint 4.
constexpr const char* kStopped = "interface-2x2-implicit-feedback-stopped.txt";
constexpr const char* kRunning = "interface-8x8-altsets.txt";

// Reads a whole recording from the MERLOX_USBD_RECORDINGS folder. A recording that cannot be
// opened leaves the ifstream failed, so the test throws rather than serving an empty stream file.
std::string Recording(const std::string& name)
{
    std::ifstream file(std::string(MERLOX_USBD_RECORDINGS) + "/" + name, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    if (!file)
        throw std::runtime_error("cannot read the recording " + name);
    return text.str();
}

// Asks again until `done` holds; what another process does has no event here.
template <typename Predicate>
bool Eventually(Predicate done)
{
    // Polls every 20 ms for at most 10 s and returns false on the deadline, so the caller's EXPECT
    // or ASSERT reports the timeout.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!done()) {
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

// Asks for exactly sizeof(Record) bytes and views the reply as that record. The status goes out
// through the optional pointer, so a test can check a refused request.
template <typename Record>
Record Read(CWireClient& client, std::uint32_t code, std::uint32_t* status = nullptr)
{
    const SReply reply = client.Request(code, sizeof(Record));
    if (status != nullptr)
        *status = reply.status;
    return CWireClient::As<Record>(reply);
}

// Like Read, but the request carries one 32-bit identifier of a device or channel.
template <typename Record>
Record ReadFor(CWireClient& client, std::uint32_t code, std::uint32_t id, std::uint32_t* status = nullptr)
{
    const SReply reply = client.RequestU32(code, id, sizeof(Record));
    if (status != nullptr)
        *status = reply.status;
    return CWireClient::As<Record>(reply);
}

// Sends the record as input and asks for no output bytes; only the reply's status is returned.
template <typename Record>
std::uint32_t Write(CWireClient& client, std::uint32_t code, const Record& record)
{
    return client.Request(code, &record, sizeof record, 0).status;
}

// Wraps the value in a _ZAV_USB_SETTING_VALUE whose first field is 0; used for the rate and the
// rate mode.
std::uint32_t SetValue(CWireClient& client, std::uint32_t code, std::uint32_t value)
{
    return Write(client, code, _ZAV_USB_SETTING_VALUE {0, value});
}

// The buffer size goes as a bare 32-bit value, not inside a setting record.
std::uint32_t SetBufferSize(CWireClient& client, std::uint32_t size)
{
    return client.Request(IOCTL_ZAV_USB_SET_ASIO_BUFFER_SIZE, &size, sizeof size, 0).status;
}

// Any failing status becomes nullopt. The PipeWire tests rely on this to tell a missing connection
// from a size.
std::optional<std::uint32_t> BufferSize(CWireClient& client)
{
    const SReply reply = client.Request(IOCTL_ZAV_USB_GET_ASIO_BUFFER_SIZE, 4);
    if (reply.status != ERROR_SUCCESS)
        return std::nullopt;
    return CWireClient::As<std::uint32_t>(reply);
}

// The count is clamped to kMaxDevices before building the vector, so a wrong count cannot read
// past DeviceIds.
std::vector<std::uint32_t> DeviceIds(CWireClient& client)
{
    const auto list = Read<_ZAV_USB_DEVICE_LIST>(client, IOCTL_ZAV_USB_GET_DEVICE_LIST);
    return {list.DeviceIds, list.DeviceIds + zav::ClampCount(list.DeviceCount, zav::kMaxDevices)};
}

// Tests that work on the single test bed card fail with the listed count when there are none or
// several.
std::uint32_t OnlyDevice(CWireClient& client)
{
    const std::vector<std::uint32_t> ids = DeviceIds(client);
    if (ids.size() != 1)
        throw std::runtime_error("expected one device, the service lists " + std::to_string(ids.size()));
    return ids[0];
}

_ZAV_USB_DEVICE_PROPERTIES Properties(CWireClient& client, std::uint32_t id)
{
    return ReadFor<_ZAV_USB_DEVICE_PROPERTIES>(client, IOCTL_ZAV_USB_GET_DEVICE_PROPERTIES, id);
}

// Builds the string from the fixed field up to zav::FieldLength, so the read never leaves the N
// bytes.
template <std::size_t N>
std::string Text(const char (&field)[N])
{
    return {field, zav::FieldLength(field)};
}

// The hardware names of the listed channels, inputs then outputs.
std::pair<Names, Names> HardwareNames(CWireClient& client)
{
    // Makes one channel-properties request per listed identifier, each list clamped to
    // kMaxChannels; the pair keeps inputs first.
    const auto list = Read<_ZAV_USB_CHANNEL_LIST>(client, IOCTL_ZAV_USB_GET_CHANNEL_LIST);
    const auto names = [&client](const std::uint32_t* ids, std::uint32_t count) {
        Names result;
        for (std::uint32_t i = 0; i < zav::ClampCount(count, zav::kMaxChannels); ++i)
            result.push_back(Text(
                ReadFor<_ZAV_USB_CHANNEL_PROPERTIES>(client, IOCTL_ZAV_USB_GET_CHANNEL_PROPERTIES, ids[i]).HardwareName));
        return result;
    };
    return {names(list.InputChannelIds, list.InputChannelCount), names(list.OutputChannelIds, list.OutputChannelCount)};
}

// The plug's rate count is clamped to kMaxSamplingRates before the rates are copied.
Rates PlugRates(const _ZAV_USB_PLUG_INFO& plug)
{
    return {plug.SamplingRates, plug.SamplingRates + zav::ClampCount(plug.SamplingRateCount, zav::kMaxSamplingRates)};
}

// A private PipeWire, the test bed's card with a recorded stream file, and
// the service between them; each test starts from fresh ones.
class UsbdServiceTest : public ::testing::Test {
protected:
    // Only the card and its stream file are set up here. Each test calls Serve itself, so it can
    // first swap the recording or, in the subclass, attach controls.
    void SetUp() override
    {
        m_bed.Load("usb-card.umockdev");
        m_usbd.WriteStreamFile(kCard, Recording(kStopped));
    }

    // Starts the service and waits until it has reached PipeWire.
    void Serve()
    {
        m_usbd.Start();
        ASSERT_TRUE(m_usbd.WaitPipeWire()) << m_usbd.ErrorOutput();
    }

    // Members are built in declaration order and destroyed in reverse. PipeWire comes up before
    // the test bed and the service, and the service goes first at teardown.
    CPipeWireProcess m_pipeWire;
    CHwTestBed m_bed;
    // Built with EStart::Later, so no service runs until Serve or Start.
    CUsbdProcess m_usbd {CUsbdProcess::EStart::Later};
};

TEST_F(UsbdServiceTest, EveryReadAnswersForATestBedCard)
{
    Serve();
    CWireClient client;
    const std::uint32_t id = OnlyDevice(client);

    const auto properties = Properties(client, id);
    EXPECT_EQ(properties.DeviceId, id);
    EXPECT_EQ(Text(properties.DeviceName), "Audio 4x4");
    EXPECT_EQ(Text(properties.SerialNumber), "SN0042");

    // This card lists two inputs and two outputs, both pairs named FL and FR.
    EXPECT_EQ(HardwareNames(client), (std::pair<Names, Names> {{"FL", "FR"}, {"FL", "FR"}}));

    std::uint32_t status = 0;
    const auto rateInfo = Read<_ZAV_USB_SAMPLING_RATE_INFO>(client, IOCTL_ZAV_USB_GET_SAMPLING_RATE_INFO, &status);
    ASSERT_EQ(status, ERROR_SUCCESS);
    EXPECT_EQ(Rates(rateInfo.SamplingRates, rateInfo.SamplingRates + rateInfo.SamplingRateCount),
              (Rates {44100, 48000, 88200, 96000, 176400, 192000}));
    // PipeWire's clock.rate setting is text, so the current rate is compared as a decimal string.
    EXPECT_EQ(std::to_string(rateInfo.CurrentSamplingRate), m_pipeWire.Metadata("settings", "clock.rate"));

    // No selector on this card (its control device is not emulated): the one
    // clock it runs on.
    const auto synch = ReadFor<_ZAV_USB_DEVICE_SYNCH_MODE_INFO>(client, IOCTL_ZAV_USB_GET_DEVICE_SYNCH_MODE_INFO, id,
                                                                &status);
    ASSERT_EQ(status, ERROR_SUCCESS);
    EXPECT_EQ(synch.SourceCount, 1u);
    EXPECT_EQ(synch.CurrentSource.SourceId, synch.Sources[0].SourceId);

    // The buffer size must match clock.quantum; value_or(0) turns a refused read into a mismatch
    // instead of a crash.
    EXPECT_EQ(std::to_string(BufferSize(client).value_or(0)), m_pipeWire.Metadata("settings", "clock.quantum"));
    const auto statistics = Read<_ZAV_USB_ASIO_STATISTICS>(client, IOCTL_ZAV_USB_GET_ASIO_STATISTICS, &status);
    EXPECT_EQ(status, ERROR_SUCCESS);
    EXPECT_EQ(statistics.DropOutCount, 0u);

    // The implicit-feedback card is clocked by itself.
    EXPECT_EQ(Read<_ZAV_USB_CLOCK_MASTER>(client, IOCTL_ZAV_USB_GET_CLOCK_MASTER).ClockMaster, 1u);

    const auto driver = Read<_ZAV_USB_DRIVER_INFO>(client, IOCTL_ZAV_USB_GET_DRIVER_INFO);
    std::string versions;
    ASSERT_EQ(m_pipeWire.Run({"pipewire", "--version"}, &versions), 0);
    // The driver identity is built from the libpipewire version that `pipewire --version` reports
    // after this phrase. The three numbers are parsed and then narrowed to 8 bits each, as
    // DriverIdentity takes them.
    const std::size_t linked = versions.find("Linked with libpipewire ");
    ASSERT_NE(linked, std::string::npos) << versions;
    unsigned int major = 0, minor = 0, micro = 0;
    ASSERT_EQ(std::sscanf(versions.c_str() + linked, "Linked with libpipewire %u.%u.%u", &major, &minor, &micro), 3);
    EXPECT_EQ(driver.Reserved, zav::DriverIdentity(zav::EDriverKind::LinuxService, static_cast<std::uint8_t>(major),
                                                   static_cast<std::uint8_t>(minor), static_cast<std::uint8_t>(micro)));
}

// Channels and rates are read when the service starts. So each case writes its recording, starts a
// fresh service and stops it at the end, before the next Serve.
TEST_F(UsbdServiceTest, ChannelsAndRatesComeFromTheStreamFile)
{
    struct SCase {
        const char* recording;
        Names inputs;
        Names outputs;
        Rates rates;
    };
    const SCase cases[] = {
        {"capture-4ch-fl-fr-fc-lfe.txt", {"FL", "FR", "FC", "LFE"}, {"FL", "FR"}, {48000}},
        {"interface-18x18-no-channel-map.txt", {"Input 1", "Input 2", "Input 3"}, {"Output 1", "Output 2"},
         {44100, 48000, 88200, 96000}},
        {"continuous-range-full-speed.txt", {}, {"FL", "FR"}, {8000, 11025, 16000, 22050, 32000, 44100, 48000}},
        {"headset-16k-mono.txt", {"MONO"}, {"MONO"}, {16000}},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.recording);
        m_usbd.WriteStreamFile(kCard, Recording(c.recording));
        Serve();
        CWireClient client;
        const auto [inputs, outputs] = HardwareNames(client);
        // The 18x18 interface: the first names tell the numbering.
        EXPECT_EQ(Names(inputs.begin(), inputs.begin() + std::min(inputs.size(), c.inputs.size())), c.inputs);
        EXPECT_EQ(Names(outputs.begin(), outputs.begin() + std::min(outputs.size(), c.outputs.size())), c.outputs);
        const auto info = Read<_ZAV_USB_SAMPLING_RATE_INFO>(client, IOCTL_ZAV_USB_GET_SAMPLING_RATE_INFO);
        // Clamped to eight, the most rates the offered list can hold.
        EXPECT_EQ(Rates(info.SamplingRates, info.SamplingRates + zav::ClampCount(info.SamplingRateCount, 8)), c.rates);
        m_usbd.Stop();
    }
}

// The service starts once with the stopped file. Each case rewrites the stream file just before
// its request, so the plug states must follow the file at request time, not at start.
TEST_F(UsbdServiceTest, StreamInfoIsReadAtTheTimeOfTheRequest)
{
    struct SPlug {
        std::uint32_t state;
        std::uint32_t streamNumber;
        std::uint32_t rate;
    };
    struct SCase {
        const char* recording;
        SPlug out;
        SPlug in;
        SPlug synchIn;
    };
    const SCase cases[] = {
        {kStopped, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}},
        // Altset 3 on endpoint 4 with its feedback on endpoint 5; 176402 Hz measured.
        {kRunning, {3, 4, 176400}, {0, 0, 0}, {3, 5, 176400}},
        {"dac-running-explicit-feedback-old-kernel.txt", {3, 1, 44100}, {0, 0, 0}, {0, 0, 0}},
        {"onboard-playback-running-adaptive.txt", {3, 6, 48000}, {0, 0, 0}, {0, 0, 0}},
    };
    Serve();
    CWireClient client;
    const std::uint32_t id = OnlyDevice(client);
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.recording);
        m_usbd.WriteStreamFile(kCard, Recording(c.recording));
        std::uint32_t status = 0;
        const auto info = ReadFor<_ZAV_USB_STREAM_INFO>(client, IOCTL_ZAV_USB_GET_STREAM_INFO, id, &status);
        ASSERT_EQ(status, ERROR_SUCCESS);
        // Each plug is paired with its expected state, stream number and rate. The AudioIn plug
        // stays zero in every recording here.
        for (const auto& [plug, expected] : {std::pair {&info.AudioOutPlug, c.out}, std::pair {&info.AudioInPlug, c.in},
                                             std::pair {&info.SynchInPlug, c.synchIn}}) {
            EXPECT_EQ(plug->PlugState, expected.state);
            EXPECT_EQ(plug->StreamNumber, expected.streamNumber);
            EXPECT_EQ(plug->CurrentSamplingRate, expected.rate);
        }
    }
    // Back on the stopped recording, the output plug lists the card's six rates.
    m_usbd.WriteStreamFile(kCard, Recording(kStopped));
    const auto stopped = ReadFor<_ZAV_USB_STREAM_INFO>(client, IOCTL_ZAV_USB_GET_STREAM_INFO, id);
    EXPECT_EQ(PlugRates(stopped.AudioOutPlug), (Rates {44100, 48000, 88200, 96000, 176400, 192000}));
}

// Rate mode 0 with a rate forces clock.force-rate. Rate mode 1 clears it to "0" and leaves the
// offered rates in clock.allowed-rates.
TEST_F(UsbdServiceTest, RateAndBufferWritesReachPipeWire)
{
    Serve();
    CWireClient client;

    ASSERT_EQ(SetValue(client, IOCTL_ZAV_USB_SET_SAMPLING_RATE_MODE, 0), ERROR_SUCCESS);
    ASSERT_EQ(SetValue(client, IOCTL_ZAV_USB_SET_SAMPLING_RATE, 96000), ERROR_SUCCESS);
    EXPECT_EQ(m_pipeWire.Metadata("settings", "clock.force-rate"), "96000");
    EXPECT_EQ(Read<_ZAV_USB_SAMPLING_RATE_INFO>(client, IOCTL_ZAV_USB_GET_SAMPLING_RATE_INFO).CurrentSamplingRate,
              96000u);

    ASSERT_EQ(SetValue(client, IOCTL_ZAV_USB_SET_SAMPLING_RATE_MODE, 1), ERROR_SUCCESS);
    EXPECT_EQ(m_pipeWire.Metadata("settings", "clock.force-rate"), "0");
    const std::string allowed = m_pipeWire.Metadata("settings", "clock.allowed-rates").value_or("");
    // Each offered rate is looked up as a substring of the allowed-rates text.
    for (const char* rate : {"44100", "48000", "88200", "96000", "176400", "192000"})
        EXPECT_NE(allowed.find(rate), std::string::npos) << rate << " missing from " << allowed;

    struct SCase {
        std::uint32_t size;
        std::uint32_t status;
        const char* forced; // clock.force-quantum afterwards
    };
    // A refused size leaves clock.force-quantum at the last accepted one, 256, and the final 1024
    // is what BufferSize reads back.
    const SCase cases[] = {
        {256, ERROR_SUCCESS, "256"},
        {300, ERROR_INVALID_PARAMETER, "256"}, // PipeWire would round it
        {0, ERROR_INVALID_PARAMETER, "256"},
        {1u << 20, ERROR_INVALID_PARAMETER, "256"}, // beyond clock.max-quantum
        {1024, ERROR_SUCCESS, "1024"},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.size);
        EXPECT_EQ(SetBufferSize(client, c.size), c.status);
        EXPECT_EQ(m_pipeWire.Metadata("settings", "clock.force-quantum"), c.forced);
    }
    EXPECT_EQ(BufferSize(client), 1024u);
}

// Each write runs against a stopped and then a running stream. Rate mode 0 is set first so rate
// writes are taken as fixed rates. Only the offered-rate change differs between the two, refused
// with STREAMING_ACTIVE while streaming.
TEST_F(UsbdServiceTest, WhatTheHardwareCannotDoIsRefused)
{
    Serve();
    CWireClient client;
    const std::uint32_t id = OnlyDevice(client);
    ASSERT_EQ(SetValue(client, IOCTL_ZAV_USB_SET_SAMPLING_RATE_MODE, 0), ERROR_SUCCESS);

    struct SCase {
        const char* what;
        std::uint32_t (*write)(CWireClient&, std::uint32_t id);
        std::uint32_t stopped;
        std::uint32_t running;
    };
    const SCase cases[] = {
        {"a rate not offered",
         [](CWireClient& c, std::uint32_t) { return SetValue(c, IOCTL_ZAV_USB_SET_SAMPLING_RATE, 32000); },
         ERROR_INVALID_PARAMETER, ERROR_INVALID_PARAMETER},
        {"an offered rate",
         [](CWireClient& c, std::uint32_t) { return SetValue(c, IOCTL_ZAV_USB_SET_SAMPLING_RATE, 48000); },
         ERROR_SUCCESS, ZAV_USB_STATUS_STREAMING_ACTIVE},
        {"the clock source in use",
         [](CWireClient& c, std::uint32_t device) {
             const auto info =
                 ReadFor<_ZAV_USB_DEVICE_SYNCH_MODE_INFO>(c, IOCTL_ZAV_USB_GET_DEVICE_SYNCH_MODE_INFO, device);
             return Write(c, IOCTL_ZAV_USB_SET_DEVICE_SYNCH_MODE,
                          _ZAV_USB_DEVICE_SYNCH_MODE {device, info.CurrentSource.SourceType,
                                                      info.CurrentSource.SourceId});
         },
         ERROR_SUCCESS, ERROR_SUCCESS},
        {"a clock source the card does not have",
         [](CWireClient& c, std::uint32_t device) {
             return Write(c, IOCTL_ZAV_USB_SET_DEVICE_SYNCH_MODE, _ZAV_USB_DEVICE_SYNCH_MODE {device, 0, 2});
         },
         ERROR_INVALID_PARAMETER, ERROR_INVALID_PARAMETER},
        {"the clock master it has",
         [](CWireClient& c, std::uint32_t) {
             return Write(c, IOCTL_ZAV_USB_SET_CLOCK_MASTER, _ZAV_USB_CLOCK_MASTER {0, 1, 0});
         },
         ERROR_SUCCESS, ERROR_SUCCESS},
        {"the other clock master",
         [](CWireClient& c, std::uint32_t) {
             return Write(c, IOCTL_ZAV_USB_SET_CLOCK_MASTER, _ZAV_USB_CLOCK_MASTER {0, 0, 0});
         },
         ERROR_NOT_SUPPORTED, ERROR_NOT_SUPPORTED},
    };
    // `recording` is one of the two named constants, so comparing the pointer with kStopped picks
    // the expected column.
    for (const char* recording : {kStopped, kRunning}) {
        m_usbd.WriteStreamFile(kCard, Recording(recording));
        for (const SCase& c : cases) {
            SCOPED_TRACE(std::string(recording) + ": " + c.what);
            EXPECT_EQ(c.write(client, id), recording == kStopped ? c.stopped : c.running);
        }
    }
    // Only the 48000 write on the stopped stream succeeded, and the running-stream one changed
    // nothing, so the forced rate stays 48000.
    EXPECT_EQ(m_pipeWire.Metadata("settings", "clock.force-rate"), "48000");
}

// Names written through the control device must reach the state file. After a kill, with no
// orderly shutdown, a restarted service must show them again under the same card identifier.
TEST_F(UsbdServiceTest, NamesAreKeptAndSurviveAKill)
{
    Serve();
    std::uint32_t id = 0;
    std::uint32_t channel = 0;
    {
        CWireClient client;
        id = OnlyDevice(client);
        auto properties = Properties(client, id);
        std::strcpy(properties.DeviceName, "Desk interface");
        ASSERT_EQ(Write(client, IOCTL_ZAV_USB_SET_DEVICE_PROPERTIES, properties), ERROR_SUCCESS);

        // The second output channel, whose hardware name is FR, as the end of the test checks.
        channel = Read<_ZAV_USB_CHANNEL_LIST>(client, IOCTL_ZAV_USB_GET_CHANNEL_LIST).OutputChannelIds[1];
        auto channelProperties = ReadFor<_ZAV_USB_CHANNEL_PROPERTIES>(client, IOCTL_ZAV_USB_GET_CHANNEL_PROPERTIES,
                                                                      channel);
        std::strcpy(channelProperties.ChannelName, "Monitor R");
        ASSERT_EQ(Write(client, IOCTL_ZAV_USB_SET_CHANNEL_PROPERTIES, channelProperties), ERROR_SUCCESS);
    }
    // The state file lists the output by hardware name where none was set, so the first output
    // appears as FL.
    const nlohmann::json kept = nlohmann::json::parse(m_usbd.StateText());
    ASSERT_EQ(kept.at("devices").size(), 1u) << kept;
    EXPECT_EQ(kept["devices"][0].at("name"), "Desk interface");
    EXPECT_EQ(kept["devices"][0].at("outputs"), (nlohmann::json {"FL", "Monitor R"}));

    // Kill rather than Stop: the names must already be on disk, not written on the way out.
    m_usbd.Kill();
    Serve();
    CWireClient client;
    ASSERT_EQ(OnlyDevice(client), id) << "the card's identifier changed across a restart";
    EXPECT_EQ(Text(Properties(client, id).DeviceName), "Desk interface");
    const auto channelProperties = ReadFor<_ZAV_USB_CHANNEL_PROPERTIES>(client, IOCTL_ZAV_USB_GET_CHANNEL_PROPERTIES,
                                                                        channel);
    EXPECT_EQ(Text(channelProperties.ChannelName), "Monitor R");
    EXPECT_EQ(Text(channelProperties.HardwareName), "FR");
}

// Another program changes PipeWire's settings metadata. The service must queue a notification of
// type 2, answer reads with the new value and, in time, write it into its state file.
TEST_F(UsbdServiceTest, AnotherProgramsSettingsAreNotifiedAndAdopted)
{
    struct SCase {
        const char* key;
        const char* value;
        std::uint32_t (*read)(CWireClient&); // what the panel reads then
        std::uint32_t expected;
        nlohmann::json kept; // in the state file
    };
    const SCase cases[] = {
        {"clock.force-quantum", "256", [](CWireClient& c) { return BufferSize(c).value_or(0); }, 256,
         {{"asioBufferSize", 256}}},
        {"clock.force-rate", "96000",
         [](CWireClient& c) {
             return Read<_ZAV_USB_SAMPLING_RATE_INFO>(c, IOCTL_ZAV_USB_GET_SAMPLING_RATE_INFO).CurrentSamplingRate;
         },
         96000, {{"samplingRateMode", 0}, {"samplingRate", 96000}}},
        {"clock.force-rate", "0",
         [](CWireClient& c) { return CWireClient::As<_ZAV_USB_SETTING_VALUE>(
                                  c.Request(IOCTL_ZAV_USB_GET_SAMPLING_RATE_MODE, sizeof(_ZAV_USB_SETTING_VALUE)))
                                  .Value; },
         1, {{"samplingRateMode", 1}}},
    };
    Serve();
    CWireClient client;
    // Registered before any metadata change, so the first notification is not missed.
    const plat::CUniqueFd event = simtest::RegisterNewEvent(client);
    for (const SCase& c : cases) {
        SCOPED_TRACE(std::string(c.key) + " " + c.value);
        m_pipeWire.SetMetadata("settings", c.key, c.value);
        ASSERT_TRUE(simtest::WaitEvent(event.Get(), 10000)) << "no notification for another program's setting";
        std::uint32_t status = 0;
        const auto notification = Read<_ZAV_USB_NOTIFICATION>(client, IOCTL_ZAV_USB_GET_NOTIFICATION, &status);
        ASSERT_EQ(status, ERROR_SUCCESS);
        EXPECT_EQ(notification.NotificationType, 2u);
        EXPECT_EQ(c.read(client), c.expected);
        // The state file is written on the service's own schedule, so it is polled. Only the
        // case's keys are compared, and a missing key reads as JSON null.
        EXPECT_TRUE(Eventually([this, &c] {
            const nlohmann::json kept = nlohmann::json::parse(m_usbd.StateText());
            for (const auto& [key, value] : c.kept.items()) {
                if (kept.value(key, nlohmann::json()) != value)
                    return false;
            }
            return true;
        })) << m_usbd.StateText();
        // Drains what is left queued, so the next case's event and GET_NOTIFICATION start from an
        // empty queue.
        while (client.Request(IOCTL_ZAV_USB_GET_NOTIFICATION, sizeof(_ZAV_USB_NOTIFICATION)).status == ERROR_SUCCESS) {
        }
    }
}

TEST_F(UsbdServiceTest, ASecondCardArrivesAndLeaves)
{
    Serve();
    CWireClient client;
    const plat::CUniqueFd event = simtest::RegisterNewEvent(client);
    const std::string interfaces = plat::NamespaceRoot() + "/interfaces";
    // Counts the entries in the namespace's interfaces folder; the service keeps one per listed
    // card there.
    const auto nodeCount = [&interfaces] {
        return std::distance(std::filesystem::directory_iterator(interfaces), std::filesystem::directory_iterator());
    };
    ASSERT_EQ(nodeCount(), 1);
    const std::uint32_t first = OnlyDevice(client);

    // Every notification queued once the event fires: a card's arrival comes
    // as several udev events, and the service may add others.
    const auto expectDeviceListNotice = [&client, &event](const char* what) {
        ASSERT_TRUE(simtest::WaitEvent(event.Get(), 10000)) << "no notification for " << what;
        std::vector<std::uint32_t> types;
        for (;;) {
            std::uint32_t status = 0;
            const auto notification = Read<_ZAV_USB_NOTIFICATION>(client, IOCTL_ZAV_USB_GET_NOTIFICATION, &status);
            if (status != ERROR_SUCCESS)
                break;
            types.push_back(notification.NotificationType);
        }
        // At least one drained notification must be of type 3, the device-list notice, whatever
        // else the service queued.
        EXPECT_NE(std::find(types.begin(), types.end(), 3u), types.end()) << what;
    };
    // The headset's stream file goes in before its device appears, so the service can read it as
    // card 2 arrives.
    m_usbd.WriteStreamFile(2, Recording("headset-16k-mono.txt"));
    m_bed.Load("no-serial.umockdev");
    // The test bed sends one event per device it adds or drops (the USB
    // device, its interface, the card): the first notice may come before
    // the card's own.
    expectDeviceListNotice("the arrival");
    // The first notice may come before the card's own event, so the device list is polled until it
    // shows two cards.
    ASSERT_TRUE(Eventually([&client] { return DeviceIds(client).size() == 2; }));
    EXPECT_TRUE(Eventually([&nodeCount] { return nodeCount() == 2; }));
    const std::vector<std::uint32_t> both = DeviceIds(client);
    // The new card is whichever identifier is not the first one.
    const std::uint32_t headset = both[0] == first ? both[1] : both[0];
    // A 16 kHz headset would leave no rate both cards share: it is left out.
    const auto rates = Read<_ZAV_USB_SAMPLING_RATE_INFO>(client, IOCTL_ZAV_USB_GET_SAMPLING_RATE_INFO);
    EXPECT_EQ(Rates(rates.SamplingRates, rates.SamplingRates + zav::ClampCount(rates.SamplingRateCount, 8)),
              (Rates {44100, 48000, 88200, 96000, 176400, 192000}));

    const char* second = "/sys/devices/pci0000:00/0000:00:14.0/usb1/1-3/1-3:1.0/sound/card2";
    // The kernel drops a card's files before udev says `remove`; the test
    // bed can only send the event of a device it still has. A later event of
    // the first card makes the service list the cards again once the second
    // is gone, whenever it read the `remove`.
    umockdev_testbed_uevent(m_bed.Get(), second, "remove");
    umockdev_testbed_remove_device(m_bed.Get(), second);
    umockdev_testbed_uevent(m_bed.Get(), kCardSysPath, "change");
    expectDeviceListNotice("the removal");
    EXPECT_TRUE(Eventually([&client, first] { return DeviceIds(client) == std::vector<std::uint32_t> {first}; }));
    EXPECT_TRUE(Eventually([&nodeCount] { return nodeCount() == 1; }));
    // A client that still holds the gone card's identifier gets a status.
    std::uint32_t status = 0;
    // Only the status matters; the returned record is ignored.
    ReadFor<_ZAV_USB_DEVICE_PROPERTIES>(client, IOCTL_ZAV_USB_GET_DEVICE_PROPERTIES, headset, &status);
    EXPECT_EQ(status, ERROR_DEVICE_NOT_CONNECTED);
    ReadFor<_ZAV_USB_STREAM_INFO>(client, IOCTL_ZAV_USB_GET_STREAM_INFO, headset, &status);
    EXPECT_EQ(status, ERROR_DEVICE_NOT_CONNECTED);
}

// With PipeWire gone, the service still lists the card. Rate and buffer requests answer
// ERROR_NOT_READY, and the 512 quantum kept in the state file is pushed once PipeWire comes.
TEST_F(UsbdServiceTest, ServesWithoutPipeWireAndAppliesKeptSettingsWhenItComes)
{
    Serve();
    {
        CWireClient client;
        // Sets the 512 that the state file must carry across the restart below.
        ASSERT_EQ(SetBufferSize(client, 512), ERROR_SUCCESS);
    }
    m_usbd.Stop();
    m_pipeWire.Stop();

    m_usbd.Start();
    CWireClient client;
    EXPECT_EQ(DeviceIds(client).size(), 1u);
    std::uint32_t status = 0;
    Read<_ZAV_USB_SAMPLING_RATE_INFO>(client, IOCTL_ZAV_USB_GET_SAMPLING_RATE_INFO, &status);
    EXPECT_EQ(status, ERROR_NOT_READY);
    EXPECT_EQ(SetBufferSize(client, 256), ERROR_NOT_READY);

    m_pipeWire.Start();
    ASSERT_TRUE(m_usbd.WaitPipeWire()) << "no connection to a PipeWire that started later";
    EXPECT_TRUE(Eventually([this] { return m_pipeWire.Metadata("settings", "clock.force-quantum") == "512"; }))
        << "the kept quantum did not reach a PipeWire that started later";
    EXPECT_TRUE(Eventually([&client] { return BufferSize(client) == 512u; }));

    // Killed, it leaves its socket behind; restarted, it gets the settings again.
    m_pipeWire.Kill();
    ASSERT_TRUE(m_usbd.WaitPipeWire(false));
    // Once the service has lost PipeWire, the buffer size has no value, while the device list
    // still answers from the card.
    EXPECT_FALSE(BufferSize(client).has_value());
    EXPECT_EQ(DeviceIds(client).size(), 1u);
    m_pipeWire.Start();
    EXPECT_TRUE(Eventually([this] { return m_pipeWire.Metadata("settings", "clock.force-quantum") == "512"; }))
        << "the kept quantum did not reach a restarted PipeWire";
    EXPECT_TRUE(m_usbd.Running());
}

// Running while the first service serves, a second service or the simulator's serve must exit with
// 1. It writes its program name and the first service's pid to standard error.
TEST_F(UsbdServiceTest, ASecondDriverSaysWhoServesAndEnds)
{
    Serve();
    const std::string expected = "another driver serves this session (pid " + std::to_string(m_usbd.Pid()) + ")\n";
    struct SCase {
        const char* what;
        std::vector<std::string> words;
    };
    const SCase cases[] = {
        {"merlox-usbd", {CUsbdProcess::UsbdPath(), "--state", m_usbd.StatePath() + ".second", "--proc-asound",
                         m_usbd.ProcAsound()}},
        {"merlox-usb-sim serve", {simtest::CSimProcess::SimPath(), "serve"}},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.what);
        std::string err;
        EXPECT_EQ(simtest::RunProgram(c.words, nullptr, &err), 1);
        // The expected prefix is the program's base name: rfind finds the last '/', and with no
        // slash npos + 1 wraps to 0, giving the whole word.
        EXPECT_EQ(err, c.words[0].substr(c.words[0].rfind('/') + 1) + ": " + expected);
    }
    CWireClient client;
    // The first service still answers after both attempts.
    EXPECT_EQ(DeviceIds(client).size(), 1u);
}

// For each bad stream file, the service must start, list the card, keep channel and rate counts
// within their limits and go on answering with ERROR_SUCCESS. It must also still be running at the
// end.
TEST_F(UsbdServiceTest, BadStreamFilesGiveStatusesOrEmptyFields)
{
    const std::string good = Recording(kRunning);
    std::string nonUtf8 = good;
    // Replaces the first "FL" with bytes 0xff 0xfe, which never occur in UTF-8.
    nonUtf8.replace(nonUtf8.find("FL"), 2, "\xff\xfe");
    struct SCase {
        const char* what;
        std::optional<std::string> text; // nullopt: no file
        std::optional<std::size_t> channels; // inputs and outputs, where the text decides it
    };
    const SCase cases[] = {
        {"absent", std::nullopt, 0},
        {"empty", std::string(), 0},
        {"truncated", good.substr(0, good.size() / 3), std::nullopt},
        {"cut inside a line", good.substr(0, good.find("Momentary") + 12), std::nullopt},
        {"garbage", std::string("\x01\x02Playback:\n  Status: Running\n    Channels: -7\n\0\0\0", 44), 0},
        {"not UTF-8", nonUtf8, std::nullopt},
        {"oversized", std::string(4 << 20, 'A'), 0},
        {"endless altsets", "Playback:\n" + std::string(200000, ' ') + "\n  Interface 1\n    Altset 1\n    Channels: 99999999\n",
         std::nullopt},
    };
    // Writes the case's text, or removes the stream file for the absent case.
    const auto place = [this](const std::optional<std::string>& text) {
        if (text)
            m_usbd.WriteStreamFile(kCard, *text);
        else
            m_usbd.RemoveStreamFile(kCard);
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.what);
        place(c.text);
        Serve();
        CWireClient client;
        const std::uint32_t id = OnlyDevice(client);
        const auto [inputs, outputs] = HardwareNames(client);
        EXPECT_LE(inputs.size(), zav::kMaxChannels);
        EXPECT_LE(outputs.size(), zav::kMaxChannels);
        if (c.channels) {
            EXPECT_EQ(inputs.size() + outputs.size(), *c.channels);
        }
        std::uint32_t status = 0;
        Read<_ZAV_USB_SAMPLING_RATE_INFO>(client, IOCTL_ZAV_USB_GET_SAMPLING_RATE_INFO, &status);
        EXPECT_EQ(status, ERROR_SUCCESS);
        // Read at the request: a file that goes bad while served.
        m_usbd.WriteStreamFile(kCard, good);
        place(c.text);
        const auto info = ReadFor<_ZAV_USB_STREAM_INFO>(client, IOCTL_ZAV_USB_GET_STREAM_INFO, id, &status);
        EXPECT_EQ(status, ERROR_SUCCESS);
        EXPECT_LE(info.AudioOutPlug.SamplingRateCount, zav::kMaxSamplingRates);
        // An optional compares equal to 0u only when it holds 0, so cases with nullopt skip these
        // checks.
        if (c.channels == 0u) {
            EXPECT_EQ(info.AudioOutPlug.PlugState, 0u);
            EXPECT_EQ(info.AudioOutPlug.SamplingRateCount, 0u);
        }
        ASSERT_TRUE(m_usbd.Running()) << m_usbd.ErrorOutput();
        m_usbd.Stop();
    }
}

// The card's proc folder is removed while the card is still listed. Stream info then answers
// ERROR_DEVICE_NOT_CONNECTED, and the device properties still give the card's name.
TEST_F(UsbdServiceTest, ACardWhoseFilesAreGoneAnswersWithAStatus)
{
    Serve();
    CWireClient client;
    const std::uint32_t id = OnlyDevice(client);
    // udev has not told the service yet; the kernel's folder is gone already.
    std::filesystem::remove_all(m_usbd.ProcAsound() + "/card1");
    std::uint32_t status = 0;
    ReadFor<_ZAV_USB_STREAM_INFO>(client, IOCTL_ZAV_USB_GET_STREAM_INFO, id, &status);
    EXPECT_EQ(status, ERROR_DEVICE_NOT_CONNECTED);
    EXPECT_EQ(Text(Properties(client, id).DeviceName), "Audio 4x4");
}

// The card's clock selector emulated on its control device: two sources.
class UsbdClockSelectorTest : public UsbdServiceTest {
protected:
    // The controls are attached before Serve, so the service finds the selector on the control
    // device when it starts.
    void SetUp() override
    {
        UsbdServiceTest::SetUp();
        m_controls.Attach(m_bed.Get(), kCard);
        Serve();
    }

    usbd::test::CMockControls m_controls {{{1, "Audio 4x4 Clock Source", usbd::test::EMockType::Enumerated,
                                            {"Internal", "S/PDIF"}, 0, true}}};
};

// The two sources come from the selector's items. A change while the stream runs is refused with
// no write to the control, and once the stream stops exactly one write of item index 1 (S/PDIF)
// reaches the control, and the new current source is read back.
TEST_F(UsbdClockSelectorTest, SourcesComeFromTheSelectorAndAChangeWaitsForTheStreamToStop)
{
    CWireClient client;
    const std::uint32_t id = OnlyDevice(client);
    const auto info = ReadFor<_ZAV_USB_DEVICE_SYNCH_MODE_INFO>(client, IOCTL_ZAV_USB_GET_DEVICE_SYNCH_MODE_INFO, id);
    ASSERT_EQ(info.SourceCount, 2u);
    EXPECT_EQ(Text(info.Sources[0].SourceName), "Internal");
    EXPECT_EQ(Text(info.Sources[1].SourceName), "S/PDIF");
    EXPECT_EQ(info.CurrentSource.SourceId, info.Sources[0].SourceId);

    const _ZAV_USB_DEVICE_SYNCH_MODE toSpdif {id, info.Sources[1].SourceType, info.Sources[1].SourceId};
    m_usbd.WriteStreamFile(kCard, Recording(kRunning));
    EXPECT_EQ(Write(client, IOCTL_ZAV_USB_SET_DEVICE_SYNCH_MODE, toSpdif), ZAV_USB_STATUS_STREAMING_ACTIVE);
    EXPECT_TRUE(m_controls.Writes().empty());

    m_usbd.WriteStreamFile(kCard, Recording(kStopped));
    EXPECT_EQ(Write(client, IOCTL_ZAV_USB_SET_DEVICE_SYNCH_MODE, toSpdif), ERROR_SUCCESS);
    ASSERT_EQ(m_controls.Writes().size(), 1u);
    EXPECT_EQ(m_controls.Writes()[0].value, 1);
    EXPECT_EQ(ReadFor<_ZAV_USB_DEVICE_SYNCH_MODE_INFO>(client, IOCTL_ZAV_USB_GET_DEVICE_SYNCH_MODE_INFO, id)
                  .CurrentSource.SourceId,
              info.Sources[1].SourceId);
}

} // namespace
