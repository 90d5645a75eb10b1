// SPDX-License-Identifier: GPL-2.0-or-later
// The merlox-usb-sim command line: exit codes and one-line failures, the
// state picture, refusing bad scenarios, and a clean end.
#include "driver/control_interface.h"
#include "platform/Namespace.h"
#include "platform/UniqueFd.h"
#include "sim/CommandProcessor.h"
#include "tests/common/OutputEnd.h"
#include "tests/common/SimProcess.h"
#include "tests/common/WireClient.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <thread>

namespace {

using simtest::CSimProcess;
using simtest::CTempRuntimeDir;

// The vendorId 4660 and productId 22136 of device 1 are 0x1234 and 0x5678, which is how they
// appear in its node name. Device 2 gives neither id.
constexpr const char* kScenario = R"({"devices": [
    {"id": 1, "serial": "S/N 1", "vendorId": 4660, "productId": 22136}, {"id": 2, "serial": "two"}]})";

// Counts newline characters, so one message that ends in a newline counts 1, and text without a
// final newline counts 0.
std::size_t LineCount(const std::string& text)
{
    return static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
}

// Returns the entry names in the interfaces folder under the namespace root. They are returned as
// a set, so their order on disk does not matter.
std::set<std::string> Nodes()
{
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(plat::NamespaceRoot() + "/interfaces"))
        names.insert(entry.path().filename().string());
    return names;
}

// The temporary stream is flushed and closed at the end of its statement, before the path is
// returned for inline use.
std::string WriteFile(const std::string& path, const std::string& text)
{
    std::ofstream(path) << text;
    return path;
}

// Plain decimal and 0x or 0X hex are accepted up to 0xFFFFFFFF. Signs, spaces, trailing letters,
// an empty word, a bare "0x", values one past the limit and the eleven-digit "00000000001" are
// refused.
TEST(SimCommandNumbers, DecimalOrHexadecimalWithinThirtyTwoBits)
{
    const struct {
        const char* word;
        std::optional<std::uint32_t> value;
    } cases[] = {
        {"0", 0u}, {"42", 42u}, {"4294967295", 0xFFFFFFFFu}, {"0xE0000073", 0xE0000073u}, {"0Xff", 255u},
        {"4294967296", std::nullopt}, {"0x100000000", std::nullopt}, {"-1", std::nullopt}, {"", std::nullopt},
        {"0x", std::nullopt}, {"12a", std::nullopt}, {" 1", std::nullopt}, {"+1", std::nullopt},
        {"00000000001", std::nullopt},
    };
    // The word is printed in quotes so that an empty or space-led word shows up in the failure
    // message.
    for (const auto& c : cases)
        EXPECT_EQ(sim::CCommandProcessor::ParseNumber(c.word), c.value) << '"' << c.word << '"';
}

// Every argument list here is wrong in one way. Each has an unknown device, a missing or extra
// word, a non-number, a value past 32 bits, an unknown command, no command at all, or a newline
// inside a word. Each must exit non-zero with one stderr line and nothing on stdout.
TEST(SimCommand, FailuresExitNonZeroWithOneLineOnStderr)
{
    CTempRuntimeDir runtime;
    CSimProcess sim(kScenario);
    const std::vector<std::vector<std::string>> cases = {
        {"plug", "99"}, {"unplug", "0x63"}, {"plug"}, {"plug", "one"}, {"plug", "1", "2"},
        {"stream"}, {"stream", "go"}, {"dropouts", "add"}, {"dropouts", "add", "-1"}, {"dropouts", "sub", "1"},
        {"notify"}, {"notify", "x"}, {"fail", "0x80892804"}, {"fail", "0x1", "5"},
        {"fail", "0x80892804", "5", "0x1FFFFFFFF"}, {"fail", "0x80892804", "5", "1", "x"},
        {"fail", "0x80892804", "5", "1", "1", "1"}, {"log", "--all"}, {"state", "x"}, {"quit", "now"},
        {"frobnicate"}, {}, {"plug", std::string("1\n2")},
    };
    for (const auto& args : cases) {
        std::string out;
        std::string err;
        EXPECT_NE(sim.Run(args, &out, &err), 0) << testing::PrintToString(args);
        // This holds even for "1\n2": the quoted word must not carry its newline into the message.
        EXPECT_EQ(LineCount(err), 1u) << testing::PrintToString(args) << ": " << err;
        EXPECT_TRUE(out.empty()) << testing::PrintToString(args);
    }
    // None of the refused commands may stop the running service.
    EXPECT_TRUE(sim.Running());

    std::string err;
    // Passing nullptr for the output means stdout is not captured.
    EXPECT_NE(sim.Run({"plug", "99"}, nullptr, &err), 0);
    EXPECT_NE(err.find("unknown device"), std::string::npos) << err;
    // Plugging a device that is already connected succeeds, so scripts can repeat plug.
    EXPECT_EQ(sim.Run({"plug", "1"}), 0) << "plugging a connected device is no error";
}

