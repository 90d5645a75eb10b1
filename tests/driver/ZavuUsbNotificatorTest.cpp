// SPDX-License-Identifier: GPL-2.0-or-later
// The listener against the substitute driver: its own connection, the event
// the service sets, and the worker that turns wake-ups into posted messages.
#include "driver/ZavuUsbNotificator.h"
#include "tests/common/DescriptorLimit.h"
#include "tests/common/SimProcess.h"
#include "tests/driver/RecordingTarget.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;
using drvtest::CRecordingTarget;
using nlohmann::json;

constexpr std::uint32_t kMessage = 0x8002;
// Long enough for a wake-up that should not come to show up on a busy machine.
constexpr auto kQuietPeriod = 400ms;
constexpr auto kPostLimit = 5s;

class ZavuUsbNotificatorTest : public ::testing::Test {
protected:
    void Notify(int type) { ASSERT_EQ(m_sim.Run({"notify", std::to_string(type)}), 0); }

    // Every queued notification type, until the driver reports none.
    std::vector<std::uint32_t> Drain()
    {
        std::vector<std::uint32_t> types;
        _ZAV_USB_NOTIFICATION notification{};
        std::uint32_t status = 0;
        while ((status = m_listener.GetNotification(&notification)) == 0 && types.size() < 100)
            types.push_back(notification.NotificationType);
        EXPECT_EQ(status, ERROR_NO_MORE_ITEMS);
        return types;
    }

    std::size_t Registrations()
    {
        std::size_t count = 0;
        for (const json& entry : m_sim.Log())
            count += entry["code"].get<std::uint32_t>() == IOCTL_ZAV_USB_REGISTER_EVENT ? 1 : 0;
        return count;
    }

    simtest::CTempRuntimeDir m_runtime;
    simtest::CSimProcess m_sim;
    CRecordingTarget m_target;
    CZavuUsbNotificator m_listener;
};

TEST_F(ZavuUsbNotificatorTest, DriverSignalPostsTheTargetsMessage)
{
    m_listener.SetTarget(&m_target, kMessage, 7, -3);
    ASSERT_EQ(m_listener.Start(zav::kInterfaceName), 0u);
    EXPECT_TRUE(m_listener.IsRunning());
    Notify(2);
    ASSERT_TRUE(m_target.WaitForPosts(1, kPostLimit));
    const auto posts = m_target.Posts();
    EXPECT_EQ(posts[0].message, kMessage);
    EXPECT_EQ(posts[0].wParam, 7u);
    EXPECT_EQ(posts[0].lParam, -3);
    EXPECT_EQ(Drain(), std::vector<std::uint32_t>{2});
    EXPECT_EQ(m_listener.Stop(), 0u);
    EXPECT_FALSE(m_listener.IsRunning());
    EXPECT_FALSE(m_listener.IsOpen());
}

TEST_F(ZavuUsbNotificatorTest, SignalsWhileTheWorkerIsBusyGiveOneMessage)
{
    m_listener.SetTarget(&m_target, kMessage, 0, 0);
    ASSERT_EQ(m_listener.Start(zav::kInterfaceName), 0u);
    m_target.Hold();
    Notify(2);
    ASSERT_TRUE(m_target.WaitForPosts(1, kPostLimit));
    // The worker sits inside the first post; three more signals pile up.
    Notify(3);
    Notify(4);
    Notify(5);
    m_target.Release();
    m_listener.MessageTaken();
    ASSERT_TRUE(m_target.WaitForPosts(2, kPostLimit));
    std::this_thread::sleep_for(kQuietPeriod);
    EXPECT_EQ(m_target.Posts().size(), 2u);
    EXPECT_EQ(Drain(), (std::vector<std::uint32_t>{2, 3, 4, 5})) << "the receiver drains them all";
    EXPECT_EQ(m_listener.Stop(), 0u);
}

