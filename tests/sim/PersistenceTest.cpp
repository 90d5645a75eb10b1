// SPDX-License-Identifier: GPL-2.0-or-later
// The state file: what was accepted comes back after a restart, even when
// the service is killed at any moment, and the file always parses.
#include "driver/control_interface.h"
#include "tests/common/SimProcess.h"
#include "tests/common/WireClient.h"

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <chrono>
#include <random>
#include <set>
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

std::set<std::string> FolderEntries(const std::string& folder)
{
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        names.insert(entry.path().filename().string());
    return names;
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
    const plat::CUniqueFd event = simtest::RegisterNewEvent(client);
    std::filesystem::remove_all(folder);

    const std::uint32_t size = 1024;
    EXPECT_EQ(client.Request(IOCTL_ZAV_USB_SET_ASIO_BUFFER_SIZE, &size, 4, 0).status, ERROR_GEN_FAILURE);
    EXPECT_EQ(Rename(client, 100, "Lost", 0), ERROR_GEN_FAILURE);
    EXPECT_EQ(CWireClient::As<std::uint32_t>(client.Request(IOCTL_ZAV_USB_GET_ASIO_BUFFER_SIZE, 4)), 512u);
    EXPECT_EQ(sim.State()["devices"][0]["name"], "Alpha");
    EXPECT_FALSE(simtest::WaitEvent(event.Get(), 0)) << "nothing changed, so nothing is announced";

    std::filesystem::create_directory(folder);
    EXPECT_EQ(client.Request(IOCTL_ZAV_USB_SET_ASIO_BUFFER_SIZE, &size, 4, 0).status, ERROR_SUCCESS);
    EXPECT_TRUE(std::filesystem::exists(folder + "/state.json"));

    // The new text is written, but cannot take the place of a folder: the
    // change is refused and its temporary file goes.
    std::filesystem::remove(folder + "/state.json");
    std::filesystem::create_directory(folder + "/state.json");
    const std::uint32_t other = 2048;
    EXPECT_EQ(client.Request(IOCTL_ZAV_USB_SET_ASIO_BUFFER_SIZE, &other, 4, 0).status, ERROR_GEN_FAILURE);
    EXPECT_EQ(FolderEntries(folder), (std::set<std::string> {"state.json"}));
}

// In a folder others can write, whatever waits at the names the service
// might write through is left alone: the state goes to a file of its own,
// private to its owner.
TEST(SimPersistence, NothingPlantedBesideTheStateFileIsWrittenThrough)
{
    // Files are another user's, as in a shared folder; named as the service
    // names its own temporary files, they must not pass for its leftovers.
    const bool root = geteuid() == 0;
    const struct {
        const char* planted;
        bool link;
        bool leftoverName;
    } cases[] = {{"state.json.tmp", true, false}, {"state.json.tmp", false, false}, {".state.json.tmp", true, false},
                 {"state.json.Ab12Cd", true, true}, {"state.json.Ab12Cd", false, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.planted) + (c.link ? " as a link" : " as a file"));
        // Only root can give a file to another user; one of this user's
        // would rightly pass for a leftover.
        if (!c.link && c.leftoverName && !root)
            continue;
        CTempRuntimeDir runtime;
        const std::string folder = runtime.Path() + "/shared";
        std::filesystem::create_directory(folder);
        const std::string victim = folder + "/victim";
        std::ofstream(victim) << "precious";
        const std::string planted = folder + "/" + c.planted;
        if (c.link) {
            ASSERT_EQ(symlink(victim.c_str(), planted.c_str()), 0);
        } else {
            std::ofstream(planted) << "planted";
            ASSERT_EQ(chmod(planted.c_str(), 0666), 0);
            if (root) {
                ASSERT_EQ(lchown(planted.c_str(), 65534, 65534), 0);
            }
        }
        struct stat before {};
        ASSERT_EQ(lstat(planted.c_str(), &before), 0);
        {
            CSimProcess sim(kScenario, {"--state", folder + "/state.json"});
            CWireClient client;
            ASSERT_EQ(Rename(client, 100, "Changed", 0), ERROR_SUCCESS);
        }
        EXPECT_EQ(FileText(victim), "precious");
        struct stat after {};
        ASSERT_EQ(lstat(planted.c_str(), &after), 0);
        EXPECT_EQ(after.st_ino, before.st_ino);
        if (!c.link) {
            EXPECT_EQ(FileText(planted), "planted");
        }
        struct stat state {};
        ASSERT_EQ(lstat((folder + "/state.json").c_str(), &state), 0);
        EXPECT_TRUE(S_ISREG(state.st_mode));
        EXPECT_EQ(state.st_mode & 0777, 0600u);
        EXPECT_NE(FileText(folder + "/state.json").find("Changed"), std::string::npos);
        EXPECT_EQ(FolderEntries(folder), (std::set<std::string> {"state.json", "victim", c.planted}));
    }
}

