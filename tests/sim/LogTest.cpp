// SPDX-License-Identifier: GPL-2.0-or-later
// The log of requests goes out as the client reads it: whole and valid
// JSON whatever the log does meanwhile, and listing what was logged when the
// command came.
#include "tests/common/SimProcess.h"
#include "tests/common/WireClient.h"
#include "tests/sim/SocketText.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace {

using nlohmann::json;
using simtest::CSimProcess;
using simtest::CTempRuntimeDir;
using simtest::CWireClient;

// Not a request code of the driver: answered with an error, logged all the same.
constexpr std::uint32_t kJunkCode = 0x7E570001;
constexpr std::uint32_t kLargest = 4096;

// Requests whose inputs start with their number, first..first+count-1.
void LogNumberedRequests(CWireClient& client, std::uint32_t first, std::uint32_t count)
{
    std::vector<std::uint8_t> in(kLargest, 0);
    for (std::uint32_t number = first; number < first + count; ++number) {
        std::memcpy(in.data(), &number, sizeof number);
        client.Request(kJunkCode, in.data(), kLargest, 0);
    }
}

// The number at the start of a logged input.
std::uint32_t NumberOf(const json& entry)
{
    const std::string hex = entry["in"].get<std::string>().substr(0, 8);
    std::uint32_t number = 0;
    for (int i = 3; i >= 0; --i)
        number = number << 8 | static_cast<std::uint32_t>(std::stoul(hex.substr(2 * i, 2), nullptr, 16));
    return number;
}

TEST(SimLog, AReplyListsWhatWasLoggedWhenItBeganWhateverTheLogDoesMeanwhile)
{
    // Some 2.5 MB of reply, far more than a socket holds: most of it is
    // still to be written when the log changes.
    constexpr std::uint32_t kLogged = 300;
    const struct {
        const char* meanwhile;
        std::function<void(const CSimProcess&, CWireClient&)> act;
        bool whole;
    } cases[] = {
        {"nothing", [](const CSimProcess&, CWireClient&) {}, true},
        {"more requests", [](const CSimProcess&, CWireClient& client) { LogNumberedRequests(client, kLogged, 50); },
         true},
        {"log --clear", [](const CSimProcess& sim, CWireClient&) { ASSERT_EQ(sim.Run({"log", "--clear"}), 0); },
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.meanwhile);
        CTempRuntimeDir runtime;
        CSimProcess sim;
        CWireClient client;
        LogNumberedRequests(client, 0, kLogged);

        CWireClient reader(CSimProcess::ControlPath());
        const std::string command = "[\"log\"]\n";
        ASSERT_TRUE(reader.SendRaw(command.data(), command.size()));
        std::string text = simtest::ReadUntilClosed(reader.Fd(), 16 * 1024);
        c.act(sim, client);
        text += simtest::ReadUntilClosed(reader.Fd());

        const json reply = json::parse(text, nullptr, false);
        ASSERT_TRUE(reply.is_object()) << text.size() << " bytes: ..." << text.substr(text.size() - 100);
        EXPECT_EQ(reply["exit"], 0);
        EXPECT_EQ(reply["error"], "");
        const json log = json::parse(reply["out"].get<std::string>(), nullptr, false);
        ASSERT_TRUE(log.is_array());
        for (std::size_t i = 0; i < log.size(); ++i)
            ASSERT_EQ(NumberOf(log[i]), i);
        if (c.whole) {
            EXPECT_EQ(log.size(), kLogged);
        } else {
            EXPECT_GT(log.size(), 0u);
            EXPECT_LT(log.size(), kLogged);
        }
    }
}

TEST(SimLog, AnEmptyLogIsAnEmptyList)
{
    CTempRuntimeDir runtime;
    CSimProcess sim;
    sim.ClearLog();
    EXPECT_EQ(sim.Log(), json::array());
}

} // namespace