TEST(SimCommand, WithoutAServiceEveryCommandSaysSo)
{
    CTempRuntimeDir runtime;
    // A killed service leaves its sockets behind; nothing answers on them.
    CSimProcess sim;
    // After Kill the socket files remain but nothing accepts on them. Each command must then
    // report "no service running" in one line.
    sim.Kill();
    for (const std::vector<std::string>& args : {std::vector<std::string> {"state"}, {"plug", "1"}, {"quit"},
                                                {"stream", "start"}, {"log", "--clear"}}) {
        std::string err;
        EXPECT_NE(sim.Run(args, nullptr, &err), 0);
        EXPECT_EQ(LineCount(err), 1u) << err;
        EXPECT_NE(err.find("no service running"), std::string::npos) << err;
    }
}

// Each command's effect shows up in the state JSON. With one wire client open, connectionsAccepted
// is 1, and the serial is reported exactly as the scenario gives it, "S/N 1".
TEST(SimCommand, StatePrintsTheWholeModel)
{
    CTempRuntimeDir runtime;
    CSimProcess sim(kScenario);
    simtest::CWireClient client;
    ASSERT_EQ(sim.Run({"unplug", "2"}), 0);
    ASSERT_EQ(sim.Run({"stream", "start"}), 0);
    ASSERT_EQ(sim.Run({"dropouts", "add", "3"}), 0);
    const nlohmann::json state = sim.State();
    EXPECT_EQ(state["streaming"], true);
    EXPECT_EQ(state["dropOuts"], 3);
    EXPECT_EQ(state["connectionsAccepted"], 1);
    EXPECT_EQ(state["interfaceVersion"], nlohmann::json::parse("[3, 1]"));
    ASSERT_EQ(state["devices"].size(), 2u);
    EXPECT_EQ(state["devices"][0]["connected"], true);
    EXPECT_EQ(state["devices"][1]["connected"], false);
    EXPECT_EQ(state["devices"][1]["ranking"], 1);
    EXPECT_EQ(state["devices"][0]["serial"], "S/N 1");
}

// In a node name, the "/" and the space of "S/N 1" become "_" (S_N_1). Unplug removes only that
// device's node, and plug brings it back under the same name.
TEST(SimCommand, NodesFollowPlugAndUnplug)
{
    CTempRuntimeDir runtime;
    CSimProcess sim(kScenario);
    const std::string first = "USB#VID_1234&PID_5678#S_N_1#{5FE43DEE-7D44-43E9-9756-D2840D0BF172}";
    const std::string second = "USB#VID_4D58&PID_0022#two#{5FE43DEE-7D44-43E9-9756-D2840D0BF172}";
    EXPECT_EQ(Nodes(), (std::set<std::string> {first, second}));
    ASSERT_EQ(sim.Run({"unplug", "1"}), 0);
    EXPECT_EQ(Nodes(), (std::set<std::string> {second}));
    ASSERT_EQ(sim.Run({"plug", "1"}), 0);
    EXPECT_EQ(Nodes(), (std::set<std::string> {first, second}));
}

