// SPDX-License-Identifier: GPL-2.0-or-later
// Event registration and notification queues of several clients at once.
#include "driver/control_interface.h"
#include "tests/common/SimProcess.h"
#include "tests/common/WireClient.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

using simtest::CSimProcess;
using simtest::CTempRuntimeDir;
using simtest::CWireClient;
using simtest::SReply;

// Two devices, so one can be unplugged and plugged again while the other stays.
constexpr const char* kScenario = R"({"devices": [{"id": 1}, {"id": 2}]})";

// Takes every queued notification; the statuses after the last are 259.
std::vector<std::uint32_t> Drain(CWireClient& client)
{
    std::vector<std::uint32_t> types;
    // Capped at 100 reads, so a queue that kept refilling cannot hang the test; 100 is above the
    // 64 a queue holds.
    for (int i = 0; i < 100; ++i) {
        const SReply reply = client.Request(IOCTL_ZAV_USB_GET_NOTIFICATION, sizeof(_ZAV_USB_NOTIFICATION));
        if (reply.status != ERROR_SUCCESS) {
            EXPECT_EQ(reply.status, ERROR_NO_MORE_ITEMS);
            break;
        }
        // Only the type of each notification is kept, in queue order.
        types.push_back(CWireClient::As<_ZAV_USB_NOTIFICATION>(reply).NotificationType);
    }
    return types;
}

// IOCTL_ZAV_USB_SET_ASIO_BUFFER_SIZE with 4 bytes in, as it goes on the wire.
constexpr std::uint32_t kSetBufferHeader[] = {IOCTL_ZAV_USB_SET_ASIO_BUFFER_SIZE, 4, 0};

// Returns only the status, since no output is asked for.
std::uint32_t SetBuffer(CWireClient& client, std::uint32_t size)
{
    return client.Request(IOCTL_ZAV_USB_SET_ASIO_BUFFER_SIZE, &size, sizeof size, 0).status;
}

// Members are built in declaration order, so the runtime folder exists before the service starts
// and is removed only after it ends.
class SimNotificationTest : public ::testing::Test {
protected:
    CTempRuntimeDir m_runtime;
    CSimProcess m_sim {kScenario};
};

TEST_F(SimNotificationTest, RegistrationNeedsAnEventDescriptor)
{
    CWireClient client;
    // A connection that has not registered reads nothing.
    EXPECT_EQ(client.Request(IOCTL_ZAV_USB_GET_NOTIFICATION, sizeof(_ZAV_USB_NOTIFICATION)).status, ERROR_NO_MORE_ITEMS);
    const std::uint32_t value = 7;
    // A registration with no descriptor attached is refused.
    EXPECT_EQ(client.Request(IOCTL_ZAV_USB_REGISTER_EVENT, &value, 4, 0).status, ERROR_INVALID_PARAMETER);
    int pipeFds[2];
    ASSERT_EQ(pipe(pipeFds), 0);
    const plat::CUniqueFd readEnd(pipeFds[0]);
    const plat::CUniqueFd writeEnd(pipeFds[1]);
    EXPECT_EQ(client.Request(IOCTL_ZAV_USB_REGISTER_EVENT, &value, 4, 0, writeEnd.Get()).status, ERROR_INVALID_PARAMETER)
        << "only an eventfd can be set";

    // Without a registered event nothing is queued for this connection.
    ASSERT_EQ(SetBuffer(client, 1024), ERROR_SUCCESS);
    EXPECT_EQ(client.Request(IOCTL_ZAV_USB_GET_NOTIFICATION, sizeof(_ZAV_USB_NOTIFICATION)).status, ERROR_NO_MORE_ITEMS);
}

TEST_F(SimNotificationTest, ChangesQueueTypeTwoAndDeviceListChangesTypeThree)
{
    CWireClient client;
    const plat::CUniqueFd event = simtest::RegisterNewEvent(client);
    EXPECT_FALSE(simtest::WaitEvent(event.Get(), 0));
    // A newly registered event is not set, and its queue starts empty.
    EXPECT_TRUE(Drain(client).empty());

    // The event is set by the time the answer arrives.
    ASSERT_EQ(SetBuffer(client, 1024), ERROR_SUCCESS);
    EXPECT_TRUE(simtest::WaitEvent(event.Get(), 0));
    // Both buffer writes, 1024 and 2048, produce kNotificationChanged, and the unplug and plug
    // both produce kNotificationDeviceListChanged; the drain below still sees one of each.
    ASSERT_EQ(SetBuffer(client, 2048), ERROR_SUCCESS);
    ASSERT_EQ(m_sim.Run({"unplug", "2"}), 0);
    EXPECT_TRUE(simtest::WaitEvent(event.Get(), 1000));
    ASSERT_EQ(m_sim.Run({"plug", "2"}), 0);
    EXPECT_EQ(Drain(client), (std::vector<std::uint32_t> {zav::kNotificationChanged,
                                                          zav::kNotificationDeviceListChanged}))
        << "equal notifications still queued are not queued again";

    // Refused requests and reads change nothing.
    simtest::WaitEvent(event.Get(), 0);
    EXPECT_EQ(SetBuffer(client, 0), ERROR_INVALID_PARAMETER);
    client.Request(IOCTL_ZAV_USB_GET_DEVICE_LIST, sizeof(_ZAV_USB_DEVICE_LIST));
    // The 50 ms gives a late notification time to arrive before concluding that none came.
    EXPECT_FALSE(simtest::WaitEvent(event.Get(), 50));
    EXPECT_TRUE(Drain(client).empty());

    ASSERT_EQ(m_sim.Run({"stream", "start"}), 0);
    // Starting a stream counts as a settings change.
    EXPECT_EQ(Drain(client), (std::vector<std::uint32_t> {zav::kNotificationChanged}));
    ASSERT_EQ(m_sim.Run({"notify", "0x9"}), 0);
    // notify queues the type it is given, here 0x9 read as 9.
    EXPECT_EQ(Drain(client), (std::vector<std::uint32_t> {9}));
}

