// The state file: what was accepted comes back after a restart, even when
// the service is killed at any moment, and the file always parses.
#include "driver/control_interface.h"
#include "tests/common/SimProcess.h"
#include "tests/common/WireClient.h"

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <chrono>
#include <random>
#include <sstream>
#include <thread>

namespace {

using nlohmann::json;
using simtest::CSimProcess;
using simtest::CTempRuntimeDir;
using simtest::CWireClient;

constexpr const char* kScenario = R"({"devices": [
    {"id": 100, "name": "Alpha", "inputs": [{"id": 1001, "hardwareName": "In A"}]},
    {"id": 200, "name": "Beta"}]})";

std::string FileText(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

std::uint32_t Rename(CWireClient& client, std::uint32_t id, const std::string& name, std::uint32_t ranking)
{
    auto properties = CWireClient::As<_ZAV_USB_DEVICE_PROPERTIES>(
        client.RequestU32(IOCTL_ZAV_USB_GET_DEVICE_PROPERTIES, id, sizeof(_ZAV_USB_DEVICE_PROPERTIES)));
    std::memset(properties.DeviceName, 0, sizeof properties.DeviceName);
    std::memcpy(properties.DeviceName, name.data(), name.size());
    properties.Ranking = ranking;
    return client.Request(IOCTL_ZAV_USB_SET_DEVICE_PROPERTIES, &properties, sizeof properties, 0).status;
}

TEST(SimPersistence, EveryUserChangeableValueComesBackAfterARestart)
{
    CTempRuntimeDir runtime;
    const std::string stateFile = runtime.Path() + "/state.json";
    {
        CSimProcess sim(kScenario, {"--state", stateFile});
        CWireClient client;
        ASSERT_EQ(Rename(client, 200, "Front", 0), ERROR_SUCCESS);
        ASSERT_EQ(Rename(client, 100, "Back", 3), ERROR_SUCCESS);
        _ZAV_USB_CHANNEL_PROPERTIES channel {};
        channel.ChannelId = 1001;
        std::strcpy(channel.ChannelName, "Vocals");
        ASSERT_EQ(client.Request(IOCTL_ZAV_USB_SET_CHANNEL_PROPERTIES, &channel, sizeof channel, 0).status, ERROR_SUCCESS);
        const _ZAV_USB_DEVICE_SYNCH_MODE mode {200, 1, 2};
        ASSERT_EQ(client.Request(IOCTL_ZAV_USB_SET_DEVICE_SYNCH_MODE, &mode, sizeof mode, 0).status, ERROR_SUCCESS);
        const std::uint32_t words[][2] = {
            {IOCTL_ZAV_USB_SET_ASIO_NAME_MODE, 0}, {IOCTL_ZAV_USB_SET_STREAMING_MODE, 16},
            {IOCTL_ZAV_USB_SET_ASIO_BUFFER_SIZE, 2048}};
        for (const auto& [code, value] : words)
            ASSERT_EQ(client.Request(code, &value, 4, 0).status, ERROR_SUCCESS);
        const _ZAV_USB_SETTING_VALUE manual {0, 0};
        ASSERT_EQ(client.Request(IOCTL_ZAV_USB_SET_SAMPLING_RATE_MODE, &manual, 8, 0).status, ERROR_SUCCESS);
        const _ZAV_USB_SETTING_VALUE rate {0, 96000};
        ASSERT_EQ(client.Request(IOCTL_ZAV_USB_SET_SAMPLING_RATE, &rate, 8, 0).status, ERROR_SUCCESS);
        const _ZAV_USB_CLOCK_MASTER master {0, 1, 0};
        ASSERT_EQ(client.Request(IOCTL_ZAV_USB_SET_CLOCK_MASTER, &master, 12, 0).status, ERROR_SUCCESS);
        // Not the user's to keep: streaming and the drop-out count.
        ASSERT_EQ(sim.Run({"stream", "start"}), 0);
        ASSERT_EQ(sim.Run({"dropouts", "add", "5"}), 0);
    }
    // The same scenario with the state: the state wins.
    CSimProcess sim(kScenario, {"--state", stateFile});
    const json state = sim.State();
    EXPECT_EQ(state["asioNameMode"], 0);
    EXPECT_EQ(state["streamingMode"], 16);
    EXPECT_EQ(state["asioBufferSize"], 2048);
    EXPECT_EQ(state["samplingRateMode"], 0);
    EXPECT_EQ(state["currentSamplingRate"], 96000);
    EXPECT_EQ(state["clockMaster"], 1);
    EXPECT_EQ(state["streaming"], false);
    EXPECT_EQ(state["dropOuts"], 0);
    ASSERT_EQ(state["devices"].size(), 2u);
    EXPECT_EQ(state["devices"][0]["id"], 200);
    EXPECT_EQ(state["devices"][0]["name"], "Front");
    EXPECT_EQ(state["devices"][0]["currentClockSource"], 2);
    EXPECT_EQ(state["devices"][1]["name"], "Back");
    EXPECT_EQ(state["devices"][1]["ranking"], 3);
    EXPECT_EQ(state["devices"][1]["inputs"][0]["name"], "Vocals");
}

TEST(SimPersistence, AStateFileThatIsNoStateIsRefusedAtStart)
{
    CTempRuntimeDir runtime;
    const std::string stateFile = runtime.Path() + "/state.json";
    std::ofstream(stateFile) << R"({"devices": [{"id": 100, "ranking": "first"}]})";
    EXPECT_THROW(CSimProcess(kScenario, {"--state", stateFile}), std::runtime_error);
    std::ofstream(stateFile) << "{";
    EXPECT_THROW(CSimProcess(kScenario, {"--state", stateFile}), std::runtime_error);
}

// A change that cannot be written is not acknowledged and not kept.
TEST(SimPersistence, AChangeThatCannotBeWrittenIsRefused)
{
    CTempRuntimeDir runtime;
    const std::string folder = runtime.Path() + "/keep";
    std::filesystem::create_directory(folder);
    CSimProcess sim(kScenario, {"--state", folder + "/state.json"});
    CWireClient client;
    const int event = simtest::RegisterNewEvent(client);
    std::filesystem::remove_all(folder);

    const std::uint32_t size = 1024;
    EXPECT_EQ(client.Request(IOCTL_ZAV_USB_SET_ASIO_BUFFER_SIZE, &size, 4, 0).status, ERROR_GEN_FAILURE);
    EXPECT_EQ(Rename(client, 100, "Lost", 0), ERROR_GEN_FAILURE);
    EXPECT_EQ(CWireClient::As<std::uint32_t>(client.Request(IOCTL_ZAV_USB_GET_ASIO_BUFFER_SIZE, 4)), 512u);
    EXPECT_EQ(sim.State()["devices"][0]["name"], "Alpha");
    EXPECT_FALSE(simtest::WaitEvent(event, 0)) << "nothing changed, so nothing is announced";

    std::filesystem::create_directory(folder);
    EXPECT_EQ(client.Request(IOCTL_ZAV_USB_SET_ASIO_BUFFER_SIZE, &size, 4, 0).status, ERROR_SUCCESS);
    EXPECT_TRUE(std::filesystem::exists(folder + "/state.json"));
    close(event);
}

// Renames and settings changes stream in while the service is killed at
// random moments. After each kill the file parses, and after each restart
// every acknowledged change is there: the last acknowledged value, or the
// one that was in flight when the kill came. The rounds stop after a fixed
// time too, so a slow machine (or a sanitizer build) runs fewer of them
// instead of running long.
TEST(SimPersistence, NoAcknowledgedChangeIsLostWhenKilledAtRandomMoments)
{
    CTempRuntimeDir runtime;
    const std::string stateFile = runtime.Path() + "/state.json";
    CSimProcess sim(kScenario, {"--state", stateFile});
    std::mt19937 random(4711);
    std::map<std::string, json> acknowledged;
    constexpr int kMaxRounds = 300;
    const auto stopAt = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    int round = 0;
    for (; round < kMaxRounds && std::chrono::steady_clock::now() < stopAt; ++round) {
        std::optional<std::pair<std::string, json>> inFlight;
        {
            CWireClient client;
            const int changes = static_cast<int>(random() % 6);
            for (int i = 0; i <= changes; ++i) {
                const bool last = i == changes;
                const std::string name = "r" + std::to_string(round) + "-" + std::to_string(i);
                std::pair<std::string, json> change;
                std::vector<std::uint8_t> frame;
                const auto append = [&frame](std::uint32_t word) {
                    for (int b = 0; b < 4; ++b)
                        frame.push_back(static_cast<std::uint8_t>(word >> (8 * b)));
                };
                if (random() % 2 == 0) {
                    _ZAV_USB_DEVICE_PROPERTIES properties {};
                    properties.DeviceId = 100;
                    properties.Ranking = 0;
                    std::memcpy(properties.DeviceName, name.data(), name.size());
                    append(IOCTL_ZAV_USB_SET_DEVICE_PROPERTIES);
                    append(sizeof properties);
                    append(0);
                    const auto* bytes = reinterpret_cast<const std::uint8_t*>(&properties);
                    frame.insert(frame.end(), bytes, bytes + sizeof properties);
                    change = {"name", name};
                } else {
                    const std::uint32_t size = 64 + static_cast<std::uint32_t>(random() % 4000);
                    append(IOCTL_ZAV_USB_SET_ASIO_BUFFER_SIZE);
                    append(4);
                    append(0);
                    append(size);
                    change = {"asioBufferSize", size};
                }
                ASSERT_TRUE(client.SendRaw(frame.data(), frame.size()));
                if (last) {
                    // The kill comes while this one is in flight.
                    inFlight = change;
                    std::this_thread::sleep_for(std::chrono::microseconds(random() % 400));
                    break;
                }
                simtest::SReply reply;
                ASSERT_TRUE(client.ReadReply(reply));
                ASSERT_EQ(reply.status, ERROR_SUCCESS);
                acknowledged[change.first] = change.second;
            }
            sim.Kill();
        }
        const json file = json::parse(FileText(stateFile), nullptr, false);
        ASSERT_FALSE(file.is_discarded()) << "torn state file after round " << round;

        sim.Start();
        CWireClient reader;
        const auto properties = CWireClient::As<_ZAV_USB_DEVICE_PROPERTIES>(
            reader.RequestU32(IOCTL_ZAV_USB_GET_DEVICE_PROPERTIES, 100, sizeof(_ZAV_USB_DEVICE_PROPERTIES)));
        const auto buffer = CWireClient::As<std::uint32_t>(reader.Request(IOCTL_ZAV_USB_GET_ASIO_BUFFER_SIZE, 4));
        const json current = {{"name", std::string(properties.DeviceName, zav::FieldLength(properties.DeviceName))},
                              {"asioBufferSize", buffer}};
        for (const auto& [field, value] : acknowledged) {
            const bool wasInFlight = inFlight && inFlight->first == field && current[field] == inFlight->second;
            EXPECT_TRUE(current[field] == value || wasInFlight)
                << "round " << round << ": " << field << " is " << current[field] << ", acknowledged " << value;
        }
        // What came back is from now on the value to keep.
        for (const auto& [field, value] : current.items())
            if (acknowledged.count(field) != 0 || (inFlight && inFlight->first == field))
                acknowledged[field] = value;
    }
    RecordProperty("rounds", round);
}

} // namespace