// The service is ended in three ways: by quit, by SIGTERM and by SIGINT. Each way must exit with
// status 0 and remove both sockets and every node. Only the permission bits are compared: 0700 for
// folders and 0600 for sockets.
TEST(SimCommand, FoldersArePrivateAndAnEndRemovesSocketsAndNodes)
{
    CTempRuntimeDir runtime;
    const std::string root = plat::NamespaceRoot();
    for (const int stop : {0, SIGTERM, SIGINT}) {
        CSimProcess sim(kScenario);
        for (const std::string& folder : {root, root + "/dev", root + "/interfaces"}) {
            struct stat info {};
            ASSERT_EQ(stat(folder.c_str(), &info), 0);
            EXPECT_EQ(info.st_mode & 0777, 0700u) << folder;
        }
        for (const std::string& socket : {CSimProcess::DevicePath(), CSimProcess::ControlPath()}) {
            struct stat info {};
            ASSERT_EQ(stat(socket.c_str(), &info), 0);
            EXPECT_TRUE(S_ISSOCK(info.st_mode));
            EXPECT_EQ(info.st_mode & 0777, 0600u) << socket;
        }
        // An idle client stays connected during the end, so an open connection must not keep the
        // service from exiting.
        simtest::CWireClient idle;
        if (stop == 0) {
            ASSERT_EQ(sim.Run({"quit"}), 0);
        } else {
            ASSERT_EQ(kill(sim.Pid(), stop), 0);
        }
        int status = 0;
        // Reaping the child here makes its exit status available and shows that it really ended
        // before the files are checked.
        ASSERT_EQ(waitpid(sim.Pid(), &status, 0), sim.Pid());
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << stop;
        EXPECT_FALSE(std::filesystem::exists(CSimProcess::DevicePath()));
        EXPECT_FALSE(std::filesystem::exists(CSimProcess::ControlPath()));
        EXPECT_TRUE(Nodes().empty());
    }
}

// The running service was started without a scenario. It must still report three devices after the
// refused second serve, which names its pid.
TEST(SimCommand, ASecondServiceInTheSameNamespaceIsRefused)
{
    CTempRuntimeDir runtime;
    CSimProcess sim;
    std::string err;
    EXPECT_NE(sim.Run({"serve"}, nullptr, &err), 0);
    EXPECT_EQ(LineCount(err), 1u) << err;
    EXPECT_NE(err.find("another driver serves this session (pid " + std::to_string(sim.Pid()) + ")"),
              std::string::npos)
        << err;
    EXPECT_EQ(sim.State()["devices"].size(), 3u);
}