// A state path the service could not keep is refused before anything is
// served, in one line that names it once: a link (the rename would replace
// the link and never update the file it names), anything but a regular file,
// the scenario itself however it is spelt, and a file that cannot be read.
TEST(SimPersistence, AStatePathItCannotKeepIsRefusedInOneLineNamingItOnce)
{
    CTempRuntimeDir runtime;
    const std::string folder = runtime.Path();
    const std::string scenario = folder + "/scenario.json";
    std::ofstream(scenario) << kScenario;
    const std::string kept = folder + "/kept.json";
    std::ofstream(kept) << R"({"asioBufferSize": 1024})";
    ASSERT_EQ(symlink(kept.c_str(), (folder + "/link.json").c_str()), 0);
    ASSERT_EQ(symlink((folder + "/nowhere.json").c_str(), (folder + "/dangling.json").c_str()), 0);
    std::filesystem::create_directory(folder + "/folder.json");
    ASSERT_EQ(mkfifo((folder + "/fifo.json").c_str(), 0600), 0);
    ASSERT_EQ(link(scenario.c_str(), (folder + "/hard.json").c_str()), 0);
    std::ofstream(folder + "/huge.json") << std::string(17 * 1024 * 1024, ' ');
    const struct {
        std::string state;
        const char* reason;
    } cases[] = {
        {folder + "/link.json", "symbolic link"},
        {folder + "/dangling.json", "symbolic link"},
        {folder + "/folder.json", "not a regular file"},
        {folder + "/fifo.json", "not a regular file"},
        {scenario, "scenario"},
        {folder + "/./scenario.json", "scenario"},
        {folder + "/hard.json", "scenario"},
        {folder + "/huge.json", "16 MiB"},
        {kept + "/state.json", "Not a directory"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.state);
        std::string err;
        try {
            CSimProcess sim({}, {"--scenario", scenario, "--state", c.state});
            ADD_FAILURE() << "served";
            continue;
        } catch (const std::runtime_error& error) {
            err = error.what();
        }
        EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
        EXPECT_NE(err.find(c.reason), std::string::npos) << err;
        EXPECT_EQ(err.find(c.state), err.rfind(c.state)) << err;
        EXPECT_FALSE(std::filesystem::exists(CSimProcess::DevicePath()));
    }
    EXPECT_EQ(FileText(scenario), kScenario);
    EXPECT_EQ(FileText(kept), R"({"asioBufferSize": 1024})");
    EXPECT_TRUE(std::filesystem::is_symlink(folder + "/link.json"));
    EXPECT_FALSE(std::filesystem::exists(folder + "/nowhere.json"));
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
                if (random() % 2 == 0) {
                    _ZAV_USB_DEVICE_PROPERTIES properties {};
                    properties.DeviceId = 100;
                    properties.Ranking = 0;
                    std::memcpy(properties.DeviceName, name.data(), name.size());
                    frame = simtest::RequestFrame(IOCTL_ZAV_USB_SET_DEVICE_PROPERTIES, &properties, sizeof properties, 0);
                    change = {"name", name};
                } else {
                    const std::uint32_t size = 64 + static_cast<std::uint32_t>(random() % 4000);
                    frame = simtest::RequestFrame(IOCTL_ZAV_USB_SET_ASIO_BUFFER_SIZE, &size, sizeof size, 0);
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
    // A kill in the middle of a write leaves its temporary file; the next
    // start clears it.
    EXPECT_EQ(FolderEntries(runtime.Path()).count("state.json"), 1u);
    for (const std::string& name : FolderEntries(runtime.Path()))
        EXPECT_NE(name.rfind("state.json.", 0), 0u) << name;
}

} // namespace