TEST_F(ZavuUsbNotificatorTest, SignalsWhileAMessageWaitsAreFoldedIntoIt)
{
    m_listener.SetTarget(&m_target, kMessage, 0, 0);
    ASSERT_EQ(m_listener.Start(zav::kInterfaceName), 0u);
    Notify(2);
    ASSERT_TRUE(m_target.WaitForPosts(1, kPostLimit));
    // The receiver has not taken the message yet: however often the driver
    // signals, nothing more is posted.
    for (int type = 3; type < 13; ++type)
        Notify(type);
    std::this_thread::sleep_for(kQuietPeriod);
    EXPECT_EQ(m_target.Posts().size(), 1u);

    // Taken, the signals that came meanwhile make one fresh message.
    m_listener.MessageTaken();
    ASSERT_TRUE(m_target.WaitForPosts(2, kPostLimit));
    std::this_thread::sleep_for(kQuietPeriod);
    EXPECT_EQ(m_target.Posts().size(), 2u);
    EXPECT_EQ(Drain().size(), 11u);

    // A receiver that stopped at a limit asks for the next message itself;
    // without a take in between it is folded too.
    m_listener.MessageTaken();
    m_listener.PostAgain();
    m_listener.PostAgain();
    ASSERT_TRUE(m_target.WaitForPosts(3, kPostLimit));
    m_listener.PostAgain();
    std::this_thread::sleep_for(kQuietPeriod);
    EXPECT_EQ(m_target.Posts().size(), 3u);
    EXPECT_EQ(m_listener.Stop(), 0u);
}

TEST_F(ZavuUsbNotificatorTest, NewTargetGetsAMessageOfItsOwn)
{
    m_listener.SetTarget(&m_target, kMessage, 0, 0);
    ASSERT_EQ(m_listener.Start(zav::kInterfaceName), 0u);
    Notify(2);
    ASSERT_TRUE(m_target.WaitForPosts(1, kPostLimit));
    // The message waiting for the old target never reaches the new one.
    CRecordingTarget next;
    m_listener.SetTarget(&next, kMessage, 0, 0);
    Notify(3);
    ASSERT_TRUE(next.WaitForPosts(1, kPostLimit));
    EXPECT_EQ(m_target.Posts().size(), 1u);
    EXPECT_EQ(m_listener.Stop(), 0u);
}

TEST_F(ZavuUsbNotificatorTest, NullTargetSwallowsWakeUps)
{
    ASSERT_EQ(m_listener.Start(zav::kInterfaceName), 0u);
    Notify(2);
    std::this_thread::sleep_for(kQuietPeriod);
    m_listener.SetTarget(&m_target, kMessage, 0, 0);
    std::this_thread::sleep_for(kQuietPeriod);
    EXPECT_TRUE(m_target.Posts().empty()) << "the swallowed wake-up is not replayed";
    Notify(3);
    ASSERT_TRUE(m_target.WaitForPosts(1, kPostLimit));
    EXPECT_EQ(Drain(), (std::vector<std::uint32_t>{2, 3}));
    EXPECT_EQ(m_listener.Stop(), 0u);
}

TEST_F(ZavuUsbNotificatorTest, StopWithoutStartClosesAndReturnsAtOnce)
{
    EXPECT_EQ(m_listener.Stop(), 0u);
    ASSERT_EQ(m_listener.Open(zav::kInterfaceName), 0u);
    EXPECT_EQ(m_listener.Stop(), 0u);
    EXPECT_FALSE(m_listener.IsOpen());
    EXPECT_FALSE(m_listener.IsRunning());
}

TEST_F(ZavuUsbNotificatorTest, StartWhileRunningDoesNothing)
{
    ASSERT_EQ(m_listener.Start(zav::kInterfaceName), 0u);
    EXPECT_EQ(m_listener.Start(zav::kInterfaceName), 0u);
    EXPECT_EQ(m_sim.State()["connectionsAccepted"], 1);
    EXPECT_EQ(Registrations(), 1u);
    EXPECT_EQ(m_listener.Stop(), 0u);
}

TEST_F(ZavuUsbNotificatorTest, RefusedRegistrationLeavesItStopped)
{
    ASSERT_EQ(m_sim.Run({"fail", std::to_string(IOCTL_ZAV_USB_REGISTER_EVENT), "5"}), 0);
    EXPECT_EQ(m_listener.Start(zav::kInterfaceName), ERROR_ACCESS_DENIED);
    EXPECT_FALSE(m_listener.IsRunning());
    EXPECT_FALSE(m_listener.IsOpen());
    // Stopped after a failed start, it can be started again.
    EXPECT_EQ(m_listener.Start(zav::kInterfaceName), 0u);
    EXPECT_TRUE(m_listener.IsRunning());
    EXPECT_EQ(m_listener.Stop(), 0u);
}