// A service that hangs with its backlog full still holds the namespace: a
// new one is refused at once instead of waiting on it.
TEST(SimCommand, AHungServiceWithAFullBacklogIsRefusedWithoutWaiting)
{
    CTempRuntimeDir runtime;
    CSimProcess probe;
    probe.Kill();
    // The killed probe's device path is unlinked and bound again by a listener with backlog 0 that
    // never accepts. Non-blocking connects follow until one fails, up to 64.
    const std::string path = CSimProcess::DevicePath();
    ASSERT_EQ(unlink(path.c_str()), 0);
    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
    const auto* socketAddress = reinterpret_cast<const sockaddr*>(&address);
    const plat::CUniqueFd hung(socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    ASSERT_EQ(bind(hung.Get(), socketAddress, sizeof address), 0);
    ASSERT_EQ(listen(hung.Get(), 0), 0);
    std::vector<plat::CUniqueFd> waiting;
    for (int i = 0; i < 64; ++i) {
        waiting.emplace_back(socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
        if (connect(waiting.back().Get(), socketAddress, sizeof address) != 0)
            break;
    }
    // If all 64 connects succeed, errno holds whatever was last set, and the assertion reports
    // that the backlog never filled.
    ASSERT_EQ(errno, EAGAIN) << "the backlog never filled";

    // A start that waited would be ended by the harness, with nothing said.
    std::string err;
    // serve must notice the listener and fail with "already" in its message, instead of blocking
    // on the full backlog.
    EXPECT_NE(probe.Run({"serve"}, nullptr, &err), 0);
    EXPECT_NE(err.find("already"), std::string::npos) << err;
}

TEST(SimCommand, AnInvalidScenarioIsRefusedNamingTheFieldAndNothingIsServed)
{
    CTempRuntimeDir runtime;
    const std::string bad = WriteFile(runtime.Path() + "/bad.json",
                                      R"({"devices": [{"id": 1, "samplingRates": [48000, "fast"]}]})");
    const std::string twoLines = WriteFile(runtime.Path() + "/two-lines.json", R"({"devices": [], "a\nb": 1})");
    // The cases are a value of the wrong type, a key holding a newline, a missing file, an option
    // without its value, an unknown option, and --state given a directory.
    const std::vector<std::vector<std::string>> cases = {
        {"serve", "--scenario", bad},
        {"serve", "--scenario", twoLines},
        {"serve", "--scenario", runtime.Path() + "/missing.json"},
        {"serve", "--scenario"},
        {"serve", "--bogus", "x"},
        {"serve", "--state", runtime.Path()},
    };
    CSimProcess probe;
    probe.Kill();
    // The killed probe left its device socket behind. Removing it first means its absence after
    // each case shows that the refused start created nothing.
    std::filesystem::remove(CSimProcess::DevicePath());
    for (const auto& args : cases) {
        std::string err;
        EXPECT_NE(probe.Run(args, nullptr, &err), 0) << testing::PrintToString(args);
        EXPECT_EQ(LineCount(err), 1u) << err;
        EXPECT_FALSE(std::filesystem::exists(CSimProcess::DevicePath())) << testing::PrintToString(args);
    }
    std::string err;
    probe.Run(cases[0], nullptr, &err);
    // The path uses zero-based indices, so samplingRates[1] names "fast".
    EXPECT_NE(err.find("devices[0].samplingRates[1]"), std::string::npos) << err;
}

// The words a refusal quotes come from whoever typed or scripted them: here
// a scenario file's name.
TEST(SimCommand, RefusalsShowTheWordsTheyQuoteEscaped)
{
    CTempRuntimeDir runtime;
    CSimProcess sim(kScenario);
    const struct {
        std::string word;
        const char* shown;
    } cases[] = {
        {"\xC2\x9B" "2J", "\\x9B2J"},
        {"\x1B]0;PWNED\a", "\\x1B]0;PWNED\\x07"},
        {"abc\xE2\x80\xAE" "exe", "abc\\u202Eexe"},
        {"\x9B" "2J", "\xEF\xBF\xBD" "2J"},
    };
    for (const auto& c : cases) {
        std::string err;
        EXPECT_NE(sim.Run({"serve", "--scenario", runtime.Path() + "/" + c.word}, nullptr, &err), 0);
        EXPECT_NE(err.find(c.shown), std::string::npos) << err;
        EXPECT_EQ(err.find("\xC2\x9B"), std::string::npos) << err;
        EXPECT_EQ(err.find('\x1B'), std::string::npos) << err;
        EXPECT_EQ(err.find("\xE2\x80\xAE"), std::string::npos) << err;
        EXPECT_EQ(LineCount(err), 1u) << err;
    }
}

// Output that never arrived is a failure, said in one line; a reader that
// has gone away early ends the command as SIGPIPE ends any other, quietly.
TEST(SimCommand, OutputThatCannotBeWrittenFailsAndAGoneReaderEndsQuietly)
{
    CTempRuntimeDir runtime;
    CSimProcess sim(kScenario);
    // Each of --help, state and log is run through OutputEndFaults by the binary's path. Any text
    // it returns becomes the failure shown for that command.
    for (const char* command : {"--help", "state", "log"})
        EXPECT_EQ(simtest::OutputEndFaults({CSimProcess::SimPath(), command}, "merlox-usb-sim"), "") << command;
}

} // namespace