TEST_F(SimNotificationTest, AQueueHoldsAtMost64)
{
    CWireClient client;
    const plat::CUniqueFd event = simtest::RegisterNewEvent(client);
    // Seventy notifications, types 100 to 169, overflow a queue of 64, so types 100 to 105 are
    // dropped.
    for (std::uint32_t type = 100; type < 170; ++type)
        ASSERT_EQ(m_sim.Run({"notify", std::to_string(type)}), 0);
    const std::vector<std::uint32_t> types = Drain(client);
    ASSERT_EQ(types.size(), 64u);
    EXPECT_EQ(types.front(), 106u) << "the oldest give way";
    EXPECT_EQ(types.back(), 169u);
}

TEST_F(SimNotificationTest, OneChangeSetsTheEventsOfEveryRegisteredClient)
{
    CWireClient first;
    CWireClient second;
    CWireClient silent;
    const plat::CUniqueFd firstEvent = simtest::RegisterNewEvent(first);
    const plat::CUniqueFd secondEvent = simtest::RegisterNewEvent(second);

    // A change made through the second client reaches the first as well; silent never registered,
    // so it gets nothing.
    ASSERT_EQ(SetBuffer(second, 4096), ERROR_SUCCESS);
    EXPECT_TRUE(simtest::WaitEvent(firstEvent.Get(), 0));
    EXPECT_TRUE(simtest::WaitEvent(secondEvent.Get(), 0));
    // Type 2 is the kNotificationChanged that a buffer change queues.
    EXPECT_EQ(Drain(first), (std::vector<std::uint32_t> {2}));
    EXPECT_EQ(Drain(second), (std::vector<std::uint32_t> {2}));
    EXPECT_TRUE(Drain(silent).empty());

    // A client that goes away takes its event and queue with it; the others go on.
    const plat::CUniqueFd thirdEvent = [] {
        // third is destroyed as the lambda returns, which closes its connection while the returned
        // event descriptor stays open.
        CWireClient third;
        return simtest::RegisterNewEvent(third);
    }();
    ASSERT_EQ(m_sim.Run({"unplug", "1"}), 0);
    EXPECT_TRUE(simtest::WaitEvent(firstEvent.Get(), 1000));
    EXPECT_EQ(Drain(first), (std::vector<std::uint32_t> {3}));
    EXPECT_EQ(Drain(second), (std::vector<std::uint32_t> {3}));
    // The descriptor outlives its connection, but nothing sets it any more.
    EXPECT_FALSE(simtest::WaitEvent(thirdEvent.Get(), 0));
}

// A client that hangs up in the same turn of the service as another's change:
// the change must pass over the closed connection. The service is held
// still so that both arrive before it looks again.
TEST_F(SimNotificationTest, AClientLeavingInTheTurnOfAChangeIsPassedOver)
{
    // Both forms are sent raw without reading a reply, so they can sit queued while the service is
    // stopped.
    const std::string changeLine = R"(["notify","2"])" "\n";
    const std::uint32_t bufferSize = 4096;
    const struct {
        const char* what;
        std::function<bool(CWireClient& changer)> change;
        std::string changerPath;
    } cases[] = {
        {"a request on the control device",
         [&](CWireClient& changer) {
             // Header and 4-byte input go out as two writes, the framing that kSetBufferHeader
             // spells out.
             return changer.SendRaw(kSetBufferHeader, sizeof kSetBufferHeader)
                 && changer.SendRaw(&bufferSize, sizeof bufferSize);
         },
         ""},
        {"a command", [&](CWireClient& changer) { return changer.SendRaw(changeLine.data(), changeLine.size()); },
         CSimProcess::ControlPath()},
    };
    for (const auto& c : cases) {
        CWireClient watcher;
        const plat::CUniqueFd watcherEvent = simtest::RegisterNewEvent(watcher);
        auto leaver = std::make_unique<CWireClient>();
        const plat::CUniqueFd leaverEvent = simtest::RegisterNewEvent(*leaver);
        CWireClient changer(c.changerPath);
        // Every connection is accepted before the service is held.
        ASSERT_TRUE(Drain(watcher).empty()) << c.what;

        // Between SIGSTOP and SIGCONT, the leaver's connection closes and the change is sent, so
        // the service finds both at once when it resumes.
        ASSERT_EQ(kill(m_sim.Pid(), SIGSTOP), 0);
        leaver.reset();
        const bool sent = c.change(changer);
        ASSERT_EQ(kill(m_sim.Pid(), SIGCONT), 0);
        ASSERT_TRUE(sent) << c.what;

        // Up to 5 seconds, since the service first has to resume and handle both.
        EXPECT_TRUE(simtest::WaitEvent(watcherEvent.Get(), 5000)) << c.what;
        EXPECT_EQ(Drain(watcher), (std::vector<std::uint32_t> {2})) << c.what;
        // Passing over the closed connection must not end the service.
        EXPECT_TRUE(m_sim.Running()) << c.what;
    }
}

} // namespace