TEST_F(ZavuUsbNotificatorTest, StartAfterStopRegistersAFreshEvent)
{
    m_listener.SetTarget(&m_target, kMessage, 0, 0);
    ASSERT_EQ(m_listener.Start(zav::kInterfaceName), 0u);
    ASSERT_EQ(m_listener.Stop(), 0u);
    // No registration is left: this change reaches no one.
    Notify(2);
    ASSERT_EQ(m_listener.Start(zav::kInterfaceName), 0u);
    std::vector<int> clients;
    for (const json& entry : m_sim.Log()) {
        if (entry["code"].get<std::uint32_t>() == IOCTL_ZAV_USB_REGISTER_EVENT)
            clients.push_back(entry["client"].get<int>());
    }
    ASSERT_EQ(clients.size(), 2u);
    EXPECT_NE(clients[0], clients[1]);

    std::this_thread::sleep_for(kQuietPeriod);
    EXPECT_TRUE(m_target.Posts().empty()) << "no old signal carried over";
    Notify(3);
    ASSERT_TRUE(m_target.WaitForPosts(1, kPostLimit));
    EXPECT_EQ(Drain(), std::vector<std::uint32_t>{3});
    EXPECT_EQ(m_listener.Stop(), 0u);
}

TEST_F(ZavuUsbNotificatorTest, DestroyingARunningListenerStopsIt)
{
    {
        CZavuUsbNotificator running;
        running.SetTarget(&m_target, kMessage, 0, 0);
        ASSERT_EQ(running.Start(zav::kInterfaceName), 0u);
    }
    // Its worker has ended and its registration went with its connection.
    Notify(2);
    std::this_thread::sleep_for(kQuietPeriod);
    EXPECT_TRUE(m_target.Posts().empty());
}

TEST(ZavuUsbNotificatorNoDriverTest, StartWithoutDriverGivesTheErrorOfOpening)
{
    simtest::CTempRuntimeDir runtime;
    CZavuUsbNotificator listener;
    EXPECT_EQ(listener.Start(zav::kInterfaceName), ERROR_FILE_NOT_FOUND);
    EXPECT_FALSE(listener.IsRunning());
    EXPECT_FALSE(listener.IsOpen());
    EXPECT_EQ(listener.Stop(), 0u);
}

TEST(ZavuUsbNotificatorNoDriverTest, ListenerWithoutEventsDoesNotStart)
{
    simtest::CTempRuntimeDir runtime;
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            {
                // The undefined-behaviour sanitizer needs a descriptor the first
                // time it checks a type; let it meet this one beforehand.
                CZavuUsbNotificator warmUp;
                (void)warmUp.Start(zav::kInterfaceName);
            }
            if (!drvtest::ExhaustDescriptors())
                std::_Exit(2);
            CZavuUsbNotificator listener;
            const bool ok = listener.Start(zav::kInterfaceName) == ZAV_USB_STATUS_THREAD_ERROR
                && !listener.IsRunning() && !listener.IsOpen();
            std::_Exit(ok ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST_F(ZavuUsbNotificatorTest, WorkerLateAfterStopNeverPostsAgain)
{
    // Takes the full 10 s limit of Stop.
    m_listener.SetTarget(&m_target, kMessage, 0, 0);
    ASSERT_EQ(m_listener.Start(zav::kInterfaceName), 0u);
    m_target.Hold();
    Notify(2);
    ASSERT_TRUE(m_target.WaitForPosts(1, kPostLimit));

    EXPECT_EQ(m_listener.Stop(), ZAV_USB_STATUS_THREAD_ERROR);
    EXPECT_FALSE(m_listener.IsRunning());
    EXPECT_FALSE(m_listener.IsOpen());

    CRecordingTarget next;
    m_listener.SetTarget(&next, kMessage, 1, 1);
    m_target.Release();
    ASSERT_TRUE(m_target.WaitUntilIdle(kPostLimit));

    ASSERT_EQ(m_listener.Start(zav::kInterfaceName), 0u);
    Notify(3);
    ASSERT_TRUE(next.WaitForPosts(1, kPostLimit));
    EXPECT_EQ(m_target.Posts().size(), 1u);
    EXPECT_EQ(m_listener.Stop(), 0u);
}

} // namespace
